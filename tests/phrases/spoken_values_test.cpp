// The speaking rules: value texts in, phrase names out. One table for every kind of value, the
// values outside the rules' contract, and sweeps that hold every phrase the rules give to the
// stock's set of names.
#include "tellanlib200/phrases/spoken_values.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <span>
#include <string>

#include "tellanlib200/phrases/phrase_names.h"
#include "tellanlib200/phrases/phrase_path.h"
#include "tellanlib200/phrases/spoken_words.h"

namespace tellan::phrases {
namespace {

using K = SpokenKind;

// The phrases as "a|b|c", or "(none)".
std::string Said(const SpokenPhrases& phrases) {
  if (!phrases) return "(none)";
  std::string text;
  for (const std::string& p : *phrases) text += (text.empty() ? "" : "|") + p;
  return text;
}

struct Row {
  K kind;
  const char* value;
  const char* mask;
  const char* said;
};

// The library's reference cases, quantity, amount, digit string, time and date.
const Row kReference[] = {
    {K::kCardinal, "0", "", "0"},
    {K::kCardinal, "00", "", "0"},
    {K::kCardinal, "2", "", "2"},
    {K::kCardinal, "f1", "", "1f"},
    {K::kCardinal, "f2", "", "2f"},
    {K::kCardinal, "15", "", "15"},
    {K::kCardinal, "21", "", "20|1"},
    {K::kCardinal, "31", "", "30|e|1"},
    {K::kCardinal, "100", "", "100"},
    {K::kCardinal, "101", "", "cento|e|1"},
    {K::kCardinal, "121", "", "cento|e|20|1"},
    {K::kCardinal, "f200", "", "200f"},
    {K::kCardinal, "f201", "", "200|e|1f"},
    {K::kCardinal, "1000", "", "1|mil"},
    {K::kCardinal, "1001", "", "1|mil|e|1"},
    {K::kCardinal, "1100", "", "1|mil|e|100"},
    {K::kCardinal, "1234", "", "1|mil|200|e|30|e|4"},
    {K::kCardinal, "f2000", "", "2f|mil"},
    {K::kCardinal, "21000", "", "20|1|mil"},
    {K::kCardinal, "2000000", "", "2|milhoes"},
    {K::kCardinal, "2,5", "", "2|virgula|50"},
    {K::kCardinal, "12,50", "", "12|virgula|50"},
    {K::kCardinal, "000", "", "(none)"},

    {K::kCurrency, "0", "", "0"},
    {K::kCurrency, "1", "", "1|real"},
    {K::kCurrency, "2", "", "2|reais"},
    {K::kCurrency, "0,01", "", "1|centavo"},
    {K::kCurrency, "1,5", "", "1|real|e|50|centavos"},
    {K::kCurrency, "12,50", "", "12|reais|e|50|centavos"},
    {K::kCurrency, "1000", "", "1|mil|reais"},
    {K::kCurrency, "1001", "", "1|mil|e|1|reais"},
    {K::kCurrency, "1234,56", "", "1|mil|200|e|30|e|4|reais|e|50|e|6|centavos"},
    {K::kCurrency, "1000000", "", "1|milhao|dereais"},
    {K::kCurrency, "1000000,50", "", "1|milhao|dereais|e|50|centavos"},
    {K::kCurrency, "1001000", "", "1|milhao|e|1|mil|reais"},
    {K::kCurrency, "2500000", "", "2|milhoes|e|500|mil|reais"},
    {K::kCurrency, "1.000", "", "1|real"},
    {K::kCurrency, "0,00", "", "(none)"},

    {K::kNumber, "3.2-1", "", "3|ponto|2|traco|1"},
    {K::kNumber, "1,5/2", "", "1|virgula|5|barra|2"},
    {K::kNumber, "", "", "(none)"},

    {K::kTime, "00:00", "", "0|hora"},
    {K::kTime, "00:30", "", "0|hora|30|minutos"},
    {K::kTime, "01:00", "", "1f|hora"},
    {K::kTime, "01:01", "", "1f|hora|1|minuto"},
    {K::kTime, "02:15", "", "2f|horas|15|minutos"},
    {K::kTime, "12:00", "", "12|horas"},
    {K::kTime, "12:30:00", "", "12|horas|30|minutos"},
    {K::kTime, "12:30:15", "", "12|horas|30|minutos|e|15|segundos"},
    {K::kTime, "12:00:05", "", "12|horas|e|5|segundos"},
    {K::kTime, "21:01:01", "", "20|1|horas|1|minuto|e|1|segundo"},
    {K::kTime, "23:59:59", "", "20|3|horas|50|e|9|minutos|e|50|e|9|segundos"},

    {K::kDate, "25/12/2004", "d/m/y", "20|5|de|dezembro|de|2|mil|e|4"},
    {K::kDate, "01/01/2000", "d/m/y", "1|de|janeiro|de|2|mil"},
    {K::kDate, "1/5", "d/m", "1|de|maio"},
    {K::kDate, "12/25/1999", "m/d/y", "dezembro|20|5|1|mil|900|e|90|e|9"},
    {K::kDate, "3/21", "m/d", "marco|20|1"},
    {K::kDate, "25/12/2004", "y/m/d", "(none)"},
    // Fewer fields than the mask: what is there ("de" included); more: the rest is not said.
    {K::kDate, "25/12", "d/m/y", "20|5|de|dezembro|de"},
    {K::kDate, "25/12/2004", "d/m", "20|5|de|dezembro"},
};

// Our choices where the rules leave the answer open, and the mended cases.
const Row kChoices[] = {
    // The masculine one is "1" alone (no phrase "f" after it).
    {K::kCardinal, "1", "", "1"},
    {K::kCardinal, "1,05", "", "1|virgula|5"},
    // Decimals with no integer part say "0 virgula"; an amount says its centavos.
    {K::kCardinal, ",5", "", "0|virgula|50"},
    {K::kCardinal, "0,5", "", "0|virgula|50"},
    {K::kCardinal, "000,25", "", "0|virgula|20|5"},
    {K::kCardinal, "0,0", "", "(none)"},
    {K::kCurrency, ",5", "", "50|centavos"},
    {K::kCurrency, "0,50", "", "50|centavos"},
    // The feminine holds for the units and the thousands; millions stay masculine.
    {K::kCardinal, "f1001", "", "1|mil|e|1f"},
    {K::kCardinal, "f2001", "", "2f|mil|e|1f"},
    {K::kCardinal, "f1000", "", "1|mil"},
    {K::kCardinal, "f201000", "", "200|e|1f|mil"},
    {K::kCardinal, "F2000000", "", "2|milhoes"},
    {K::kCardinal, "f2,5", "", "2f|virgula|50"},
    // A value that ends in the feminine "1f" joins its higher groups as the masculine "1" does.
    {K::kCardinal, "f1021", "", "1|mil|20|1f"},
    {K::kCardinal, "f1221", "", "1|mil|200|e|20|1f"},
    {K::kCardinal, "f100021", "", "100|mil|20|1f"},
    {K::kCardinal, "1021", "", "1|mil|20|1"},
    // "de reais" once, after the lowest whole group of millions or more.
    {K::kCurrency, "1001000000", "", "1|bilhao|e|1|milhao|dereais"},
    {K::kCurrency, "2000000000000", "", "2|trilhoes|dereais"},
    // The largest values the tables reach.
    {K::kCardinal, "999999999999999", "",
     "900|e|90|e|9|trilhoes|900|e|90|e|9|bilhoes|900|e|90|e|9|milhoes|900|e|90|e|9|mil|900|e|90|"
     "e|9"},
    {K::kCardinal, "1,123", "", "1|virgula|cento|e|20|3"},
    // A quantity's whole part is joined as without its decimals, then "virgula" and them.
    {K::kCardinal, "1001,5", "", "1|mil|e|1|virgula|50"},
    {K::kCardinal, "1001001,5", "", "1|milhao|1|mil|e|1|virgula|50"},
    {K::kCardinal, "2002002002,25", "", "2|bilhoes|2|milhoes|2|mil|e|2|virgula|20|5"},
    {K::kCardinal, "f2001,5", "", "2f|mil|e|1f|virgula|50"},
    // Zero seconds are not said, however written.
    {K::kTime, "12:30:0", "", "12|horas|30|minutos"},
    {K::kTime, "7", "", "7|horas"},
    {K::kTime, "12:", "", "12|horas"},
    {K::kDate, "25/012/2004", "d/m/y", "20|5|de|dezembro|de|2|mil|e|4"},
    {K::kNumber, "A#*", "", "A|#|*"},
};

// Values outside the rules' contract: nothing is said.
const Row kBadInput[] = {
    {K::kCardinal, "12a", "", "(none)"},
    {K::kCardinal, " 12", "", "(none)"},
    {K::kCardinal, "-5", "", "(none)"},
    {K::kCardinal, "+5", "", "(none)"},
    {K::kCardinal, "ff1", "", "(none)"},
    {K::kCardinal, "1,2,3", "", "(none)"},
    {K::kCardinal, "1.000,50", "", "(none)"},
    {K::kCardinal, "1,", "", "(none)"},
    {K::kCardinal, ",", "", "(none)"},
    {K::kCardinal, "f", "", "(none)"},
    {K::kCardinal, "1,2345", "", "(none)"},
    {K::kCardinal, "1234567890123456", "", "(none)"},
    {K::kCurrency, "f1", "", "(none)"},
    {K::kCurrency, "R$ 5", "", "(none)"},
    {K::kCurrency, "", "", "(none)"},
    {K::kNumber, "3 4", "", "(none)"},
    {K::kNumber, "1\t2", "", "(none)"},
    {K::kNumber, "n\xC3\xBA", "", "(none)"},
    {K::kTime, "", "", "(none)"},
    {K::kTime, ":30", "", "(none)"},
    {K::kTime, "12::30", "", "(none)"},
    {K::kTime, "1234:00", "", "(none)"},
    {K::kTime, "12:30:15:10", "", "(none)"},
    {K::kTime, "ab:cd", "", "(none)"},
    {K::kTime, "12:3a", "", "(none)"},
    {K::kTime, "-1:30", "", "(none)"},
    {K::kDate, "25/13/2004", "d/m/y", "(none)"},
    {K::kDate, "25/0/2004", "d/m/y", "(none)"},
    {K::kDate, "25/x/2004", "d/m/y", "(none)"},
    {K::kDate, "1234/12/2004", "d/m/y", "(none)"},
    {K::kDate, "25//2004", "d/m/y", "(none)"},
    {K::kDate, "25/12/20o4", "d/m/y", "(none)"},
    {K::kDate, "25/12/2004", "", "(none)"},
    {K::kDate, "25/12/2004", "D/M/Y", "(none)"},
    {K::kDate, "", "d/m/y", "(none)"},
};

void ExpectRows(const char* table, std::span<const Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(table) + ": kind " + std::to_string(static_cast<int>(row.kind)) +
                 " value \"" + row.value + "\" mask \"" + row.mask + "\"");
    EXPECT_EQ(Said(SpeakValue(row.kind, row.value, row.mask)), row.said);
  }
}

