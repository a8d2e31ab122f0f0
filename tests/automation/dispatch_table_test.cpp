// The dispatch table: argument conversion, every error of Invoke, by-reference arguments,
// exceptions as results, names, listings and the checks made while a table is built.
#include "tellanlib200/automation/dispatch_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tellan {
namespace {

// A small object with the shapes of members the control has.
class Phone {
 public:
  // Keeps both arguments, so a test can see the values that arrived after conversion, or that no
  // call was made.
  std::int16_t PickUp(std::int16_t port, std::int32_t pause) {
    lastPort = port;
    lastPause = pause;
    return 0;
  }
  // The type library says 16 bits for the pause, the dispatch entry takes 32.
  std::int16_t PlayCardinal(std::int16_t, const std::string& value, const std::string&,
                            std::int32_t pauseBefore) {
    lastValue = value;
    lastPause = pauseBefore;
    return 0;
  }
  // Takes 32 bits but is registered as "Narrowed" with a declared 16-bit parameter, so a refusal
  // of 70000 must come from the declaration and not from this signature.
  std::int32_t Wide(std::int32_t x) const { return x; }
  std::int16_t EchoShort(std::int16_t x) const { return x; }
  double EchoDouble(double x) const { return x; }
  std::string EchoText(std::string x) const { return x; }
  VariantBool EchoBool(VariantBool x) const { return x; }
  // In C++17 and later noexcept is part of a member function's type, so registering this one also
  // covers that form of signature.
  bool Flip(bool x) const noexcept { return !x; }
  // Takes the Variant itself, so the returned text shows the type that arrived: a short 4 gives
  // "I2 4".
  std::string Describe(const Variant& v) const { return v.ToDebugString(); }
  // Reads the caller's array and writes a new value back through the reference.
  std::int16_t PutSamples(std::int16_t, Variant* samples) {
    // Anything but an array of shorts is answered with 1, an ordinary return value, so the
    // dispatch call itself still succeeds.
    if (samples->Type() != (VT_ARRAY | VT_I2)) return 1;
    const auto data = samples->Array().Data();
    // The sum is complete before the Variant that holds the array is overwritten. It is 32 bits
    // wide, so the caller gets back a long in place of the array.
    std::int32_t sum = 0;
    for (std::int16_t s : data) sum += s;
    *samples = Variant(sum);
    return 0;
  }
  Variant GetSamples(std::int16_t) { return Variant(SafeArray({{161, 0}})); }
  void AboutBox() { ++aboutShown; }
  std::int16_t GetSamplesNumbered(std::int16_t) {
    throw AutomationError::Numbered(1003, "Unexpected Failure in GetArray method");
  }
  std::int16_t Broken() { throw std::runtime_error("disk on fire"); }
  // Throws an int, which no handler for std::exception can catch, to reach the table's last resort
  // for unknown exceptions.
  std::int16_t ReallyBroken() { throw 42; }

  std::int16_t GetDialType() const { return dialType; }
  void SetDialType(std::int16_t v) { dialType = v; }
  std::int16_t GetDelayComma() const { return delayComma; }
  void SetDelayComma(std::int16_t v) {
    // Both limits are allowed values. The check comes before the assignment, so a refused value
    // leaves the old delay in place.
    if (v < 100 || v > 32000) {
      throw AutomationError(CTL_E_ILLEGALFUNCTIONCALL,
                            "Value out of range (Use between 100 and 32000)!");
    }
    delayComma = v;
  }
  std::string GetStockSigPath() const { return stockSigPath; }
  void SetStockSigPath(const std::string& v) { stockSigPath = v; }
  VariantBool GetDriverEnabled() const { return false; }

