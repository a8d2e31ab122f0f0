#pragma once
// The speaking rules: a value text in, the names of the phrase files that say it out, in order.
// Pure functions: no port, no file, no library state. The play list and the speaking methods
// turn the names into a port's phrase list (PhraseFilePath) and play it.
//
// Each rule gives nullopt when there is nothing to say: a value that gives no phrase (an empty
// text, "000", a date mask that is none of the four) or a value outside the rule's contract
// (letters, spaces, signs, more than 15 integer digits, a month outside 1 to 12, a field longer
// than three digits ...). The methods answer 1 for it. A list it gives is never empty.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellan::phrases {

using SpokenPhrases = std::optional<std::vector<std::string>>;

// A quantity: digits with at most one decimal separator ("," or ".") and one to three decimals
// (NumberWords). A leading "f" or "F" asks for the feminine ("f2" says "2f", "duas").
// "1" says "1"; "1234" says 1|mil|200|e|30|e|4; "2,5" says 2|virgula|50.
SpokenPhrases CardinalPhrases(std::string_view value);

// An amount of reais and centavos, same value form as a quantity (no "f"): "12,50" says
// 12|reais|e|50|centavos, "1000000" says 1|milhao|dereais, "0,01" says 1|centavo.
SpokenPhrases CurrencyPhrases(std::string_view value);

// The longest text said one character at a time: a list's positions count to 32767, and each
// phrase costs a file path's worth of memory, so a longer text is refused, not built.
inline constexpr std::size_t kMaxDigitPhrases = 32767;

// A text said one character at a time: "," virgula, "-" traco, "." ponto, "/" barra, any other
// character by the phrase of that name ("3.2-1" says 3|ponto|2|traco|1). Printable ASCII without
// the space, at most kMaxDigitPhrases characters; anything else (a space, a control character, a
// byte of a UTF-8 sequence, a longer text) is outside the contract.
SpokenPhrases DigitPhrases(std::string_view value);

// A time "h", "h:m" or "h:m:s" (a trailing ":" allowed), one to three digits a field:
// "12:30:15" says 12|horas|30|minutos|e|15|segundos. Zero minutes or seconds are not said; the
// hour one and two are feminine ("01:00" says 1f|hora).
SpokenPhrases TimePhrases(std::string_view value);

// A date by one of the masks "d/m/y", "d/m", "m/d/y", "m/d", fields separated by "/":
// "25/12/2004" with "d/m/y" says 20|5|de|dezembro|de|2|mil|e|4. The day is one to three digits,
// the month 1 to 12 (one to three digits), the year a quantity of digits only. A value with
// fewer fields than its mask says what is there; fields beyond the mask are not said.
SpokenPhrases DatePhrases(std::string_view value, std::string_view mask);

// The spoken item types of a play list, with their TxPlayType values.
enum class SpokenKind : std::int16_t {
  kCurrency = 1,
  kDate = 2,
  kTime = 3,
  kCardinal = 4,
  kNumber = 5,
};

// The kind of a play-list item type; nullopt for ptFile (0) and for any other value.
std::optional<SpokenKind> SpokenKindOf(std::int32_t itemType);

// The rule of `kind` on `value` (`mask` serves dates only).
SpokenPhrases SpeakValue(SpokenKind kind, std::string_view value, std::string_view mask = {});

// The pause before every phrase but the first (which waits the caller's own pause), in
// milliseconds: 1 for quantities and amounts, 0 for digit strings and dates, 100 for times.
std::int32_t PhrasePauseMs(SpokenKind kind);

}  // namespace tellan::phrases
