/*
 * Turns a value text into the ordered names of the phrases that say it. SpeakValue picks the rule
 * for a kind. Quantities and amounts go through NumberWords, and FromWords splits the resulting
 * word text into names. Digit strings map one character to one name, while times and dates are
 * first cut into fields and built from GroupWords. Nothing is kept between calls, and a refused
 * value and a value with nothing to say both end as nullopt.
 */
#include "tellanlib200/phrases/spoken_values.h"

#include <algorithm>
#include <array>

#include "tellanlib200/phrases/phrase_names.h"
#include "tellanlib200/phrases/spoken_words.h"

namespace tellan::phrases {

namespace {

// GroupWords takes no more than three digits and gives an empty text for a longer field, so the
// limit is checked before it is called.
constexpr std::size_t kMaxFieldDigits = 3;  // a day, a month, an hour, minutes, seconds
// Matches the integer digits NumberWords accepts, so a year that passes this check is not refused
// there.
constexpr std::size_t kMaxYearDigits = 15;  // a year is said as a quantity

// An empty text fails, which is how an empty field in the middle of a time ("12::30") is refused.
bool IsDigits(std::string_view text, std::size_t maxDigits) {
  return !text.empty() && text.size() <= maxDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The phrases of a word text; nullopt when it holds none.
SpokenPhrases FromWords(std::string_view words) {
  // SplitWords stops at the first empty field, so a leading space yields no phrases and a double
  // space cuts off the rest.
  std::vector<std::string> phrases = SplitWords(words);
  if (phrases.empty()) return std::nullopt;
  return phrases;
}

SpokenPhrases FromPhrases(std::vector<std::string> phrases) {
  if (phrases.empty()) return std::nullopt;
  return phrases;
}

// The fields of a time or a date; one separator at the end is allowed and ends the last field.
std::vector<std::string_view> FieldsOf(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  // Only one separator is dropped: "12:30:" gives 12 and 30, "12::" gives 12 and an empty field,
  // and ":" alone gives no fields.
  if (text.ends_with(separator)) text.remove_suffix(1);
  if (text.empty()) return fields;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// There is no overflow check; the caller must pass a few digits only, as DatePhrases does with at
// most three (999).
int ValueOf(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

SpokenPhrases CardinalPhrases(std::string_view value) {
  bool feminine = false;
  if (!value.empty() && (value.front() == 'f' || value.front() == 'F')) {
    feminine = true;
    value.remove_prefix(1);
  }
  const std::optional<std::string> words = NumberWords(value, WordsFor::kNumber, feminine);
  // Zeros such as "000" come back from NumberWords as an empty text, not as nullopt; FromWords
  // turns that into nullopt too.
  return words ? FromWords(*words) : std::nullopt;
}

SpokenPhrases CurrencyPhrases(std::string_view value) {
  const std::optional<std::string> words = NumberWords(value, WordsFor::kAmount, false);
  return words ? FromWords(*words) : std::nullopt;
}

SpokenPhrases DigitPhrases(std::string_view value) {
  // Checked before the reserve, so an oversized text costs no memory.
  if (value.size() > kMaxDigitPhrases) return std::nullopt;
  std::vector<std::string> phrases;
  phrases.reserve(value.size());
  for (char c : value) {
    // As an unsigned char a UTF-8 byte such as 0xC3 is 195 and fails the upper bound, whether or
    // not plain char is signed.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte > '~') return std::nullopt;
    const auto sign = std::find_if(SignNames.begin(), SignNames.end(),
                                   [c](const SignName& s) { return s.sign == c; });
    phrases.push_back(sign != SignNames.end() ? std::string(sign->name) : std::string(1, c));
  }
  return FromPhrases(std::move(phrases));
}

SpokenPhrases TimePhrases(std::string_view value) {
  // "12:00" and "12:30:00": the zeros at the end are not said.
  if (value.ends_with(":00")) value.remove_suffix(2);
  // The colon left by the cut above is dropped here: "12:30:00" becomes "12:30:" and then 12 and
  // 30. "12:00:00" still yields a minutes field of 00, which the loop skips.
  const std::vector<std::string_view> fields = FieldsOf(value, ':');
  // kUnits has three entries indexed by field position, so a fourth field must not reach the loop.
  if (fields.size() > 3) return std::nullopt;
  for (std::string_view field : fields) {
    if (!IsDigits(field, kMaxFieldDigits)) return std::nullopt;
  }

  static constexpr std::array<const std::array<std::string_view, 2>*, 3> kUnits = {
      &HourNames, &MinuteNames, &SecondNames};
  std::vector<std::string> phrases;
  for (std::size_t part = 0; part < fields.size(); ++part) {
    const std::string words = GroupWords(fields[part], false);
    // Zero minutes or seconds are not said ("12:00:05" is 12 horas e 5 segundos); zero hours are.
    if (part > 0 && words == UnitNames[0]) continue;
    const std::vector<std::string> tokens = SplitWords(words);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      std::string token = tokens[k];
      // "uma hora", "duas horas" (only the first word: 21 stays "20 1").
      if (part == 0 && k == 0 && (token == UnitNames[1] || token == UnitNames[2])) {
        token = FeminineUnitNames[token == UnitNames[1] ? 1 : 2];
      }
      // The "e" goes in once, before the first word of the seconds; minutes follow the hours
      // without it.
      if (part == 2 && k == 0) phrases.emplace_back(AndWord);
      phrases.push_back(std::move(token));
    }
    // Tests the untouched words, not the tokens: "01" is pushed as the feminine form, but words is
    // still "1", so the unit stays singular.
    const bool singular =
        words == UnitNames[1] || (part == 0 && words == UnitNames[0]);  // "0 hora"
    phrases.emplace_back((*kUnits[part])[singular ? 0 : 1]);
  }
  return FromPhrases(std::move(phrases));
}

SpokenPhrases DatePhrases(std::string_view value, std::string_view mask) {
  static constexpr std::array<std::string_view, 4> kMasks = {"d/m/y", "d/m", "m/d/y", "m/d"};
  // The mask must match exactly; the field loop and the word order below rely on it being one of
  // these four.
  if (std::find(kMasks.begin(), kMasks.end(), mask) == kMasks.end()) return std::nullopt;
  const std::vector<std::string_view> fields = FieldsOf(value, '/');

  std::string day;
  std::string_view month;
  std::string year;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::string_view field = fields[k];
    // FieldOf counts from 1, hence the + 1; an empty result means the value has more fields than
    // the mask.
    const std::string_view kind = FieldOf(mask, '/', static_cast<int>(k) + 1);
    if (kind.empty()) {
      if (field.empty()) return std::nullopt;
      continue;  // beyond the mask: not said ("25/12/2004" with "d/m")
    }
    if (kind == "d") {
      if (!IsDigits(field, kMaxFieldDigits)) return std::nullopt;
      day = GroupWords(field, false);
    } else if (kind == "m") {
      if (!IsDigits(field, kMaxFieldDigits)) return std::nullopt;
      const int number = ValueOf(field);
      // The month number indexes the table directly, so entry 0 is never read and 0 must be
      // refused along with numbers past the end.
      if (number < 1 || number >= static_cast<int>(MonthNames.size())) return std::nullopt;
      month = MonthNames[static_cast<std::size_t>(number)];
    } else {  // "y"
      if (!IsDigits(field, kMaxYearDigits)) return std::nullopt;
      // A year of three or more zeros gives an empty text here, while "0" and "00" say "0".
      year = NumberWords(field, WordsFor::kNumber, false).value_or(std::string());
    }
  }

  const std::string of = " " + std::string(OfWord) + " ";
  std::string words;
  if (mask == "d/m/y") {
    words = day + of + std::string(month) + of + year;
  } else if (mask == "d/m") {
    words = day + of + std::string(month);
  } else if (mask == "m/d") {
    words = std::string(month) + " " + day;
  } else {  // "m/d/y"
    words = std::string(month) + " " + day + " " + year;
  }
  // Missing parts are empty strings, and the split stops at the gap they leave: "25" with "d/m/y"
  // builds "20 5 de", two spaces, "de", and says 20|5|de. An empty value starts with a space and
  // gives nullopt.
  return FromWords(words);
}

std::optional<SpokenKind> SpokenKindOf(std::int32_t itemType) {
  // The range test needs the enumerators to stay contiguous. It runs on the 32-bit value, before
  // the cast to the 16-bit enum could wrap 65537 to 1.
  if (itemType < static_cast<std::int32_t>(SpokenKind::kCurrency) ||
      itemType > static_cast<std::int32_t>(SpokenKind::kNumber)) {
    return std::nullopt;
  }
  return static_cast<SpokenKind>(itemType);
}

SpokenPhrases SpeakValue(SpokenKind kind, std::string_view value, std::string_view mask) {
  switch (kind) {
    case SpokenKind::kCurrency: return CurrencyPhrases(value);
    case SpokenKind::kDate: return DatePhrases(value, mask);
    case SpokenKind::kTime: return TimePhrases(value);
    case SpokenKind::kCardinal: return CardinalPhrases(value);
    case SpokenKind::kNumber: return DigitPhrases(value);
  }
  // Reached only by a value cast to SpokenKind that matches no enumerator.
  return std::nullopt;
}

std::int32_t PhrasePauseMs(SpokenKind kind) {
  switch (kind) {
    case SpokenKind::kCurrency:
    case SpokenKind::kCardinal: return 1;
    case SpokenKind::kTime: return 100;
    case SpokenKind::kDate:
    case SpokenKind::kNumber: return 0;
  }
  return 0;
}

}  // namespace tellan::phrases