TEST(SpokenValues, ReferenceCases) { ExpectRows("reference", kReference); }
TEST(SpokenValues, OpenPointsAsChosen) { ExpectRows("choices", kChoices); }
TEST(SpokenValues, ValuesOutsideTheRulesSayNothing) {
  ExpectRows("bad input", kBadInput);
  const std::string withNul("1\0002", 3);
  EXPECT_EQ(Said(DigitPhrases(withNul)), "(none)");
  EXPECT_EQ(Said(CardinalPhrases(withNul)), "(none)");
}

TEST(SpokenValues, ADigitStringIsSaidUpToTheLongestListAndRefusedBeyond) {
  const SpokenPhrases longest = DigitPhrases(std::string(kMaxDigitPhrases, '7'));
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->size(), kMaxDigitPhrases);
  EXPECT_EQ(Said(DigitPhrases(std::string(kMaxDigitPhrases + 1, '7'))), "(none)");
  EXPECT_EQ(Said(SpeakValue(K::kNumber, std::string(4 << 20, '7'))), "(none)");
}

TEST(SpokenValues, FieldOf) {
  const struct {
    const char* text;
    char separator;
    int k;
    const char* field;
  } cases[] = {
      {"a/bc/d", '/', 1, "a"}, {"a/bc/d", '/', 2, "bc"}, {"a/bc/d", '/', 3, "d"},
      {"a/bc/d", '/', 4, ""},  {"a/bc/", '/', 3, ""},    {"/a", '/', 1, ""},
      {"/a", '/', 2, "a"},     {"a//b", '/', 2, ""},     {"a//b", '/', 3, "b"},
      {"", '/', 1, ""},        {"abc", '/', 1, "abc"},   {"abc", '/', 0, ""},
      {"abc", '/', -1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FieldOf(c.text, c.separator, c.k), c.field) << c.text << " field " << c.k;
  }
}

