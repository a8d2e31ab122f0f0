// Property bag: ordered values by name, the text a container saves, and property exchange.
#include "tellanlib200/automation/property_bag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tellanlib200/automation/automation_error.h"
#include "tellanlib200/automation/property_exchange.h"

namespace tellan {
namespace {

// Checks that a property bag survives the trip through its text form and that one Exchange
// function can save, load and reset an object's fields. Values go in with Write, out as text with
// ToText and back with FromText, and equality of the two bags is the main test. Write and FromText
// report errors by throwing, while Read returns a code. In the exchange test the Mode given to
// PropertyExchange decides which way data flows between the bag and the fields.
TEST(PropertyBagTest, TextRoundTripKeepsOrderTypesAndAnyText) {
  PropertyBag bag;
  bag.Write("AutoClearDigits", Variant(true));
  bag.Write("CardType", Variant(std::int16_t{-32768}));
  bag.Write("_Version", Variant(131080));
  bag.Write("Gain", Variant(0.1 + 0.2));  // needs all 17 digits to come back exactly
  bag.Write("Tiny", Variant(std::numeric_limits<double>::denorm_min()));
  bag.Write("Inf", Variant(-std::numeric_limits<double>::infinity()));
  // NaN is unequal to itself as a double, so the comparison of the bags below holds only because
  // bag equality counts two NaNs as the same value.
  bag.Write("NaN", Variant(std::numeric_limits<double>::quiet_NaN()));
  // Ends in a backslash, right before the closing quote of the text form, where an unescaped one
  // would hide the quote.
  bag.Write("StockSigPath", Variant(".\\"));
  bag.Write("Nasty", Variant(std::string("line1\nline2\r\t\"quoted\" \\x41 \x01\x7f end\\")));
  bag.Write("Utf8", Variant("Versão: 2.87 — ☎"));
  bag.Write("Embedded NUL", Variant(std::string("a\0b", 3)));
  bag.Write("Blank", Variant(""));
  bag.Write("Nothing", Variant());
  bag.Write("Name with \"quotes\" and = sign", Variant(false));
  bag.Write("Samples", Variant(SafeArray::Vector({0, -1, 32767, -32768}, -2)));
  SafeArray grid({{2, 1}, {2, 0}});
  grid.Data()[3] = 44;
  bag.Write("Grid", Variant(grid));
  bag.Write("NoDims", Variant(SafeArray()));
  // No elements at all, though its first dimension is longer than the line.
  bag.Write("EmptyGrid", Variant(SafeArray({{115, 0}, {0, 0}})));

  const std::string text = bag.ToText();
  const PropertyBag back = PropertyBag::FromText(text);
  EXPECT_EQ(back, bag);
  EXPECT_EQ(back.ToText(), text);  // stable: the same bag always gives the same text
  EXPECT_EQ(back.Entries()[0].name, "AutoClearDigits");
  EXPECT_EQ(back.Find("Gain")->R8(), 0.1 + 0.2);
  EXPECT_EQ(text.substr(0, text.find('\n')), "tellan-property-bag 1");
  // One line per property: a newline inside a value never splits it.
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), bag.size() + 1);
}

TEST(PropertyBagTest, NamesMatchInAnyCaseAndRewritesKeepTheirPlace) {
  PropertyBag bag;
  bag.Write("DelayComma", Variant(std::int16_t{1000}));
  bag.Write("DelayDot", Variant(std::int16_t{1000}));
  // The value and even its type change, from I2 to a string, but the entry keeps its first place
  // and first spelling.
  bag.Write("delaycomma", Variant("500"));
  ASSERT_EQ(bag.size(), 2u);
  EXPECT_EQ(bag.Entries()[0].name, "DelayComma");
  Variant v;
  // Read converts to the type asked for: the string "500" becomes an I2.
  ASSERT_EQ(bag.Read("DELAYCOMMA", VT_I2, v), S_OK);
  EXPECT_EQ(v, Variant(std::int16_t{500}));
  EXPECT_EQ(bag.Read("Missing", VT_I2, v), E_INVALIDARG);
  EXPECT_EQ(bag.Read("DelayComma", VT_ARRAY | VT_I2, v), DISP_E_TYPEMISMATCH);

  Variant target(3.5);
  bag.Write("Ref", Variant::ByRef(target));  // stored as the value, not the reference
  // A bag that still held the reference would find 0 from here on.
  target = Variant(0);
  EXPECT_EQ(*bag.Find("ref"), Variant(3.5));
  EXPECT_THROW(bag.Write("", Variant(1)), AutomationError);
  EXPECT_THROW(bag.Write("Omitted", Variant::Missing()), AutomationError);
  EXPECT_TRUE(bag.Remove("DELAYDOT"));
  EXPECT_FALSE(bag.Remove("DelayDot"));
}