  std::int16_t lastPort = 0;
  std::int32_t lastPause = 0;
  std::string lastValue;
  int aboutShown = 0;
  std::int16_t dialType = 1;
  std::int16_t delayComma = 1000;
  std::string stockSigPath = "./";
};

const DispatchTable<Phone>& PhoneTable() {
  // Built on first use and then shared by the tests. It holds no Phone; the object is passed to
  // each Invoke, so tests do not disturb one another through it.
  static const DispatchTable<Phone> table = [] {
    DispatchTable<Phone> t;
    // The order of registration matters: the listing test picks entries by position, for example
    // lines[4] for PickUp, the fifth entry here. Add new members at the end.
    t.Property(1, "DialType", &Phone::GetDialType, &Phone::SetDialType);
    t.Property(3, "StockSigPath", &Phone::GetStockSigPath, &Phone::SetStockSigPath);
    t.ReadOnlyProperty(8, "DriverEnabled", &Phone::GetDriverEnabled);
    t.Property(9, "DelayComma", &Phone::GetDelayComma, &Phone::SetDelayComma);
    // These names appear in the listing. PlayCardinal below has none and is listed with bare
    // types.
    t.Method(18, "PickUp", &Phone::PickUp).ParamNames({"Port", "PauseAfterPickUp"});
    t.Method(83, "PlayCardinal", &Phone::PlayCardinal);
    t.Method(106, "GetSamples", &Phone::GetSamples);
    t.Method(107, "PutSamples", &Phone::PutSamples);
    t.Method(-552, "AboutBox", &Phone::AboutBox);
    t.Method(200, "EchoShort", &Phone::EchoShort);
    t.Method(201, "EchoDouble", &Phone::EchoDouble);
    t.Method(202, "EchoText", &Phone::EchoText);
    t.Method(203, "EchoBool", &Phone::EchoBool);
    t.Method(204, "Flip", &Phone::Flip);
    t.Method(205, "Describe", &Phone::Describe);
    t.Method(206, "Narrowed", &Phone::Wide).ParamTypes({VT_I2});  // declared 16 bits
    t.Method(207, "GetSamplesNumbered", &Phone::GetSamplesNumbered);
    t.Method(208, "Broken", &Phone::Broken);
    t.Method(209, "ReallyBroken", &Phone::ReallyBroken);
    return t;
  }();
  return table;
}

// One call and its expected outcome. The value is compared only when S_OK is expected, and argErr
// only for the three errors that concern a single argument.
struct InvokeCase {
  const char* what;
  DISPID dispid;
  InvokeKind kind;
  std::vector<Variant> args;
  HRESULT hr;
  Variant value;             // checked on success
  // Counts from zero: with {1, "x"} the second argument is the bad one, so 1 is expected.
  std::uint32_t argErr = 0;  // checked for argument errors
};

constexpr InvokeKind kCall = InvokeKind::kMethod;
constexpr InvokeKind kGet = InvokeKind::kPropertyGet;
constexpr InvokeKind kPut = InvokeKind::kPropertyPut;

TEST(DispatchTableTest, InvokeConvertsArgumentsAndReportsEveryError) {
  SafeArray array = SafeArray::Vector({1});
  // The numbers sit on the edges of the conversions: 2.5 becomes 2 because halves go to the even
  // neighbour, 40000 is over the short limit of 32767, and 70000 passes as a long but not as a
  // declared short.
  const std::vector<InvokeCase> cases = {
      {"exact types", 18, kCall, {std::int16_t{1}, 100}, S_OK, std::int16_t{0}},
      {"I4 narrowed to a short", 18, kCall, {2, std::int16_t{5}}, S_OK, std::int16_t{0}},
      {"text converted", 200, kCall, {"17"}, S_OK, std::int16_t{17}},
      {"double rounded half to even", 200, kCall, {2.5}, S_OK, std::int16_t{2}},
      {"short to double", 201, kCall, {std::int16_t{3}}, S_OK, 3.0},
      {"number to text", 202, kCall, {1.25}, S_OK, "1.25"},
      {"number to VARIANT_BOOL", 203, kCall, {7}, S_OK, true},
      {"bool member", 204, kCall, {false}, S_OK, true},
      {"VARIANT parameter as given", 205, kCall, {std::int16_t{4}}, S_OK, "I2 4"},
      {"VARIANT parameter follows a reference", 205, kCall, {}, S_OK, {}},  // filled below
      {"script flags call a method", 200, kCall | kGet, {std::int16_t{1}}, S_OK, std::int16_t{1}},
      {"32-bit dispatch type takes 70000",
       83,
       kCall,
       {std::int16_t{1}, "12", "", 70000},
       S_OK,
       std::int16_t{0}},
      {"declared short refuses 70000", 206, kCall, {70000}, DISP_E_OVERFLOW, {}, 0},
      {"declared short takes 300", 206, kCall, {300}, S_OK, 300},
      {"void method", -552, kCall, {}, S_OK, {}},
      {"property get", 1, kGet, {}, S_OK, std::int16_t{1}},
      {"property put", 1, kPut, {3}, S_OK, {}},
      {"overflow", 18, kCall, {40000, 1}, DISP_E_OVERFLOW, {}, 0},
      {"first bad argument reported",
       18,
       kCall,
       {std::int16_t{1}, "x"},
       DISP_E_TYPEMISMATCH,
       {},
       1},
      {"array for a short", 18, kCall, {array, 1}, DISP_E_TYPEMISMATCH, {}, 0},
      {"omitted argument",
       18,
       kCall,
       {std::int16_t{1}, Variant::Missing()},
       DISP_E_PARAMNOTOPTIONAL,
       {},
       1},
      {"too few arguments", 18, kCall, {std::int16_t{1}}, DISP_E_BADPARAMCOUNT, {}},
      {"too many arguments", 18, kCall, {1, 2, 3}, DISP_E_BADPARAMCOUNT, {}},
      {"argument to a getter", 1, kGet, {1}, DISP_E_BADPARAMCOUNT, {}},
      {"put without a value", 1, kPut, {}, DISP_E_BADPARAMCOUNT, {}},
      {"unknown DISPID", 45, kCall, {}, DISP_E_MEMBERNOTFOUND, {}},
      {"put to a method", 18, kPut, {1}, DISP_E_MEMBERNOTFOUND, {}},
      {"get of a method", -552, kGet, {}, DISP_E_MEMBERNOTFOUND, {}},
      {"call of a property", 1, kCall, {}, DISP_E_MEMBERNOTFOUND, {}},
      {"put of text that is no number", 1, kPut, {"tone"}, DISP_E_TYPEMISMATCH, {}, 0},
  };
  // Declared outside the loop so that it outlives the Variant that refers to it.
  Variant referenced(std::int16_t{9});
  // Copies each row, because the reference row is completed here and the table is const.
  for (InvokeCase c : cases) {
    SCOPED_TRACE(c.what);
    // The row is found by its text, so renaming it in the table without changing this line would
    // leave it with no argument.
    if (std::string(c.what) == "VARIANT parameter follows a reference") {
      c.args = {Variant::ByRef(referenced)};
      c.value = Variant("I2 9");
    }
    // A fresh object for each row keeps a property put in one row from changing what a later get
    // returns.
    Phone phone;
    const InvokeResult r = PhoneTable().Invoke(phone, c.dispid, c.kind, c.args);
    EXPECT_EQ(r.hr, c.hr) << FormatHResult(r.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(r.value, c.value) << r.value.ToDebugString();
    }
    if (c.hr == DISP_E_TYPEMISMATCH || c.hr == DISP_E_OVERFLOW || c.hr == DISP_E_PARAMNOTOPTIONAL) {
      EXPECT_EQ(r.argErr, c.argErr);
    }
  }
}

TEST(DispatchTableTest, ConvertedArgumentsReachTheMember) {
  Phone phone;
  // Here 3.5 becomes 4, the even neighbour, where 2.5 in the table above became 2. The text "250"
  // arrives as the long 250.
  ASSERT_EQ(PhoneTable().Invoke(phone, 18, kCall, {3.5, "250"}).hr, S_OK);
  EXPECT_EQ(phone.lastPort, 4);
  EXPECT_EQ(phone.lastPause, 250);
  // The number 1234 reaches a string parameter as text, and 70000 arrives whole, which it could
  // not do through 16 bits.
  ASSERT_EQ(PhoneTable().Invoke(phone, 83, kCall, {std::int16_t{1}, 1234, "#", 70000}).hr, S_OK);
  EXPECT_EQ(phone.lastValue, "1234");
  EXPECT_EQ(phone.lastPause, 70000);
  // A failed conversion calls nothing.
  ASSERT_EQ(PhoneTable().Invoke(phone, 18, kCall, {std::int16_t{9}, "x"}).hr, DISP_E_TYPEMISMATCH);
  // Still 4 and not 9: the port converted well, but the bad second argument stopped the call
  // before the member ran.
  EXPECT_EQ(phone.lastPort, 4);
  ASSERT_EQ(PhoneTable().Invoke(phone, -552, kCall, {}).hr, S_OK);
  EXPECT_EQ(phone.aboutShown, 1);
}

TEST(DispatchTableTest, ByReferenceParameterWritesTheCallersValue) {
  Phone phone;
  // By reference: the member sees the caller's Variant and its write lands there.
  Variant samples(SafeArray::Vector({10, 20, 30}));
  // The reference points at the local `samples`, which must stay alive for the whole call.
  std::vector<Variant> args{std::int16_t{1}, Variant::ByRef(samples)};
  InvokeResult r = PhoneTable().Invoke(phone, 107, kCall, args);
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.value, Variant(std::int16_t{0}));
  // The array is gone from the caller's variable, replaced by the long 10 + 20 + 30 = 60.
  EXPECT_EQ(samples, Variant(60));