TEST(SpokenValues, GroupWordsTakesUpToThreeDigits) {
  EXPECT_EQ(GroupWords("", false), "0");
  EXPECT_EQ(GroupWords("7", true), "7");
  EXPECT_EQ(GroupWords("022", true), "20 2f");
  EXPECT_EQ(GroupWords("300", true), "300f");
  EXPECT_EQ(GroupWords("110", false), "cento e 10");
  EXPECT_EQ(GroupWords("1000", false), "");
  EXPECT_EQ(GroupWords("1a", false), "");
  EXPECT_EQ(GroupWords("-1", false), "");
}

TEST(SpokenValues, KindsPausesAndPaths) {
  EXPECT_EQ(SpokenKindOf(0), std::nullopt);  // ptFile
  EXPECT_EQ(SpokenKindOf(1), K::kCurrency);
  EXPECT_EQ(SpokenKindOf(5), K::kNumber);
  EXPECT_EQ(SpokenKindOf(6), std::nullopt);
  EXPECT_EQ(SpokenKindOf(-1), std::nullopt);
  EXPECT_EQ(PhrasePauseMs(K::kCardinal), 1);
  EXPECT_EQ(PhrasePauseMs(K::kCurrency), 1);
  EXPECT_EQ(PhrasePauseMs(K::kNumber), 0);
  EXPECT_EQ(PhrasePauseMs(K::kDate), 0);
  EXPECT_EQ(PhrasePauseMs(K::kTime), 100);
  EXPECT_EQ(PhraseFilePath("/var/frases/", "cento", true), "/var/frases/cento.sig");
  EXPECT_EQ(PhraseFilePath("/var/frases/", "cento", false), "/var/frases/cento.wav");
  EXPECT_EQ(PhraseFilePath("./", "1f", false), "./1f.wav");
}

