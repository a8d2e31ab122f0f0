// The board access layer on the simulated kit: discovery per board type, opening and
// registering (the 0x9050's BAR exchange and its undoing, every refusal), register access
// through memory and I/O BARs, the bridge bits of hold, release and quiet, and the interrupt
// with its wait thread. Nothing is left acquired after a board is closed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tellanlib200/board/board_discovery.h"
#include "tellanlib200/board/board_interrupt.h"
#include "tellanlib200/board/board_models.h"
#include "tellanlib200/board/dsp_control.h"
#include "tellanlib200/board/library_kit.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"

namespace tellan {
namespace {

using sim::BoardModel;
using sim::KitFaults;

// Gives each test its own simulated machine. Tests act on it through the board layer and check the
// effect in world, whose Usage() must equal a default ResourceUsage once everything is closed.
class BoardTest : public ::testing::Test {
 protected:
  // Calling it again replaces both the world and the kit. The tests that install in a loop have no
  // board open at that point.
  void Install(std::vector<BoardModel> boards, KitFaults faults = {}) {
    world = std::make_shared<sim::SimWorld>(sim::Installation{std::move(boards), faults});
    kit = std::make_unique<sim::SimDriverKit>(world);
  }
  // The index counts only cards with this device id, while world->Board(n) counts all installed
  // cards. With a 0x9080 and a 0x9050 installed, index 0 of the 0x9050 is world board 1.
  std::unique_ptr<BoardHandle> Open(std::uint32_t deviceId, int index = 0) {
    return OpenBoard(*kit, kPlxVendor, deviceId, index, /*useInterrupt=*/true);
  }