TEST(PropertyBagTest, DamagedTextIsRejectedWholeWithItsLine) {
  const std::string header = "tellan-property-bag 1\n";
  struct Case {
    const char* what;
    std::string text;
    const char* lineMark;
  };
  // Two array cases probe the size arithmetic: 65536 times 65536 is 2^32, which wraps to 0 in 32
  // bits and would match the empty element list, and two elements starting at 2147483647 would
  // need the index 2147483648.
  const std::vector<Case> cases = {
      {"no header", "\"A\" I2 1\n", "line 1"},
      {"other version", "tellan-property-bag 2\n", "line 1"},
      {"empty text", "", "line 0"},
      {"unknown type", header + "\"A\" I8 1\n", "line 2"},
      {"I2 out of range", header + "\"A\" I2 1\n\"B\" I2 32768\n", "line 3"},
      {"not a number", header + "\"A\" I4 12x\n", "line 2"},
      {"unterminated string", header + "\"A\" BSTR \"abc\n", "line 2"},
      {"bad escape", header + "\"A\" BSTR \"a\\qb\"\n", "line 2"},
      {"unquoted name", header + "A I2 1\n", "line 2"},
      {"repeated name", header + "\"A\" I2 1\n\"a\" I2 2\n", "line 3"},
      {"text after value", header + "\"A\" BOOL true yes\n", "line 2"},
      {"BOOL spelt -1", header + "\"A\" BOOL -1\n", "line 2"},
      {"R8 spelt infinity", header + "\"A\" R8 infinity\n", "line 2"},
      {"too few elements", header + "\"A\" ARRAY_I2 [3@0] 1 2\n", "line 2"},
      {"too many elements", header + "\"A\" ARRAY_I2 [1@0] 1 2\n", "line 2"},
      {"huge array from a short line", header + "\"A\" ARRAY_I2 [100000000@0] 1\n", "line 2"},
      {"wrapping bounds", header + "\"A\" ARRAY_I2 [65536@0,65536@0]\n", "line 2"},
      {"bound past 32 bits", header + "\"A\" ARRAY_I2 [2@2147483647] 1 2\n", "line 2"},
      {"bad bounds", header + "\"A\" ARRAY_I2 [3] 1 2 3\n", "line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      (void)PropertyBag::FromText(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.code(), E_INVALIDARG);
      EXPECT_NE(e.description().find(c.lineMark), std::string::npos) << e.description();
    }
  }
  // Comments, blank lines and CRLF endings are fine.
  const PropertyBag ok = PropertyBag::FromText(
      "# saved\r\n" + std::string("tellan-property-bag 1\r\n") + "\r\n\"A\"\tI2   -3\r\n");
  // A comment may stand before the header, and a tab or several spaces may separate the fields.
  EXPECT_EQ(*ok.Find("A"), Variant(std::int16_t{-3}));
}

// The initial member values equal the defaults given in Exchange. version comes last, so a list of
// four initialisers sets the four settings and leaves it 0.
struct Settings {
  bool autoClear = true;
  std::int16_t delay = 1000;
  std::string path = "./";
  double gain = 1.0;

  void Exchange(PropertyExchange& px) {
    // Goes first so that _Version leads the bag. Major and minor are packed into 16 bits each: 2
    // and 8 make 0x00020008.
    version = px.ExchangeVersion(2, 8);
    px.Exchange("AutoClearDigits", autoClear, true);
    px.Exchange("DelayComma", delay, std::int16_t{1000});
    px.Exchange("StockSigPath", path, std::string("./"));
    px.Exchange("Gain", gain, 1.0);
  }
  std::uint32_t version = 0;
};

TEST(PropertyExchangeTest, SaveLoadAndResetGoThroughOneFunction) {
  // Each value differs from its default, so the load below cannot pass by leaving the fields
  // alone.
  Settings s{false, 250, "/voice/", 0.5};
  PropertyBag bag;
  PropertyExchange save(bag, PropertyExchange::Mode::kSave);
  s.Exchange(save);
  std::vector<std::string> names;
  for (const auto& e : bag.Entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"_Version", "AutoClearDigits", "DelayComma",
                                             "StockSigPath", "Gain"}));
  EXPECT_EQ(*bag.Find("_Version"), Variant(0x00020008));

  Settings loaded;
  PropertyBag fromText = PropertyBag::FromText(bag.ToText());
  PropertyExchange load(fromText, PropertyExchange::Mode::kLoad);
  loaded.Exchange(load);
  EXPECT_FALSE(loaded.autoClear);
  EXPECT_EQ(loaded.delay, 250);
  EXPECT_EQ(loaded.path, "/voice/");
  EXPECT_EQ(loaded.gain, 0.5);
  EXPECT_EQ(loaded.version, 0x00020008u);

  // Absent or unconvertible values take the defaults.
  PropertyBag partial;
  partial.Write("DelayComma", Variant("not a number"));
  // Starts away from the defaults to show that a load writes them when the bag has no usable
  // value.
  Settings fromPartial{false, 5, "x", 9.0};
  PropertyExchange loadPartial(partial, PropertyExchange::Mode::kLoad);
  fromPartial.Exchange(loadPartial);
  EXPECT_TRUE(fromPartial.autoClear);
  EXPECT_EQ(fromPartial.delay, 1000);
  EXPECT_EQ(fromPartial.path, "./");

  PropertyBag untouched;
  PropertyExchange reset(untouched, PropertyExchange::Mode::kReset);
  // Reset touches only the fields: delay goes from 250 to 1000 and the bag stays empty.
  s.Exchange(reset);
  EXPECT_EQ(s.delay, 1000);
  EXPECT_TRUE(untouched.empty());
}

}  // namespace
}  // namespace tellan