TEST(SpokenValues, TheStockSetHoldsEveryTableNameOnce) {
  const std::vector<std::string_view> names = AllPhraseNames();
  const std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  EXPECT_EQ(unique.count(""), 0u);
  EXPECT_EQ(unique.count("f"), 0u);  // the masculine one says no "f"
  for (std::string_view name :
       {"0",     "9",     "19",      "1f",       "2f",    "90",       "cento",
        "900f",  "e",     "virgula", "dereais",  "reais", "trilhoes", "traco",
        "ponto", "barra", "hora",    "segundos", "de",    "janeiro",  "dezembro"}) {
    EXPECT_EQ(unique.count(name), 1u) << name;
  }
}

// Every phrase the rules give, over whole ranges of values, is a name of the stock (the digit
// strings' own characters aside), and no phrase is empty.
TEST(SpokenValues, EveryPhraseSaidIsInTheStock) {
  const std::vector<std::string_view> all = AllPhraseNames();
  const std::set<std::string, std::less<>> stock(all.begin(), all.end());
  std::set<std::string> used;
  auto check = [&](const SpokenPhrases& said, const std::string& what) {
    ASSERT_TRUE(said.has_value()) << what;
    ASSERT_FALSE(said->empty()) << what;
    for (const std::string& p : *said) {
      ASSERT_EQ(stock.count(p), 1u) << what << " says \"" << p << "\"";
      used.insert(p);
    }
  };
  for (int v = 0; v < 3000; ++v) {
    const std::string s = std::to_string(v);
    check(CardinalPhrases(s), s);
    check(CardinalPhrases("f" + s), "f" + s);
    check(CurrencyPhrases(s), "R$" + s);
  }
  for (int d = 1; d < 1000; ++d) {
    char decimals[8];
    std::snprintf(decimals, sizeof decimals, "%03d", d);
    check(CardinalPhrases(std::string("7,") + decimals), std::string("7,") + decimals);
    check(CurrencyPhrases(std::string("1234567,") + (decimals + 1)), decimals);
  }
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    const std::string s =
        std::to_string(std::uniform_int_distribution<long long>(1, 999999999999999LL)(random));
    check(CardinalPhrases("f" + s), s);
    check(CurrencyPhrases(s + ",99"), s);
  }
  char text[40];  // room for any three ints GCC may assume at -O1
  for (int h = 0; h < 24; ++h) {
    for (int m = 0; m < 60; ++m) {
      for (int s : {0, 1, 2, 21, 59}) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
        check(TimePhrases(text), text);
      }
    }
  }
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= 31; ++day) {
      std::snprintf(text, sizeof text, "%d/%d/%d", day, month, 1900 + day * month);
      check(DatePhrases(text, "d/m/y"), text);
      std::snprintf(text, sizeof text, "%d/%d", month, day);
      check(DatePhrases(text, "m/d"), text);
    }
  }
  for (const char* big : {"1000000", "1000000000", "1000000000000", "1001001001001"}) {
    check(CardinalPhrases(big), big);
    check(CurrencyPhrases(big), big);
  }
  check(DigitPhrases("0123456789,-./"), "digits");
  // And the set holds nothing the rules never say.
  for (std::string_view name : all) EXPECT_EQ(used.count(std::string(name)), 1u) << name;
}

