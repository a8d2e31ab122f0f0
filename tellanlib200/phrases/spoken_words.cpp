#include "tellanlib200/phrases/spoken_words.h"

#include <algorithm>
#include <initializer_list>

#include "tellanlib200/phrases/phrase_names.h"

namespace tellan::phrases {

namespace {

constexpr std::size_t kMaxIntegerDigits = 3 * (kGroupPositions - 1);  // 15
constexpr std::size_t kMaxDecimalDigits = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), IsDigit); }

// The parts one after the other.
std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

// How a lower part of a number is joined to the group said before it: "e" after a short text,
// an exact hundred, or a unit word ("mil", "reais"); a plain space after a number word that is
// not a round hundred ("mil 200 e 30 e 4"). A trailing feminine "1f" counts as a number word.
std::string Joiner(std::string_view lower) {
  const char last = lower.empty() ? '\0' : lower.back();
  const bool withAnd = lower.size() < 3 || lower.ends_with("00") || (last > 'A' && last != 'f');
  return withAnd ? Concat({" ", AndWord, " "}) : std::string(" ");
}

// The decimal digits (one to three) as the group of three they stand for: ",5" and ",50" both
// give 050, ",05" gives 005.
std::string DecimalGroup(std::string_view decimals) {
  std::string group(decimals);
  if (group.size() == 1) group += '0';
  if (group.size() == 2) group.insert(group.begin(), '0');
  return group;
}

}  // namespace

std::string_view FieldOf(std::string_view text, char separator, int k) {
  if (k < 1) return {};
  std::size_t start = 0;
  for (int field = 1; start < text.size() || (start == text.size() && field == 1); ++field) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (field == k) return text.substr(start, end - start);
    start = end + 1;
  }
  return {};
}

std::vector<std::string> SplitWords(std::string_view words) {
  std::vector<std::string> fields;
  for (int k = 1;; ++k) {
    const std::string_view field = FieldOf(words, ' ', k);
    if (field.empty()) break;
    fields.emplace_back(field);
  }
  return fields;
}

std::string GroupWords(std::string_view digits, bool feminine) {
  if (digits.size() > 3 || !AllDigits(digits)) return {};
  const std::string s = std::string(3 - digits.size(), '0') + std::string(digits);
  const int h = s[0] - '0';
  const int t = s[1] - '0';
  const int u = s[2] - '0';
  const auto& units = feminine ? FeminineUnitNames : UnitNames;
  const bool tensAndUnits = t != 0 || u != 0;

  std::string words;
  if (h != 0) {
    if (tensAndUnits && h == 1) {
      words = HundredsWord;
    } else if (feminine && !tensAndUnits) {
      words = FeminineHundredNames[h];
    } else {
      words = HundredNames[h];
    }
  }
  if (tensAndUnits) {
    if (!words.empty()) words += Concat({" ", AndWord, " "});
    if (t <= 1) {
      words += units[t * 10 + u];
    } else {
      words += TensNames[t];
      if (u != 0) {
        // 21 to 29 are said without "e": "20 1".
        words += t == 2 ? std::string(" ") : Concat({" ", AndWord, " "});
        words += units[u];
      }
    }
  } else if (h == 0) {
    words = UnitNames[0];
  }
  return words;
}

std::optional<std::string> NumberWords(std::string_view value, WordsFor kind, bool feminine) {
  std::size_t separator = value.find(',');
  if (separator == std::string_view::npos) separator = value.find('.');
  const bool hasDecimals = separator != std::string_view::npos;
  const std::string_view integer = hasDecimals ? value.substr(0, separator) : value;
  const std::string_view decimals = hasDecimals ? value.substr(separator + 1) : std::string_view();
  if (!AllDigits(integer) || integer.size() > kMaxIntegerDigits) return std::nullopt;
  if (hasDecimals &&
      (decimals.empty() || decimals.size() > kMaxDecimalDigits || !AllDigits(decimals))) {
    return std::nullopt;
  }
  if (value == "0" || value == "00") return std::string(UnitNames[0]);

  // groups[j]: j = 0 the decimals, 1 the units, 2 the thousands, ...; three digits each.
  std::vector<std::string> groups{hasDecimals ? DecimalGroup(decimals) : std::string("000")};
  for (std::size_t end = integer.size(); end > 0; end = end >= 3 ? end - 3 : 0) {
    const std::size_t begin = end >= 3 ? end - 3 : 0;
    const std::string_view digits = integer.substr(begin, end - begin);
    groups.push_back(std::string(3 - digits.size(), '0') + std::string(digits));
  }
  const std::size_t n = groups.size();

  // Groups are said from the lowest up, each in front of the words of the groups below it. A
  // quantity's decimals come after its whole part, which is joined as it is without them
  // ("1 milhao e 1 mil e 1 virgula 50" as "1 milhao e 1 mil e 1"); an amount's centavos are one
  // more group, joined with "e".
  std::string words;
  std::string decimalWords;
  bool joined = false;
  for (std::size_t j = 0; j < n; ++j) {
    const std::string& group = groups[j];
    if (group == "000") continue;
    // "1 reais" when thousands or more follow ("1 mil e 1 reais").
    const bool plural = group != "001" || (j == 1 && n > 2);
    std::string w;
    if (kind == WordsFor::kAmount) {
      w = Concat({GroupWords(group, false), " ", (plural ? CurrencyPlural : CurrencySingular)[j]});
      // "real", "reais" or "dereais" already said by a lower group.
      const bool saysReais = words.find("rea") != std::string::npos;
      if (j == 2 && !saysReais) {
        w += Concat({" ", CurrencyPlural[1]});
      } else if (j > 2 && groups[2] == "000" && groups[1] == "000" && !saysReais) {
        // Whole millions: "1 milhao dereais", said once, by the lowest of them.
        w += Concat({" ", OfRealsWord});
      }
    } else {
      // Millions and above are masculine words; a lone one below them is "1" ("mil", "virgula
      // 1"), except the units' one, which is the feminine "1f" when asked for.
      const bool feminineGroup = feminine && j <= 2 && (group != "001" || j == 1);
      w = GroupWords(group, feminineGroup);
      const std::string_view unit = (plural ? NumberPlural : NumberSingular)[j];
      if (!unit.empty()) w += Concat({" ", unit});
      if (j == 0) {
        decimalWords = Concat({" ", DecimalCommaWord, " ", w});
        continue;
      }
    }

    if (words.empty()) {
      words = w;
      continue;
    }
    if (joined && j == 2) {
      words = w + " " + words;
    } else {
      words = Concat({w, Joiner(words), words});
    }
    joined = true;
  }
  // Only decimals: "0 virgula 50" rather than a text that starts with its separator.
  if (!decimalWords.empty()) {
    words = (words.empty() ? std::string(UnitNames[0]) : words) + decimalWords;
  }
  return words;
}

}  // namespace tellan::phrases