  // Declared before kit, so that the kit is destroyed first.
  std::shared_ptr<sim::SimWorld> world;
  std::unique_ptr<sim::SimDriverKit> kit;
};

// Checks what each board type finds in a given installation, and that scanning leaves no resource
// in use even when the kit cannot be used.
TEST_F(BoardTest, DiscoveryFollowsTheBoardType) {
  struct Row {
    const char* name;
    std::vector<BoardModel> boards;
    KitFaults faults;
    int type;
    std::int32_t deviceId;
    int channels;
    int count;
  };
  const std::vector<BoardModel> twelveBoxes(12, BoardModel{sim::kDeviceBox});
  // A device id of -1 means no card was found. The channel count follows the type and not the
  // result: type 1 still reports 4 and type 2 still reports 1 with no cards, while types 0 and 5
  // report 0. Type 2 looks for the 0x9050 first and turns to the 0x9052 only when there is none,
  // so a machine with one of each counts 1.
  const Row rows[] = {
      {"box boards among others", {{0x9080}, {0x9050}, {0x9080}}, {}, 1, 0x9080, 4, 2},
      {"0x9050 first", {{0x9052}, {0x9050}}, {}, 2, 0x9050, 1, 1},
      {"only 0x9052: second scan", {{0x9080}, {0x9052}, {0x9052}}, {}, 2, 0x9052, 1, 2},
      {"single-line type, box boards only", {{0x9080}}, {}, 2, -1, 1, 0},
      {"first ten of twelve", twelveBoxes, {}, 1, 0x9080, 4, 10},
      {"ISA type", {{0x9080}}, {}, 0, -1, 0, 0},
      {"unknown type", {{0x9080}}, {}, 5, -1, 0, 0},
      {"kit too old", {{0x9080}}, KitFaults{.version = 800}, 1, -1, 4, 0},
      {"no kit device", {{0x9080}}, KitFaults{.deviceMissing = true}, 1, -1, 4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Install(row.boards, row.faults);
    const DiscoveredBoards found = DiscoverBoards(*kit, row.type);
    EXPECT_EQ(found.deviceId, row.deviceId);
    EXPECT_EQ(found.channelsPerCard, row.channels);
    EXPECT_EQ(found.cardCount, row.count);
    EXPECT_EQ(world->Usage(), sim::ResourceUsage{}) << "counting keeps no handle";
  }
}

// Two equal cards are installed and the second is opened, so the slot and the registered flags
// show that the index picked the right one.
TEST_F(BoardTest, OpenBoardRegistersAndDescribesTheCardAndCloseReleasesIt) {
  Install({{0x9080}, {0x9080}});
  auto board = Open(kDeviceBoxPci, 1);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->slot, world->Board(1).slot);
  EXPECT_TRUE(board->Registered());
  EXPECT_NE(board->interruptHandle, 0u);
  EXPECT_EQ(board->boardType, kBoxPciType);
  // Memory and I/O BARs are told apart here because register access depends on it: BAR 1 is the
  // I/O one, and BAR 3 is absent on this card.
  EXPECT_TRUE(board->bars[0].active && board->bars[0].memory);
  EXPECT_TRUE(board->bars[1].active && !board->bars[1].memory);
  EXPECT_TRUE(board->bars[2].active && board->bars[2].memory);
  EXPECT_FALSE(board->bars[3].active);
  EXPECT_TRUE(world->Board(1).registered);
  EXPECT_FALSE(world->Board(0).registered);
  EXPECT_EQ(world->Usage().kitHandles, 1u) << "the board's own kit handle";
  EXPECT_EQ(world->Usage().registrations, 1u);

  // CloseBoard takes over the handle, so board is empty afterwards and must not be used again.
  CloseBoard(std::move(board));
  EXPECT_EQ(world->Usage(), sim::ResourceUsage{});
}

TEST_F(BoardTest, The9050ExchangesBar0WithBar3AndCloseBringsItBack) {
  // Two 0x9050 cards that differ only in bit 7 of the BAR 3 address, which decides whether the
  // address has to be moved before the exchange. The lambda is there to set that field inside the
  // initialiser list.
  Install({BoardModel{0x9050}, [] {
             BoardModel model{0x9050};
             model.bar3AddressBit7 = true;
             return model;
           }()});
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    // A copy taken before opening, since the exchange changes the addresses that the later checks
    // need.
    const sim::BoardState before = world->Board(static_cast<std::size_t>(index));
    auto board = Open(kDeviceSingleLinePci, index);
    ASSERT_NE(board, nullptr);
    const sim::BoardState after = world->Board(static_cast<std::size_t>(index));
    // With bit 7 set, adding 128 carries into bit 8 and clears bit 7: an address ending in 0x80
    // becomes one ending in 0x100. Without it the address is used as it is.
    const std::uint64_t moved =
        (before.bar3Address & 0x80) ? before.bar3Address + 128 : before.bar3Address;
    EXPECT_EQ(after.bar0Address, moved);
    EXPECT_EQ(after.bar0Address & 0x80, 0u);
    EXPECT_EQ(after.bar3Address, before.bar0Address);
    // The bridge answers at its new place.
    Write32(*board, kBarBridge, plx9050::kControl, 0x1234);
    EXPECT_EQ(world->BridgeRegister(static_cast<std::size_t>(index), plx9050::kControl), 0x1234u);
    CloseBoard(std::move(board));
    // Undoing the exchange matters for the next opening, which starts from the addresses it finds.
    EXPECT_EQ(world->Board(static_cast<std::size_t>(index)).bar0Address, before.bar0Address);
  }
  EXPECT_EQ(world->Usage(), sim::ResourceUsage{});
}

TEST_F(BoardTest, The9052KeepsItsAddresses) {
  Install({{0x9052}});
  const std::uint64_t bar0 = world->Board(0).bar0Address;
  auto board = Open(kDeviceSingleLinePci52);
  ASSERT_NE(board, nullptr);
  // Opened through the same call as the 0x9050, but without the BAR exchange.
  EXPECT_EQ(world->Board(0).bar0Address, bar0);
  CloseBoard(std::move(board));
  EXPECT_EQ(world->Board(0).bar0Address, bar0);
}

// In each case opening must return null and also give back whatever it had acquired before it
// failed.
TEST_F(BoardTest, CardsThatAreNotOursOrCannotBeRegisteredAreRefusedCleanly) {
  struct Row {
    const char* name;
    BoardModel model;
    int index;
  };
  BoardModel noInterrupt{0x9080};
  noInterrupt.noInterruptItem = true;
  BoardModel refused{0x9080};
  refused.refuseRegistration = true;
  // The first two rows fail because of the card itself. In the third the card is good, but index 1
  // asks for a second one where only one is installed.
  const Row rows[] = {
      {"no interrupt resource", noInterrupt, 0},
      {"registration refused", refused, 0},
      {"index beyond the cards found", BoardModel{0x9080}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Install({row.model});
    EXPECT_EQ(Open(kDeviceBoxPci, row.index), nullptr);
    EXPECT_EQ(world->Usage(), sim::ResourceUsage{});
  }
  // The card is good here as well. The kit version alone makes opening fail.
  Install({{0x9080}}, KitFaults{.version = 800});
  EXPECT_EQ(Open(kDeviceBoxPci), nullptr);
  EXPECT_EQ(world->Usage(), sim::ResourceUsage{});
}

TEST_F(BoardTest, RegistersAreReachedThroughMemoryAndIoBarsAtEveryWidth) {
  Install({{0x9080}});
  auto board = Open(kDeviceBoxPci);
  ASSERT_NE(board, nullptr);
  // BAR 1 is the bridge's I/O alias: a port write shows through the memory BAR and back.
  Write32(*board, 1, 0x40, 0xA1B2C3D4);
  EXPECT_EQ(Read32(*board, kBarBridge, 0x40), 0xA1B2C3D4u);
  // The lowest offset holds the lowest byte, so a 16-bit write at 0x42 replaces the upper half of
  // the word at 0x40: 0xA1B2C3D4 becomes 0x5566C3D4. The byte write at 0x40 then turns 0xD4 into
  // 0x77, and the lower half reads 0xC377.
  Write16(*board, kBarBridge, 0x42, 0x5566);
  EXPECT_EQ(Read32(*board, 1, 0x40), 0x5566C3D4u);
  Write8(*board, 1, 0x40, 0x77);
  EXPECT_EQ(Read8(*board, kBarBridge, 0x40), 0x77);
  EXPECT_EQ(Read16(*board, 1, 0x40), 0xC377);
  // The DSP window: word a at byte 4 a.
  Write16(*board, kBarDspWindow, 4 * 0x123, 0xBEEF);
  // Word 0x123 lies at byte 0x48C of the window, and the simulated DSP is asked by word address to
  // confirm the factor of four.
  EXPECT_EQ(world->DspWord(0, 0x123), 0xBEEF);
  // A BAR the card does not have reads as nothing and takes no write.
  EXPECT_EQ(Read32(*board, 4, 0), 0xFFFFFFFFu);
  // Absent BARs read as all ones in the width of the access. Numbers outside the PCI range of 0 to
  // 5 are treated the same way.
  EXPECT_EQ(Read16(*board, 7, 0), 0xFFFF);
  EXPECT_EQ(Read8(*board, -1, 0), 0xFF);
  Write32(*board, 4, 0, 1);
  CloseBoard(std::move(board));
}

// Registers are first filled with a known pattern, so that a changed neighbour bit shows up in the
// comparison.
TEST_F(BoardTest, HoldReleaseAndQuietChangeOnlyTheirBits) {
  Install({{0x9080}, {0x9050}});
  auto box = Open(kDeviceBoxPci);
  auto line = Open(kDeviceSingleLinePci);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(line, nullptr);

  Write32(*box, kBarBridge, plx9080::kInterruptControl, 0xFFFFFFFF);
  QuietBoardInterrupt(*box);
  // Quieting a 0x9080 clears bits 8 and 11, the mask 0x900, and leaves the rest set.
  EXPECT_EQ(world->BridgeRegister(0, 0x68), 0xFFFFF6FFu);
  // The zeros in the upper half show that holding sets bit 16 and nothing else. Releasing brings
  // the old value back.
  Write32(*box, kBarBridge, 0x6C, 0x0000FFFF);
  HoldDsp(*box);
  EXPECT_EQ(world->BridgeRegister(0, 0x6C), 0x0001FFFFu);
  EXPECT_TRUE(world->Board(0).dspHeld);
  ReleaseDsp(*box);
  EXPECT_EQ(world->BridgeRegister(0, 0x6C), 0x0000FFFFu);
  EXPECT_FALSE(world->Board(0).dspHeld);
  MaskLocalInterrupt(*box);
  EXPECT_EQ(world->BridgeRegister(0, 0x68), 0xFFFFF6FFu) << "a box board has no such bit";

  Write32(*line, kBarBridge, plx9050::kInterruptControl, 0xFFFFFFFF);
  QuietBoardInterrupt(*line);
  // On the 0x9050, quieting clears bits 0, 2 and 3, so the low byte goes from 0xFF to 0xF2.
  EXPECT_EQ(world->BridgeRegister(1, 0x4C), 0xFFFFFFF2u);
  // The register is filled again, because the mask below clears only bit 0 and the previous step
  // had already cleared it.
  Write32(*line, kBarBridge, plx9050::kInterruptControl, 0xFFFFFFFF);
  MaskLocalInterrupt(*line);
  EXPECT_EQ(world->BridgeRegister(1, 0x4C), 0xFFFFFFFEu);
  Write32(*line, kBarBridge, plx9050::kControl, 0xFFFFFFFF);
  HoldDsp(*line);
  // The polarity is the reverse of the 0x9080: the DSP is held while bit 2 is 0 and runs when it
  // is 1.
  EXPECT_EQ(world->BridgeRegister(1, 0x50), 0xFFFFFFFBu);
  EXPECT_TRUE(world->Board(1).dspHeld);
  ReleaseDsp(*line);
  EXPECT_EQ(world->BridgeRegister(1, 0x50), 0xFFFFFFFFu);
  EXPECT_FALSE(world->Board(1).dspHeld);
  CloseBoard(std::move(box));
  CloseBoard(std::move(line));
}

TEST_F(BoardTest, InterruptIsEnabledWithThePlugInCallAndLeavesNothingWhenDisabled) {
  Install({{0x9080}, {0x9050}});
  LibraryKit library;
  // The order matters: the plug-in is opened on the library's kit handle, and enabling a board
  // interrupt needs the plug-in's handle. The test closes in reverse, boards first and the library
  // kit last.
  ASSERT_TRUE(OpenLibraryKit(*kit, library));
  ASSERT_TRUE(OpenKernelPlugIn(library));
  auto box = Open(kDeviceBoxPci);
  auto line = Open(kDeviceSingleLinePci);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(line, nullptr);

  ASSERT_TRUE(EnableBoardInterrupt(*box, 7, library));
  ASSERT_TRUE(EnableBoardInterrupt(*line, 8, library));
  EXPECT_TRUE(EnableBoardInterrupt(*box, 7, library)) << "already enabled: nothing more";
  EXPECT_EQ(box->interrupt.options, kInterruptLevelSensitive);
  EXPECT_EQ(box->interrupt.plugInCall.pluginHandle, library.plugin.handle);
  EXPECT_EQ(box->interrupt.plugInCall.message, kPlugInInterrupt);
  // The number given to EnableBoardInterrupt travels as the data of the plug-in call.
  EXPECT_EQ(box->interrupt.plugInCall.data, 7u);
  // Still one interrupt for each board, so the repeated call on box added none.
  EXPECT_EQ(world->Usage().enabledInterrupts, 2u);
  // These are the bits 8 and 11 that quieting clears. The 0x9050 uses bits 0 and 6.
  EXPECT_EQ(world->BridgeRegister(0, 0x68) & 0x900u, 0x900u);
  EXPECT_EQ(world->BridgeRegister(1, 0x4C) & 0x41u, 0x41u);
  EXPECT_TRUE(world->Board(0).kitInterruptEnabled);
  EXPECT_TRUE(BoardInterruptEnabled(*box));

  DisableBoardInterrupt(*box);
  DisableBoardInterrupt(*line);
  DisableBoardInterrupt(*line);  // a second time: nothing
  EXPECT_FALSE(BoardInterruptEnabled(*box));
  EXPECT_EQ(world->Usage().enabledInterrupts, 0u);
  // The three left are one handle for each open board and one for the library.
  EXPECT_EQ(world->Usage().kitHandles, 3u) << "the wait threads' handles are closed";

  // A kit that refuses the interrupt (an unknown plug-in) gets no thread and no bridge change.
  LibraryKit wrong = library;
  wrong.plugin.handle = 0xDEAD;
  // Starting from 0, any enable bit set by the refused attempt would be visible.
  Write32(*box, kBarBridge, plx9080::kInterruptControl, 0);
  EXPECT_FALSE(EnableBoardInterrupt(*box, 0, wrong));
  EXPECT_FALSE(BoardInterruptEnabled(*box));
  EXPECT_EQ(world->BridgeRegister(0, 0x68), 0u);

  CloseBoard(std::move(box));
  CloseBoard(std::move(line));
  CloseKernelPlugIn(library);
  CloseLibraryKit(library);
  EXPECT_EQ(world->Usage(), sim::ResourceUsage{});
}

TEST_F(BoardTest, ClosingABoardWithItsInterruptEnabledEndsTheWaitFirst) {
  Install({{0x9080}});
  LibraryKit library;
  ASSERT_TRUE(OpenLibraryKit(*kit, library));
  ASSERT_TRUE(OpenKernelPlugIn(library));
  auto box = Open(kDeviceBoxPci);
  ASSERT_TRUE(EnableBoardInterrupt(*box, 0, library));
  // There is no DisableBoardInterrupt before this on purpose: closing alone has to release the
  // interrupt and the handle of its wait thread.
  CloseBoard(std::move(box));
  CloseKernelPlugIn(library);
  CloseLibraryKit(library);
  EXPECT_EQ(world->Usage(), sim::ResourceUsage{});
}

TEST(LibraryKitTest, DmaRecordHasRoomFor256PagesAndTwelveBytesPerPageBeyond) {
  EXPECT_EQ(DmaRecordLength(1), kDmaRecordFixedBytes + 256 * 12);
  EXPECT_EQ(DmaRecordLength(256), DmaRecordLength(1));
  // 300 pages are 44 more than the 256 already allowed for, which adds 44 * 12 = 528 bytes.
  EXPECT_EQ(DmaRecordLength(300), DmaRecordLength(1) + 44 * 12);
}

TEST(LibraryKitTest, BufferAndPlugInAreReleasedOnlyWhenHeld) {
  auto world = std::make_shared<sim::SimWorld>(sim::Installation{{{0x9080}}, {}});
  sim::SimDriverKit kit(world);
  LibraryKit library;
  UnlockDmaBuffer(library);  // nothing held: nothing to do
  CloseKernelPlugIn(library);
  CloseLibraryKit(library);
  ASSERT_TRUE(OpenLibraryKit(kit, library));
  LockDmaBuffer(library, 418196);
  EXPECT_NE(library.dma.handle, 0u);
  EXPECT_EQ(library.dma.byteCount, 418196u);
  ASSERT_NE(library.dma.userAddress, nullptr);
  ASSERT_TRUE(OpenKernelPlugIn(library));
  // The buffer must be locked by now, since its kernel address is what the block message hands to
  // the plug-in.
  EXPECT_EQ(CallKernelPlugIn(library, kPlugInBlock, library.dma.kernelAddress), 0u);
  // The whole list is compared, so a message sent by opening the plug-in would also fail this.
  EXPECT_EQ(world->PlugIn()->messages, std::vector<std::uint32_t>{kPlugInBlock});
  EXPECT_TRUE(world->PlugIn()->hasBlock);
  UnlockDmaBuffer(library);
  CloseKernelPlugIn(library);
  EXPECT_EQ(CallKernelPlugIn(library, kPlugInScratch1, 0), 0u) << "no plug-in: the zeroed result";
  CloseLibraryKit(library);
  EXPECT_EQ(world->Usage(), sim::ResourceUsage{});
}

}  // namespace
}  // namespace tellan
