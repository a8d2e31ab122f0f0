// The built-in firmware images and the Intel HEX reader the simulated DSP checks them with.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "firmware/firmware_images.h"
#include "tellansim/card/dsp_firmware.h"
#include "tellansim/card/intel_hex.h"

namespace tellan::sim {
namespace {

// Each shape ties its numbers together: the text ends in two end records, so records is
// dataRecords plus 2 (570 + 2 = 572). A record costs 11 characters besides its data and a word
// costs 4, so type 1 gives 572 * 11 + 9047 * 4 + 3 for the trailer = 42483. Change one number and
// the others must follow.
struct ImageShape {
  int boardType;
  std::size_t records;
  std::size_t dataRecords;
  std::size_t words;
  std::uint32_t lastAddress;
  std::size_t textLength;
};

class FirmwareImageShape : public ::testing::TestWithParam<ImageShape> {};

TEST_P(FirmwareImageShape, MatchesItsTableAndFitsTheLoaderBuffer) {
  const ImageShape& shape = GetParam();
  const std::string_view text = FirmwareImageText(shape.boardType);
  EXPECT_EQ(text.size(), shape.textLength);
  EXPECT_LT(text.size(), 50000u);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string_view::npos);
  // An assertion rather than an expectation, as the parse below relies on this ending: two end
  // records, then the trailer.
  ASSERT_TRUE(text.ends_with(":00000001FF:00000001FF***"));

  const auto image = ParseIntelHex(text);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->records, shape.records);
  EXPECT_EQ(image->dataRecords, shape.dataRecords);
  EXPECT_EQ(image->words.size(), shape.words);
  EXPECT_EQ(image->badChecksums, 0u);
  EXPECT_EQ(image->trailer, "***");
  // The words are searched by address, so the check does not depend on their order. Addresses may
  // have gaps: 9047 words cannot fill 0 to 0x3603, which is 13828 addresses.
  const auto [lo, hi] = std::minmax_element(image->words.begin(), image->words.end(),
                                            [](auto& a, auto& b) { return a.address < b.address; });
  EXPECT_EQ(lo->address, 0u);
  EXPECT_EQ(hi->address, shape.lastAddress);
}

INSTANTIATE_TEST_SUITE_P(BothBoardTypes, FirmwareImageShape,
                         ::testing::Values(ImageShape{1, 572, 570, 9047, 0x3603, 42483},
                                           ImageShape{2, 548, 546, 8679, 0x61E0, 40747}));

TEST(FirmwareImages, CarryDistinctVersionsAndNoImageForOtherTypes) {
  const DspImage* box = DspImageForType(1);
  const DspImage* line = DspImageForType(2);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(line, nullptr);
  EXPECT_NE(box->firmwareVersion, 0);
  EXPECT_NE(box->driverVersion, 0);
  EXPECT_NE(box->firmwareVersion, line->firmwareVersion);
  EXPECT_EQ(box->words[0].value, kImageMagic0);
  EXPECT_TRUE(FirmwareImageText(0).empty());
  EXPECT_TRUE(FirmwareImageText(3).empty());
  EXPECT_EQ(DspImageForType(0), nullptr);
}

// The checksum brings the byte sum to zero modulo 256: 04+00+10+00+12+34+56+78 is 0x128, and 0x28
// + 0xD8 = 0x100.
TEST(IntelHex, DataRecordGivesWordsHighByteFirstAtConsecutiveWordAddresses) {
  // count 4, address 0x0010, data 12 34 56 78; lower-case digits are accepted.
  const auto image = ParseIntelHex(":0400100012345678d8:00000001FF***");
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->words.size(), 2u);
  EXPECT_EQ(image->words[0].address, 0x10u);
  EXPECT_EQ(image->words[0].value, 0x1234);
  EXPECT_EQ(image->words[1].address, 0x11u);
  EXPECT_EQ(image->words[1].value, 0x5678);
  EXPECT_EQ(image->badChecksums, 0u);
  EXPECT_EQ(image->trailer, "***");
}

TEST(IntelHex, CountsABadChecksumWithoutStopping) {
  // Same record with E9 in place of D8; the end record is still read and counted, which makes two.
  const auto image = ParseIntelHex(":0400100012345678E9:00000001FF");
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->badChecksums, 1u);
  EXPECT_EQ(image->records, 2u);
}

// The type 02 record has a correct checksum (0x14 + 0xEC = 0x100), so its type alone must cause
// the refusal.
TEST(IntelHex, RejectsMalformedRecords) {
  for (const char* text : {
           ":0300100012345678E9",  // odd byte count
           ":04001000123456G8E8",  // not a hex digit
           ":040010001234",        // truncated
           ":02001002000000EC",    // record type 02
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseIntelHex(text).has_value());
  }
}

}  // namespace
}  // namespace tellan::sim
