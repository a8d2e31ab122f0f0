// The firmware loader on a simulated board: where the words of a record land, where the text
// ends, verification word by word, the checksum rule, and texts that cannot be loaded.
#include "tellanlib200/startup/firmware_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "firmware/firmware_images.h"
#include "tellanlib200/board/board_discovery.h"
#include "tellanlib200/board/board_models.h"
#include "tellanlib200/board/dsp_control.h"
#include "tellansim/card/intel_hex.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"

namespace tellan {
namespace {

// Runs LoadFirmware against one simulated board and compares what it reports with what the board's
// DSP memory holds. Each test calls Install before it loads anything: that builds the world, a kit
// on it and an open board made ready for a download. The world keeps the memory that the
// assertions read back. The first tests feed short hand-made hex records, while ImageTest takes a
// full image per board type through download, verification, release and a cell that loses its
// word.
constexpr const char* kEnd = ":00000001FF";

class FirmwareLoaderTest : public ::testing::Test {
 protected:
  void Install(std::uint16_t deviceId) {
    world = std::make_shared<sim::SimWorld>(sim::Installation{{sim::BoardModel{deviceId}}, {}});
    kit = std::make_unique<sim::SimDriverKit>(world);
    board = OpenBoard(*kit, kPlxVendor, deviceId, 0, true);
    ASSERT_NE(board, nullptr);
    PrepareDownload(*board);
  }
  // CloseBoard takes the handle over, so the board is closed while the kit and the world behind it
  // still exist.
  void TearDown() override { CloseBoard(std::move(board)); }

  std::shared_ptr<sim::SimWorld> world;
  std::unique_ptr<sim::SimDriverKit> kit;
  std::unique_ptr<BoardHandle> board;
};

TEST_F(FirmwareLoaderTest, ADataRecordsWordsGoToFourTimesTheirWordAddress) {
  Install(sim::kDeviceBox);
  // Four data bytes at word address 0x10 make two words, 0x1234 and 0x5678. The bytes before the
  // checksum add up to 0x128, and 0x28 + 0xD8 = 0x100 leaves a low byte of zero. The second
  // spelling has its checksum in lower case and must load alike.
  for (const std::string record : {":0400100012345678D8", ":0400100012345678d8"}) {
    const FirmwareLoadResult loaded =
        LoadFirmware(FirmwareMode::kDownload, *board, record + kEnd + "***");
    EXPECT_TRUE(loaded.ok);
    // The end-of-file record counts as a record but adds no words.
    EXPECT_EQ(loaded.records, 2u);
    EXPECT_EQ(loaded.words, 2u);
    EXPECT_EQ(loaded.badChecksums, 0u);
    EXPECT_EQ(world->DspWord(0, 0x10), 0x1234);  // byte offset 0x40
    EXPECT_EQ(world->DspWord(0, 0x11), 0x5678);  // byte offset 0x44
    EXPECT_EQ(world->DspWord(0, 0x12), 0);
  }
}

TEST_F(FirmwareLoaderTest, TheEndOfFileRecordEndsTheLoad) {
  Install(sim::kDeviceBox);
  // Nothing after the end-of-file record is read, not even a record.
  const std::string text = std::string(":02002000123498") + kEnd + ":02003000FFFFD0***";
  const FirmwareLoadResult loaded = LoadFirmware(FirmwareMode::kDownload, *board, text);
  EXPECT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.records, 2u);
  EXPECT_EQ(world->DspWord(0, 0x20), 0x1234);
  EXPECT_EQ(world->DspWord(0, 0x30), 0);
}

TEST_F(FirmwareLoaderTest, ABadChecksumIsCountedAndTheLoadGoesOn) {
  Install(sim::kDeviceBox);
  // The right checksum is D8, so D9 is off by one; the words must be stored all the same.
  const FirmwareLoadResult loaded =
      LoadFirmware(FirmwareMode::kDownload, *board, std::string(":0400100012345678D9") + kEnd);
  EXPECT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.badChecksums, 1u);
  EXPECT_EQ(world->DspWord(0, 0x11), 0x5678);
}

TEST_F(FirmwareLoaderTest, TextsThatCannotBeLoadedFail) {
  Install(sim::kDeviceBox);
  struct Row {
    const char* name;
    std::string text;
  };
  // The cut record announces four data bytes but carries three and no checksum. The last row
  // starts with a valid end-of-file record, so its length, the capacity plus 11 characters, is
  // what must make it fail.
  const Row rows[] = {
      {"empty", ""},
      {"no end-of-file record", ":0400100012345678D8***"},
      {"a non-hex digit", std::string(":04001000123G5678D8") + kEnd},
      {"cut short inside a record", ":04001000123456"},
      {"longer than the loader's buffer",
       std::string(kEnd) + std::string(kFirmwareTextCapacity, '*')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(LoadFirmware(FirmwareMode::kDownload, *board, row.text).ok);
    EXPECT_FALSE(LoadFirmware(FirmwareMode::kVerify, *board, row.text).ok);
  }
}

class ImageTest : public FirmwareLoaderTest, public ::testing::WithParamInterface<int> {};

TEST_P(ImageTest, OurImageDownloadsVerifiesAndRunsAndOneBadCellFailsTheVerification) {
  const int type = GetParam();
  Install(type == 1 ? sim::kDeviceBox : sim::kDeviceSingleLine);
  const std::string_view image = FirmwareImageText(type);
  const std::size_t words = type == 1 ? 9047 : 8679;
  const FirmwareLoadResult downloaded = LoadFirmware(FirmwareMode::kDownload, *board, image);
  ASSERT_TRUE(downloaded.ok);
  EXPECT_EQ(downloaded.words, words);
  EXPECT_EQ(downloaded.badChecksums, 0u);
  const FirmwareLoadResult verified = LoadFirmware(FirmwareMode::kVerify, *board, image);
  EXPECT_TRUE(verified.ok);
  EXPECT_EQ(verified.words, words);
  ReleaseDsp(*board);
  EXPECT_TRUE(world->Board(0).dspRunning);
  // The DSP was set running just above, so it is held again before its memory is rewritten.
  HoldDsp(*board);

  // A cell that does not keep its word: the verification stops at it, the 101st word.
  const auto parsed = sim::ParseIntelHex(image);
  ASSERT_TRUE(parsed.has_value());
  world->SetBadWord(0, parsed->words[100].address);
  ASSERT_TRUE(LoadFirmware(FirmwareMode::kDownload, *board, image).ok);
  const FirmwareLoadResult failed = LoadFirmware(FirmwareMode::kVerify, *board, image);
  EXPECT_FALSE(failed.ok);
  // The count covers the words that matched before the bad one, indexes 0 to 99.
  EXPECT_EQ(failed.words, 100u);
  world->SetBadWord(0, std::nullopt);
  // The image is loaded again because the cell was last written while it was faulty.
  ASSERT_TRUE(LoadFirmware(FirmwareMode::kDownload, *board, image).ok);
  EXPECT_TRUE(LoadFirmware(FirmwareMode::kVerify, *board, image).ok);
}

INSTANTIATE_TEST_SUITE_P(BothBoardTypes, ImageTest, ::testing::Values(1, 2));

}  // namespace
}  // namespace tellan