  // By value: the member works on the argument in the caller's vector.
  std::vector<Variant> byValue{std::int16_t{1}, SafeArray::Vector({1, 2})};
  ASSERT_EQ(PhoneTable().Invoke(phone, 107, kCall, byValue).hr, S_OK);
  // The write lands in the vector element itself, 1 + 2 = 3, so a caller who reuses its argument
  // vector sees changed contents.
  EXPECT_EQ(byValue[1], Variant(3));

  // Not an array: the member's own answer, not a dispatch error.
  Variant text("no array");
  r = PhoneTable().Invoke(phone, 107, kCall, {std::int16_t{1}, Variant::ByRef(text)});
  // The member's refusal travels in the value, so a caller has to look at both hr and value to
  // know the outcome.
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.value, Variant(std::int16_t{1}));

  r = PhoneTable().Invoke(phone, 106, kCall, {std::int16_t{1}});
  ASSERT_EQ(r.hr, S_OK);
  ASSERT_EQ(r.value.Type(), VT_ARRAY | VT_I2);
  EXPECT_EQ(r.value.Array().Count(), 161u);
}

TEST(DispatchTableTest, ExceptionsBecomeExceptionResultsWithTheirCodeAndText) {
  struct Case {
    const char* what;
    DISPID dispid;
    InvokeKind kind;
    std::vector<Variant> args;
    std::uint16_t wCode;
    HRESULT scode;
    HRESULT errorCode;
    std::string text;
  };
  // The numbered error carries its number in wCode and leaves scode at S_OK; ErrorCode() then
  // builds the HRESULT from it: 1003 is 0x3EB, added to 0x800A0000 gives 0x800A03EB. The other
  // rows have wCode 0, and their scode is the error code unchanged.
  const std::vector<Case> cases = {
      {"setter refuses a value",
       9,
       kPut,
       {99},
       0,
       CTL_E_ILLEGALFUNCTIONCALL,
       CTL_E_ILLEGALFUNCTIONCALL,
       "Value out of range (Use between 100 and 32000)!"},
      {"read-only property",
       8,
       kPut,
       {true},
       0,
       CTL_E_SETNOTSUPPORTED,
       CTL_E_SETNOTSUPPORTED,
       "Property is read-only."},
      {"numbered error",
       207,
       kCall,
       {std::int16_t{1}},
       1003,
       S_OK,
       MakeHResult(0x800A03EB),
       "Unexpected Failure in GetArray method"},
      {"standard exception", 208, kCall, {}, 0, E_FAIL, E_FAIL, "disk on fire"},
      {"anything thrown", 209, kCall, {}, 0, E_UNEXPECTED, E_UNEXPECTED, "unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Phone phone;
    std::vector<Variant> args = c.args;
    const InvokeResult r = PhoneTable().Invoke(phone, c.dispid, c.kind, args);
    // The same hr covers all of these cases, so the cause can be read only from the exception
    // details.
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.excep.wCode, c.wCode);
    EXPECT_EQ(r.excep.scode, c.scode);
    EXPECT_EQ(r.ErrorCode(), c.errorCode);
    EXPECT_EQ(r.ErrorText(), c.text);
    EXPECT_EQ(phone.delayComma, 1000);  // a refused value changes nothing
  }
  Phone phone;
  // The two ends of the range, 100 and 32000, are both accepted, while 99 was refused above.
  EXPECT_EQ(PhoneTable().Invoke(phone, 9, kPut, {100}).hr, S_OK);
  EXPECT_EQ(PhoneTable().Invoke(phone, 9, kPut, {32000}).hr, S_OK);
  EXPECT_EQ(phone.delayComma, 32000);
}