// Decimals never change how the whole part of a quantity is said: the phrases of "v,d" are those
// of "v", then "virgula" and those of the decimals.
TEST(SpokenValues, DecimalsFollowTheWholePartAsItIsSaidAlone) {
  std::mt19937 random(21);
  for (int i = 0; i < 3000; ++i) {
    const int digits = std::uniform_int_distribution<int>(1, 15)(random);
    std::string whole(static_cast<std::size_t>(digits), '0');
    for (char& c : whole) {
      c = static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(random));
    }
    whole.front() = static_cast<char>('1' + std::uniform_int_distribution<int>(0, 8)(random));
    for (const char* prefix : {"", "f"}) {
      const std::string value = prefix + whole;
      const SpokenPhrases alone = CardinalPhrases(value);
      ASSERT_TRUE(alone.has_value()) << value;
      EXPECT_EQ(Said(CardinalPhrases(value + ",5")), Said(alone) + "|virgula|50") << value;
      EXPECT_EQ(Said(CardinalPhrases(value + ",25")), Said(alone) + "|virgula|20|5") << value;
    }
  }
}

// Any text at all through every rule: nothing, or phrases that are never empty. Run under the
// sanitizers this also shows that no rule reads outside a table or the text.
TEST(SpokenValues, AnyTextIsSafe) {
  const std::string alphabet = "0123456789,.:/-fFa \x01\xC3";
  std::mt19937 random(13);
  for (int i = 0; i < 20000; ++i) {
    std::string value(std::uniform_int_distribution<int>(0, 20)(random), ' ');
    for (char& c : value) {
      c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    }
    for (int kind = 1; kind <= 5; ++kind) {
      for (const char* mask : {"d/m/y", "m/d", "y/d/m"}) {
        const SpokenPhrases said = SpeakValue(static_cast<K>(kind), value, mask);
        if (!said) continue;
        ASSERT_FALSE(said->empty()) << value;
        for (const std::string& p : *said) ASSERT_FALSE(p.empty()) << value;
      }
    }
  }
}

}  // namespace
}  // namespace tellan::phrases
