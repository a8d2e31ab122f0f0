// Variant conversions as automation applies them to arguments, and SafeArray bounds.
#include "tellanlib200/automation/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tellanlib200/automation/automation_error.h"

namespace tellan {
namespace {

// One conversion to try. Rows that expect an error leave expected as {}, since it is compared only
// after S_OK.
struct ChangeCase {
  const char* what;
  Variant from;
  VARTYPE to;
  HRESULT hr;
  Variant expected;  // checked when hr is S_OK
};

// Each row converts one value and checks both the code and the output. Numbers that leave the
// target's range give overflow, while values with no numeric reading give a type mismatch.
TEST(VariantTest, ChangeTypeConvertsLikeAutomationArguments) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SafeArray array = SafeArray::Vector({1, 2, 3});
  // Rounding comes before the range check: 32767.5 rounds to 32768, which no longer fits I2, so
  // that row overflows. Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A
  // conversion to BOOL does not round first, or 0.1 would become false.
  const std::vector<ChangeCase> cases = {
      {"I4 fits I2", Variant(32767), VT_I2, S_OK, Variant(std::int16_t{32767})},
      {"I4 lowest I2", Variant(-32768), VT_I2, S_OK, Variant(std::int16_t{-32768})},
      {"I4 above I2", Variant(32768), VT_I2, DISP_E_OVERFLOW, {}},
      {"I4 below I2", Variant(-32769), VT_I2, DISP_E_OVERFLOW, {}},
      {"I2 widens", Variant(std::int16_t{-7}), VT_I4, S_OK, Variant(-7)},
      {"R8 half to even down", Variant(2.5), VT_I2, S_OK, Variant(std::int16_t{2})},
      {"R8 half to even up", Variant(3.5), VT_I2, S_OK, Variant(std::int16_t{4})},
      {"R8 negative half", Variant(-2.5), VT_I4, S_OK, Variant(-2)},
      {"R8 below half", Variant(2.4999), VT_I4, S_OK, Variant(2)},
      {"R8 rounds past I2", Variant(32767.5), VT_I2, DISP_E_OVERFLOW, {}},
      {"R8 too big for I4", Variant(1e10), VT_I4, DISP_E_OVERFLOW, {}},
      {"R8 NaN", Variant(nan), VT_I4, DISP_E_OVERFLOW, {}},
      {"BOOL true to I2", Variant(true), VT_I2, S_OK, Variant(std::int16_t{-1})},
      {"BOOL false to R8", Variant(false), VT_R8, S_OK, Variant(0.0)},
      {"I2 non-zero to BOOL", Variant(std::int16_t{5}), VT_BOOL, S_OK, Variant(true)},
      {"I4 zero to BOOL", Variant(0), VT_BOOL, S_OK, Variant(false)},
      {"R8 fraction to BOOL", Variant(0.1), VT_BOOL, S_OK, Variant(true)},
      {"text number with blanks", Variant(" 42 "), VT_I2, S_OK, Variant(std::int16_t{42})},
      {"text fraction rounds", Variant("1.5"), VT_I2, S_OK, Variant(std::int16_t{2})},
      {"text exponent", Variant("1e3"), VT_I4, S_OK, Variant(1000)},
      {"text plus sign", Variant("+8"), VT_R8, S_OK, Variant(8.0)},
      {"text overflow", Variant("99999"), VT_I2, DISP_E_OVERFLOW, {}},
      {"text not a number", Variant("abc"), VT_I2, DISP_E_TYPEMISMATCH, {}},
      {"empty text", Variant(""), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"hex text", Variant("0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"infinity text", Variant("inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {"text True", Variant("True"), VT_BOOL, S_OK, Variant(true)},
      {"text FALSE", Variant("FALSE"), VT_BOOL, S_OK, Variant(false)},
      {"text -1 to BOOL", Variant("-1"), VT_BOOL, S_OK, Variant(true)},
      {"text yes to BOOL", Variant("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
      {"I2 to text", Variant(std::int16_t{-5}), VT_BSTR, S_OK, Variant("-5")},
      {"R8 to text", Variant(0.1), VT_BSTR, S_OK, Variant("0.1")},
      {"large R8 to text", Variant(1e20), VT_BSTR, S_OK, Variant("1E+20")},
      {"BOOL to text", Variant(true), VT_BSTR, S_OK, Variant("-1")},
      {"EMPTY to I2", Variant(), VT_I2, S_OK, Variant(std::int16_t{0})},
      {"EMPTY to text", Variant(), VT_BSTR, S_OK, Variant("")},
      {"array to I2", Variant(array), VT_I2, DISP_E_TYPEMISMATCH, {}},
      {"I2 to array", Variant(std::int16_t{1}), VT_ARRAY | VT_I2, DISP_E_TYPEMISMATCH, {}},
      {"array to array", Variant(array), VT_ARRAY | VT_I2, S_OK, Variant(array)},
      {"missing argument", Variant::Missing(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"no such target", Variant(1), VT_VARIANT, DISP_E_BADVARTYPE, {}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The marker makes a write visible: a failed conversion has to leave the caller's output as it
    // was.
    Variant out("untouched");
    EXPECT_EQ(ChangeType(c.from, c.to, out), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(out, c.expected) << out.ToDebugString();
    } else {
      EXPECT_EQ(out, Variant("untouched"));
    }
  }
}

TEST(VariantTest, ReferencesAreFollowedAndNeverChain) {
  Variant target(std::int16_t{12});
  Variant ref = Variant::ByRef(target);
  Variant refToRef = Variant::ByRef(ref);
  EXPECT_EQ(ref.Type(), VT_BYREF | VT_VARIANT);
  // ByRef of a reference takes over that reference's target, so refToRef points at target and not
  // at ref.
  EXPECT_EQ(refToRef.RefTarget(), &target);

  Variant out;
  ASSERT_EQ(ChangeType(refToRef, VT_BSTR, out), S_OK);
  EXPECT_EQ(out, Variant("12"));

  // Deref gives access to the referred variant itself, so the assignment replaces the 12 in target
  // and ref stays a reference.
  ref.Deref() = Variant("written through");
  EXPECT_EQ(target, Variant("written through"));

  // A reference made to refer to itself must not loop.
  Variant self;
  // ByRef takes the address of self while it is still empty, and the assignment then makes self
  // its own target.
  self = Variant::ByRef(self);
  EXPECT_EQ(ChangeType(self, VT_I4, out), DISP_E_TYPEMISMATCH);
}

TEST(VariantTest, TypedAccessOfTheWrongTypeThrowsTypeMismatch) {
  try {
    (void)Variant(1).I2();
    // Reached only if I2() returned a value, since the expected exception jumps straight to the
    // handler.
    FAIL();
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.code(), DISP_E_TYPEMISMATCH);
  }
  // VARIANT_TRUE is -1 in automation, so a raw 1 has to be normalised and not just stored.
  EXPECT_EQ(VariantBool::FromRaw(1).value, VARIANT_TRUE);  // any non-zero raw value is true
}

TEST(SafeArrayTest, ElementsAreCheckedAgainstEveryBound) {
  // 2 x 3 with bounds 1..2 and -1..1; the first index varies fastest in storage.
  SafeArray a({{2, 1}, {3, -1}});
  EXPECT_EQ(a.Dims(), 2u);
  EXPECT_EQ(a.Count(), 6u);
  std::int32_t lower = 0, upper = 0;
  // Dimensions are numbered from 1, so 2 is the last one here, and 0 and 3 are refused. The upper
  // bound is lower + count - 1, here -1 + 3 - 1 = 1.
  ASSERT_EQ(a.GetLBound(2, lower), S_OK);
  ASSERT_EQ(a.GetUBound(2, upper), S_OK);
  EXPECT_EQ(lower, -1);
  EXPECT_EQ(upper, 1);
  EXPECT_EQ(a.GetLBound(0, lower), DISP_E_BADINDEX);
  EXPECT_EQ(a.GetUBound(3, upper), DISP_E_BADINDEX);

  // Storage offset is (i - 1) + 2 * (j + 1) for these bounds. Indices {2, -1} give 1 + 0 = 1, and
  // {2, 1} give 1 + 4 = 5, the last of the six elements.
  const std::int32_t second[] = {2, -1};
  ASSERT_EQ(a.PutElement(second, 7), S_OK);
  EXPECT_EQ(a.Data()[1], 7);
  const std::int32_t last[] = {2, 1};
  ASSERT_EQ(a.PutElement(last, 9), S_OK);
  EXPECT_EQ(a.Data()[5], 9);

  std::int16_t value = 0;
  // The first four lists each step just past one bound. The last two pass one and three indices to
  // a two-dimensional array, which is refused with the same code.
  const std::vector<std::vector<std::int32_t>> outside = {{0, 0}, {3, 0}, {1, -2},
                                                          {1, 2}, {1},    {1, 0, 0}};
  for (const auto& indices : outside) {
    EXPECT_EQ(a.GetElement(indices, value), DISP_E_BADINDEX);
    EXPECT_EQ(a.PutElement(indices, 1), DISP_E_BADINDEX);
  }
  EXPECT_EQ(SafeArray::Vector({}).Count(), 0u);
  // Starts at 5 so that the check proves the call wrote it. An empty vector with lower bound 0 has
  // upper bound 0 + 0 - 1 = -1.
  std::int32_t emptyUpper = 5;
  ASSERT_EQ(SafeArray::Vector({}, 0).GetUBound(1, emptyUpper), S_OK);
  EXPECT_EQ(emptyUpper, -1);
}

TEST(SafeArrayTest, HugeOrWrappingBoundsAreRefused) {
  // Turns the constructor's outcome into a code: S_OK when the array is built, otherwise the code
  // carried by the exception. Each case can then be a single comparison.
  const auto code = [](std::vector<SafeArrayBound> bounds) {
    try {
      SafeArray a(std::move(bounds));
      return S_OK;
    } catch (const AutomationError& e) {
      return e.code();
    }
  };
  // Each dimension alone has a valid upper bound, 0x7FFFFFFE, so it is the product of the counts
  // that is refused.
  EXPECT_EQ(code({{0x7FFFFFFFu, 0}, {0x7FFFFFFFu, 0}}), E_OUTOFMEMORY);
  EXPECT_EQ(code({{0xFFFFFFFFu, 0}}), E_INVALIDARG);             // upper bound past 32 bits
  EXPECT_EQ(code({{0x10000, 0}, {0x10000, 0}}), E_OUTOFMEMORY);  // 2^32 would wrap in 32 bits
  // The count is small, but the maximum lower bound plus 9 does not fit a signed 32-bit index.
  EXPECT_EQ(code({{10, std::numeric_limits<std::int32_t>::max()}}), E_INVALIDARG);
  // A negative lower bound is ordinary: these ten elements run from -5 to 4.
  EXPECT_EQ(code({{10, -5}}), S_OK);
}

}  // namespace
}  // namespace tellan