TEST(DispatchTableTest, NamesAreFoundInAnyCase) {
  DISPID id = 0;
  ASSERT_EQ(PhoneTable().GetIDsOfNames("pickup", id), S_OK);
  EXPECT_EQ(id, 18);
  ASSERT_EQ(PhoneTable().GetIDsOfNames("DRIVERENABLED", id), S_OK);
  EXPECT_EQ(id, 8);
  ASSERT_EQ(PhoneTable().GetIDsOfNames("aboutBox", id), S_OK);
  EXPECT_EQ(id, -552);
  // A marker value: a failed lookup must leave the caller's id as it was, so it has to be 77
  // afterwards. "PickUpp" shows that a name which merely begins like a known one does not match.
  id = 77;
  EXPECT_EQ(PhoneTable().GetIDsOfNames("PickUpp", id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(PhoneTable().GetIDsOfNames("", id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, 77);
}

TEST(DispatchTableTest, ListingNamesTypesInOdlTerms) {
  std::vector<std::string> lines;
  // Visits the members in the order they were registered, which the fixed indexes below rely on.
  PhoneTable().ForEach([&](const MemberInfo& m) { lines.push_back(DescribeMember(m)); });
  ASSERT_EQ(lines.size(), PhoneTable().Members().size());
  EXPECT_EQ(lines[0], "short DialType");
  EXPECT_EQ(lines[2], "VARIANT_BOOL DriverEnabled (read-only)");
  EXPECT_EQ(lines[4], "short PickUp(short Port, long PauseAfterPickUp)");
  EXPECT_EQ(lines[5], "short PlayCardinal(short, BSTR, BSTR, long)");
  EXPECT_EQ(lines[6], "VARIANT GetSamples(short)");
  EXPECT_EQ(lines[7], "short PutSamples(short, VARIANT*)");
  EXPECT_EQ(lines[8], "void AboutBox()");
  // The entry reports the declared short, although the member behind it takes 32 bits.
  EXPECT_EQ(PhoneTable().Find(206)->params, std::vector<VARTYPE>{VT_I2});
}

TEST(DispatchTableTest, ConflictingEntriesAreRefusedWhileBuilding) {
  DispatchTable<Phone> t;
  t.Method(18, "PickUp", &Phone::PickUp);
  // DISPID 18 is taken, and a second entry would make a call by number ambiguous.
  EXPECT_THROW(t.Method(18, "Other", &Phone::AboutBox), std::logic_error);
  // Differs from "PickUp" only in case. Since lookup ignores case, the two names could not be told
  // apart.
  EXPECT_THROW(t.Method(19, "PICKUP", &Phone::AboutBox), std::logic_error);
  // PickUp has two parameters but gets one name. From here on each line uses a new DISPID and
  // name, so the throw comes from the chained call and not from a clash.
  EXPECT_THROW(t.Method(20, "X", &Phone::PickUp).ParamNames({"Port"}), std::logic_error);
  // A VARIANT parameter takes its argument as given, so it cannot be declared as a short; the next
  // line checks the same for a by-reference VARIANT*.
  EXPECT_THROW(t.Method(21, "Y", &Phone::Describe).ParamTypes({VT_I2}), std::logic_error);
  EXPECT_THROW(t.Method(22, "Z", &Phone::PutSamples).ParamTypes({VT_I2, VT_I2}), std::logic_error);
  // Declared parameter types are refused on a property, even though VT_I2 matches what the setter
  // takes.
  EXPECT_THROW(t.Property(23, "P", &Phone::GetDialType, &Phone::SetDialType).ParamTypes({VT_I2}),
               std::logic_error);
}

}  // namespace
}  // namespace tellan
