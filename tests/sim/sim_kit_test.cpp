// The simulated kit driven as the library drives it: scan, registration, the 0x9050's BAR
// exchange, the bridge's hold bits, firmware download and verify, interrupts, the DMA buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "firmware/firmware_images.h"
#include "library_steps.h"
#include "tellanlib200/platform/event.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"

namespace tellan::sim {
namespace {

using namespace std::chrono_literals;
using test::OpenBoard;
using test::OpenedBoard;

// Requested from DMALock by the interrupt and fault tests, and expected back as the size of the
// block the card link shows.
constexpr std::uint32_t kBlockBytes = 418196;

// Gives each test both sides of the simulation: the kit is driven as the library would drive it,
// while the world shows what happened on the cards. Install has to come first, since it creates
// both.
class SimKitTest : public ::testing::Test {
 protected:
  void Install(std::vector<BoardModel> boards, KitFaults faults = {}) {
    // The kit and the test share one world, so faults and interrupts set on the world take effect
    // in a kit already in use.
    world_ = std::make_shared<SimWorld>(Installation{std::move(boards), faults});
    kit_ = std::make_unique<SimDriverKit>(world_);
  }
  std::optional<OpenedBoard> Open(std::uint32_t deviceId, std::size_t index = 0) {
    return OpenBoard(*kit_, deviceId, index);
  }
  // Hold, quiet, download and verify, as start-up does before releasing.
  bool Prepare(const OpenedBoard& b, int imageType) {
    test::Hold(*kit_, b);
    const std::string_view image = FirmwareImageText(imageType);
    // Verifies in a second full pass, so a word spoilt by a later write is caught too. If the
    // download fails, the verify pass is skipped.
    return test::LoadFirmware(*kit_, b, image, false) && test::LoadFirmware(*kit_, b, image, true);
  }

  std::shared_ptr<SimWorld> world_;
  std::unique_ptr<SimDriverKit> kit_;
};

TEST_F(SimKitTest, ScanFindsEachModelInBusOrder) {
  Install({{kDeviceSingleLine}, {kDeviceBox}, {kDeviceSingleLine52}, {kDeviceBox}});
  const KitHandle h = test::OpenKit(*kit_);
  ASSERT_NE(h, kInvalidKitHandle);
  PciScanRecord scan{kPlxVendorId, kDeviceBox, {}};
  kit_->PciScanCards(h, scan);
  ASSERT_EQ(scan.cards.size(), 2u);
  // The scan lists only the matching cards, so its positions 0 and 1 are bus positions 1 and 3.
  EXPECT_EQ(scan.cards[0], world_->Board(1).slot);
  EXPECT_EQ(scan.cards[1], world_->Board(3).slot);
  for (std::uint32_t id : {kDeviceSingleLine, kDeviceSingleLine52}) {
    scan = {kPlxVendorId, id, {}};
    kit_->PciScanCards(h, scan);
    EXPECT_EQ(scan.cards.size(), 1u);
  }
  // The device id matches here, so the foreign vendor id alone must empty the list.
  scan = {0x1234, kDeviceBox, {}};
  kit_->PciScanCards(h, scan);
  EXPECT_TRUE(scan.cards.empty());
  kit_->CloseDevice(h);
}

TEST_F(SimKitTest, CardInfoDescribesRegistersWindowAndInterrupt) {
  Install({{kDeviceBox}, {kDeviceSingleLine}});
  const KitHandle h = test::OpenKit(*kit_);
  for (std::size_t board : {0u, 1u}) {
    SCOPED_TRACE(board);
    PciCardInfoRecord info{world_->Board(board).slot, {}};
    ASSERT_EQ(kit_->PciGetCardInfo(h, info), KitStatus::kOk);
    // Starts with every BAR as kNone, so a BAR without an item keeps that value; the box board's
    // BAR 3 is checked this way.
    std::array<ResourceKind, 6> kinds{};
    std::array<std::uint64_t, 6> lengths{};
    int interrupts = 0;
    for (std::uint32_t i = 0; i < info.card.itemCount; ++i) {
      const ResourceItem& item = info.card.items[i];
      if (item.kind == ResourceKind::kInterrupt) {
        ++interrupts;
        continue;
      }
      kinds[item.bar] = item.kind;
      lengths[item.bar] = item.length;
    }
    EXPECT_EQ(interrupts, 1);
    EXPECT_EQ(kinds[0], ResourceKind::kMemory);
    EXPECT_EQ(kinds[1], ResourceKind::kIo);
    EXPECT_EQ(kinds[2], ResourceKind::kMemory);
    // At four bytes per word the window covers 0x8000 word addresses, enough for the highest image
    // address, 0x61E0.
    EXPECT_EQ(lengths[2], 0x20000u);
    EXPECT_EQ(kinds[3], board == 0 ? ResourceKind::kNone : ResourceKind::kMemory);
  }
  kit_->CloseDevice(h);
}

TEST_F(SimKitTest, RegistrationMapsTheCardOnceAndClosingReleasesIt) {
  Install({{kDeviceBox}});
  auto board = Open(kDeviceBox);
  ASSERT_TRUE(board.has_value());
  const ResourceItem& window = board->Item(2);
  EXPECT_NE(window.kernelAddress, 0u);
  // Different addresses let the simulation notice a caller that uses the physical address where
  // the mapped one is needed.
  EXPECT_NE(window.userAddress, window.physicalAddress);
  EXPECT_NE(board->interruptHandle, 0u);
  EXPECT_TRUE(world_->Board(0).registered);

  // A second registration of the same card is refused; the library's open then fails cleanly.
  EXPECT_FALSE(Open(kDeviceBox).has_value());
  // The refused open cleaned up after itself without touching the first registration.
  EXPECT_EQ(world_->Usage().registrations, 1u);

  test::CloseBoard(*kit_, *board);
  // A default ResourceUsage has nothing in use, so this one comparison covers every kind of
  // resource the world counts.
  EXPECT_EQ(world_->Usage(), ResourceUsage{});
  auto again = Open(kDeviceBox);
  ASSERT_TRUE(again.has_value());
  // Closing the kit handle alone releases its registration too.
  kit_->CloseDevice(again->kit);
  EXPECT_EQ(world_->Usage(), ResourceUsage{});
}

TEST_F(SimKitTest, TransfersReachOnlyRegisteredItems) {
  Install({{kDeviceBox}});
  auto board = Open(kDeviceBox);
  ASSERT_TRUE(board.has_value());
  // The physical address belongs to a registered item but is not one a transfer can use. A refused
  // 16-bit read yields all ones, 0xFFFF.
  TransferRecord t{board->Item(2).physicalAddress, TransferCommand::kReadMemory16, 0};
  EXPECT_EQ(kit_->Transfer(board->kit, t), KitStatus::kNotFound);
  EXPECT_EQ(t.value, 0xFFFFu);
  // The last valid offset is 0x1FFFF, so this is the first address beyond the mapping.
  t = {board->Item(2).userAddress + 0x20000, TransferCommand::kReadMemory16, 0};  // past the window
  EXPECT_EQ(kit_->Transfer(board->kit, t), KitStatus::kNotFound);
  test::CloseBoard(*kit_, *board);
}

TEST_F(SimKitTest, DspWindowHoldsOneWordPerFourBytes) {
  Install({{kDeviceBox}});
  auto board = Open(kDeviceBox);
  ASSERT_TRUE(board.has_value());
  test::Write(*kit_, *board, 2, 0x40, 16, 0x1234);  // word address 0x10
  test::Write(*kit_, *board, 2, 0x44, 16, 0x5678);  // word address 0x11
  // The lane for word 0x10 spans bytes 0x40 to 0x43. A write to its upper half is dropped: it
  // reads back as 0 and changes neither this word nor the next one at 0x44.
  test::Write(*kit_, *board, 2, 0x42, 16, 0xFFFF);  // the unused upper half of the lane
  EXPECT_EQ(test::Read(*kit_, *board, 2, 0x40, 16), 0x1234u);
  EXPECT_EQ(test::Read(*kit_, *board, 2, 0x42, 16), 0u);
  EXPECT_EQ(world_->DspWord(0, 0x10), 0x1234);
  EXPECT_EQ(world_->DspWord(0, 0x11), 0x5678);
  test::CloseBoard(*kit_, *board);
}

TEST_F(SimKitTest, BridgeUserOutputHoldsAndReleasesTheDsp) {
  Install({{kDeviceBox}, {kDeviceSingleLine52}});
  // Carries the bus position beside the device id, because the world counts all boards while Open
  // counts only those of one model.
  for (auto [device, index] : {std::pair{kDeviceBox, 0u}, std::pair{kDeviceSingleLine52, 1u}}) {
    SCOPED_TRACE(device);
    auto board = Open(device);
    ASSERT_TRUE(board.has_value());
    // The DSP is held before any step has touched the bridge, so the release below makes a real
    // change.
    EXPECT_TRUE(world_->Board(index).dspHeld) << "held from power-on";
    test::Release(*kit_, *board);
    EXPECT_FALSE(world_->Board(index).dspHeld);
    test::Hold(*kit_, *board);
    EXPECT_TRUE(world_->Board(index).dspHeld);
    // BAR 1 reaches the same registers through I/O space.
    EXPECT_EQ(test::Read(*kit_, *board, 1, device == kDeviceBox ? 0x6C : 0x50, 32),
              test::Read(*kit_, *board, 0, device == kDeviceBox ? 0x6C : 0x50, 32));
    test::CloseBoard(*kit_, *board);
  }
}

// Pairs a model with an image that may belong to the other board type, so the same test covers
// both the running and the silent outcome.
struct RunCase {
  std::uint16_t deviceId;
  int imageType;
};

// Takes only the parameter interface, since SimKitTest already brings in the test base class.
class DspRunTest : public SimKitTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(DspRunTest, RunsOnlyWhenReleasedWithTheImageForItsType) {
  const RunCase c = GetParam();
  const int ownType = BoardTypeOfDevice(c.deviceId);
  Install({{c.deviceId}});
  auto board = Open(c.deviceId);
  ASSERT_TRUE(board.has_value());

  // Released with empty memory: silent.
  test::Release(*kit_, *board);
  EXPECT_FALSE(world_->Board(0).dspRunning);

  // Has to succeed for the wrong image as well: the memory stores and verifies any words, and the
  // mismatch shows only on release.
  ASSERT_TRUE(Prepare(*board, c.imageType));
  test::Release(*kit_, *board);
  EXPECT_EQ(world_->Board(0).dspRunning, c.imageType == ownType);
  // Counts starts rather than releases; the earlier release with empty memory added none.
  EXPECT_EQ(world_->Link(0).starts, c.imageType == ownType ? 1u : 0u);
  if (c.imageType != ownType) {
    test::CloseBoard(*kit_, *board);
    return;
  }
  // Holding stops the DSP but keeps its memory, so the next release starts it again without a new
  // download.
  test::Hold(*kit_, *board);
  EXPECT_FALSE(world_->Board(0).dspRunning);
  test::Release(*kit_, *board);
  EXPECT_EQ(world_->Link(0).starts, 2u) << "a restart is a new start";

  // One changed word: the verification fails and the DSP stays silent.
  test::Hold(*kit_, *board);
  const std::uint32_t offset = 4 * 0x0100;
  // Flips the lowest bit of word 0x0100, at byte offset 0x400. One bit is enough both to fail the
  // verification and to keep the DSP from starting, so the count of starts stays at 2.
  test::Write(*kit_, *board, 2, offset, 16, test::Read(*kit_, *board, 2, offset, 16) ^ 1);
  EXPECT_FALSE(test::LoadFirmware(*kit_, *board, FirmwareImageText(ownType), true));
  test::Release(*kit_, *board);
  EXPECT_FALSE(world_->Board(0).dspRunning);
  EXPECT_EQ(world_->Link(0).starts, 2u);
  test::CloseBoard(*kit_, *board);
}

// Three pairs match and two do not. The name generator replaces numeric suffixes with names such
// as Device9080Image1; test names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Models, DspRunTest,
                         ::testing::Values(RunCase{kDeviceBox, 1}, RunCase{kDeviceSingleLine, 2},
                                           RunCase{kDeviceSingleLine52, 2}, RunCase{kDeviceBox, 2},
                                           RunCase{kDeviceSingleLine, 1}),
                         [](const auto& info) {
                           char name[32];
                           std::snprintf(name, sizeof name, "Device%04XImage%d",
                                         info.param.deviceId, info.param.imageType);
                           return std::string(name);
                         });

TEST_F(SimKitTest, BadMemoryWordFailsTheVerificationAndKeepsTheDspSilent) {
  BoardModel model{kDeviceBox};
  // A word address, not a byte offset. It lies inside the type 1 image, otherwise the verification
  // would not notice it.
  model.badWord = 0x0200;
  // The faulty board comes first, so that Open with its default index picks it rather than the
  // sound one.
  Install({model, {kDeviceBox}});
  auto board = Open(kDeviceBox);
  ASSERT_TRUE(board.has_value());
  EXPECT_FALSE(Prepare(*board, 1));
  test::Release(*kit_, *board);
  EXPECT_FALSE(world_->Board(0).dspRunning);

  // The fault can be switched off (and on) while the world runs.
  world_->SetBadWord(0, std::nullopt);
  // Prepare holds the DSP again before loading, so the release made above needs no undoing first.
  // The full reload is needed because the bad word never took its value.
  EXPECT_TRUE(Prepare(*board, 1));
  test::Release(*kit_, *board);
  EXPECT_TRUE(world_->Board(0).dspRunning);
  test::CloseBoard(*kit_, *board);
}

// The parameter says whether BAR 3 starts at an address with bit 7 set, the case in which the
// exchange adds 128.
class BarExchangeTest : public SimKitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BarExchangeTest, MovesTheRegistersToBar3sAddressAndBackOnClose) {
  BoardModel model{kDeviceSingleLine};
  model.bar3AddressBit7 = GetParam();
  Install({model});
  // Both addresses are read before the open, which changes them.
  const std::uint64_t a = world_->Board(0).bar0Address;
  const std::uint64_t b = world_->Board(0).bar3Address;
  EXPECT_EQ((b & 0x80) != 0, GetParam());

  auto board = Open(kDeviceSingleLine);
  ASSERT_TRUE(board.has_value());
  // With bit 7 set, BAR 0 ends up 128 bytes above BAR 3's old address; otherwise it takes that
  // address as it is.
  const std::uint64_t moved = GetParam() ? b + 128 : b;
  EXPECT_EQ(world_->Board(0).bar0Address, moved);
  // The world reports what the card was told through configuration space, while Item(0) below is
  // the library's own record; both have to agree.
  EXPECT_EQ(world_->Board(0).bar3Address, a);
  EXPECT_EQ(board->Item(0).physicalAddress, moved);
  // The registers answer at their new place.
  test::Release(*kit_, *board);
  EXPECT_FALSE(world_->Board(0).dspHeld);

  test::CloseBoard(*kit_, *board);
  // The close runs the exchange a second time, which puts BAR 0 back at its first address.
  EXPECT_EQ(world_->Board(0).bar0Address, a);
}

INSTANTIATE_TEST_SUITE_P(Bar3Bit7, BarExchangeTest, ::testing::Bool());

TEST_F(SimKitTest, ExchangeWithoutConfigurationWritesMissesTheRegisters) {
  Install({{kDeviceSingleLine}});
  // The item addresses are swapped but the card still answers at the old ones, so the library's
  // BAR 0 now points at the card's BAR 3.
  auto board = OpenBoard(*kit_, kDeviceSingleLine, 0, /*exchangeWritesConfig=*/false);
  ASSERT_TRUE(board.has_value());
  test::Release(*kit_, *board);  // lands in BAR 3's memory, not the bridge
  EXPECT_TRUE(world_->Board(0).dspHeld);
  // Closes the kit handle alone, which also gives up the registration. CloseBoard would run the
  // exchange with configuration writes, and this card never had its addresses changed.
  kit_->CloseDevice(board->kit);
}

TEST_F(SimKitTest, SingleLine9052NeedsNoExchange) {
  Install({{kDeviceSingleLine52}});
  // Only the 0x9050 goes through the exchange; the 0x9052 shares the rest of the open, so its BAR
  // 0 must stay where it was.
  const std::uint64_t a = world_->Board(0).bar0Address;
  auto board = Open(kDeviceSingleLine52);
  ASSERT_TRUE(board.has_value());
  EXPECT_EQ(world_->Board(0).bar0Address, a);
  test::CloseBoard(*kit_, *board);
}

// Start-up's order: board open and firmware, DMA lock, plug-in with messages 1, 0, 13, 2,
// interrupt enable with message 555, bridge enable, release.
class InterruptPathTest : public SimKitTest {
 protected:
  void SetUp() override {
    // The box board is deliberately second, so its bus position 1 differs from its card index 0
    // and a mix-up of the two would show.
    Install({{kDeviceSingleLine}, {kDeviceBox}});
    board_ = *Open(kDeviceBox);
    ASSERT_TRUE(Prepare(board_, 1));
    // A second kit handle beside board_.kit: the DMA buffer, plug-in and interrupt belong to this
    // one, the card registration to the other.
    lib_ = test::OpenKit(*kit_);
    dma_.byteCount = kBlockBytes;
    dma_.options = kDmaKernelBuffer;
    kit_->DMALock(lib_, dma_);
    plugin_.driverName = "KPTLIB";
    kit_->KernelPlugInOpen(lib_, plugin_);
    ASSERT_NE(plugin_.handle, 0u);
    // The order is checked later through the recorded messages. Message 0 passes the DMA block by
    // its kernel address, so the lock must come first; message 13 is the one that passes the
    // event's address.
    for (auto [message, data] :
         {std::pair{1u, 0u}, {0u, dma_.kernelAddress}, {13u, 0u}, {2u, 0u}}) {
      KernelPlugInCallRecord call{plugin_.handle, message, data,
                                  message == 13 ? &cardSignal_ : nullptr, 0};
      kit_->KernelPlugInCall(lib_, call);
    }
    interrupt_.handle = board_.interruptHandle;
    interrupt_.options = kInterruptLevelSensitive;
    // Names the message the plug-in is to run on each interrupt, so its handle must be known
    // before IntEnable.
    interrupt_.plugInCall = {plugin_.handle, 555, 0};
    ASSERT_EQ(kit_->IntEnable(lib_, interrupt_), KitStatus::kOk);
  }

  // Counts interrupts on a thread of its own until the interrupt is disabled. TearDown or the test
  // has to disable it before joining, or the join would never return.
  void StartWaitThread() {
    waiter_ = std::thread([this] {
      // Works on a copy, as each wait writes its results into the record while the test thread
      // still uses interrupt_.
      InterruptRecord record = interrupt_;
      do {
        // Each wait on a kit handle of its own, as the kit requires for blocking requests.
        const KitHandle h = kit_->OpenDevice(kKitDeviceName);
        kit_->IntWait(h, record);
        kit_->CloseDevice(h);
        // One wake can stand for several interrupts: the one that arrived plus those counted as
        // lost since the last wait. With lost at 2, seen_ rises by 3.
        if (record.stopped == kInterruptArrived) seen_ += 1 + record.lost;
      } while (record.stopped != kInterruptStopped);
    });
  }

  void TearDown() override {
    // The thread runs only in tests that started it, and a test that has already joined it skips
    // this step.
    if (waiter_.joinable()) {
      kit_->IntDisable(lib_, interrupt_);
      waiter_.join();
    }
    // Resources are given back roughly in reverse order of SetUp, each through the handle that
    // obtained it. The last check fails if any step left something behind.
    kit_->DMAUnlock(lib_, dma_);
    kit_->KernelPlugInClose(lib_, plugin_);
    test::CloseBoard(*kit_, board_);
    kit_->CloseDevice(lib_);
    EXPECT_EQ(world_->Usage(), ResourceUsage{});
  }

  OpenedBoard board_;
  KitHandle lib_ = 0;
  DmaRecord dma_;
  KernelPlugInRecord plugin_;
  InterruptRecord interrupt_;
  // The plug-in keeps this event's address, so the event has to outlive the plug-in; TearDown
  // closes the plug-in while the fixture still exists.
  Event cardSignal_;
  std::thread waiter_;
  // Atomic because the wait thread adds to it while the test thread polls it.
  std::atomic<std::uint32_t> seen_{0};
};

TEST_F(InterruptPathTest, PlugInReceivesBlockAndSignalAndTheCardLinkShowsThem) {
  const auto state = world_->PlugIn();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->messages, (std::vector<std::uint32_t>{1, 0, 13, 2}));
  EXPECT_TRUE(state->hasBlock);
  EXPECT_EQ(state->cardSignal, &cardSignal_);

  test::EnableInBridge(*kit_, board_);
  test::Release(*kit_, board_);
  const CardLink link = world_->Link(1);  // the box board is second on the bus
  EXPECT_TRUE(link.running);
  // Numbers the cards apart from the bus: this is the first card to start, although its bus
  // position is 1. The single-line board, never started, has -1.
  EXPECT_EQ(link.cardIndex, 0);
  ASSERT_NE(link.block, nullptr);
  // Pointer equality shows that the card side works in the locked buffer itself and not in a copy.
  EXPECT_EQ(link.block->bytes().data(), dma_.userAddress);
  EXPECT_EQ(link.block->bytes().size(), kBlockBytes);
  EXPECT_EQ(world_->Link(0).cardIndex, -1);

  // Once unlocked, the plug-in lets go of the block.
  kit_->DMAUnlock(lib_, dma_);
  EXPECT_EQ(world_->Link(1).block, nullptr);
  // TearDown unlocks the same record again, so a repeated unlock has to leave the usage count
  // right.
  EXPECT_FALSE(world_->PlugIn()->hasBlock);
}

TEST_F(InterruptPathTest, InterruptRunsMessage555WhichSetsCardSignalAndWakesTheWait) {
  StartWaitThread();
  // An interrupt gets through only with the DSP running and the bridge enabled. The three attempts
  // add one condition at a time, and only the last is delivered.
  EXPECT_FALSE(world_->RaiseInterrupt(1)) << "DSP held";
  test::Release(*kit_, board_);
  EXPECT_FALSE(world_->RaiseInterrupt(1)) << "bridge does not pass it yet";
  test::EnableInBridge(*kit_, board_);
  EXPECT_TRUE(world_->RaiseInterrupt(1));
  EXPECT_TRUE(cardSignal_.Wait(5s));
  // Only the delivered attempt ran message 555; the two refused ones left no trace in the count.
  EXPECT_EQ(world_->PlugIn()->interruptWork.at(0), 1u);

  // Interrupts from another thread while this one uses the kit; none is lost to the count.
  std::thread raiser([this] {
    // With the one above, these make the 100 interrupts expected below.
    for (int i = 0; i < 99; ++i) world_->RaiseInterrupt(1);
  });
  // Keeps the kit busy on this thread while the interrupts come in. The writes go to words 0 to
  // 199 of the running DSP.
  for (std::uint32_t w = 0; w < 200; ++w) test::Write(*kit_, board_, 2, 4 * w, 16, w);
  raiser.join();
  // Delivery to the wait thread lags behind the raising, so this polls for up to 500 * 10 ms = 5 s
  // and leaves early once all have been counted.
  for (int i = 0; i < 500 && seen_ < 100; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(seen_.load(), 100u);
  EXPECT_EQ(world_->Board(1).interruptsDelivered, 100u);

  // Disabling ends the pending wait with the stopped flag, so it has to precede the join.
  ASSERT_EQ(kit_->IntDisable(lib_, interrupt_), KitStatus::kOk);
  waiter_.join();  // the wait ended with the stopped flag
  EXPECT_FALSE(world_->RaiseInterrupt(1));
  EXPECT_EQ(world_->Link(1).cardIndex, 0) << "kept while the board is held for a restart";
}

TEST_F(InterruptPathTest, WaitOnADisabledInterruptReturnsStoppedAtOnce) {
  kit_->IntDisable(lib_, interrupt_);
  InterruptRecord record = interrupt_;
  // No other thread could end this wait, so a kit that blocked here would hang the test.
  EXPECT_EQ(kit_->IntWait(lib_, record), KitStatus::kOk);
  EXPECT_EQ(record.stopped, kInterruptStopped);
  EXPECT_EQ(kit_->IntEnable(lib_, interrupt_), KitStatus::kOk);
  // Enabling works again after a disable, but not twice in a row: the second attempt is busy and
  // leaves the first in force.
  EXPECT_EQ(kit_->IntEnable(lib_, interrupt_), KitStatus::kBusy);
}

TEST_F(SimKitTest, DmaBufferIsAlignedZeroedAndNamedByItsKernelAddress) {
  Install({});
  const KitHandle h = test::OpenKit(*kit_);
  DmaRecord dma;
  dma.byteCount = 2090948;
  dma.options = kDmaKernelBuffer;
  ASSERT_EQ(kit_->DMALock(h, dma), KitStatus::kOk);
  EXPECT_NE(dma.handle, 0u);
  EXPECT_EQ(dma.byteCount, 2090948u);
  ASSERT_NE(dma.userAddress, nullptr);
  // The caller places structures in the buffer, so its start must suit 8-byte values.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(dma.userAddress) % 8, 0u);
  // Samples the first and the last byte; the OR is zero only if both are.
  EXPECT_EQ(dma.userAddress[0] | dma.userAddress[dma.byteCount - 1], 0);
  EXPECT_EQ(dma.pageCount, 1u);

  KernelPlugInRecord plugin{0, "KPTLIB", ""};
  kit_->KernelPlugInOpen(h, plugin);
  // The block is recognised only by its exact kernel address. Four bytes further on still lies
  // inside the buffer, yet the message is refused and no block is recorded.
  KernelPlugInCallRecord call{plugin.handle, 0, dma.kernelAddress + 4, nullptr, 0};
  kit_->KernelPlugInCall(h, call);
  EXPECT_EQ(call.result, kMsgNotUnderstood);
  EXPECT_FALSE(world_->PlugIn()->hasBlock);

  DmaRecord user;  // only kit-allocated buffers
  // Leaves out kDmaKernelBuffer, which is what makes the request invalid. The refusal hands out no
  // handle and adds nothing to the lock count checked below.
  user.byteCount = 100;
  EXPECT_EQ(kit_->DMALock(h, user), KitStatus::kInvalidParameter);
  EXPECT_EQ(user.handle, 0u);

  EXPECT_EQ(world_->Usage().dmaLocks, 1u);
  kit_->CloseDevice(h);  // releases the buffer and the plug-in
  EXPECT_EQ(world_->Usage(), ResourceUsage{});
}

TEST_F(SimKitTest, EachFaultSwitchShowsWhereTheLibraryLooks) {
  BoardModel noInterrupt{kDeviceBox};
  noInterrupt.noInterruptItem = true;
  BoardModel refused{kDeviceSingleLine};
  refused.refuseRegistration = true;
  // The two board faults break the open at different points: the missing interrupt item is noticed
  // after registration, which then has to be undone, the refusal at registration itself.
  Install({noInterrupt, refused});

  // A card without an interrupt item, and one the kit will not register: the open fails.
  EXPECT_FALSE(Open(kDeviceBox).has_value());
  EXPECT_FALSE(Open(kDeviceSingleLine).has_value());
  EXPECT_EQ(world_->Usage(), ResourceUsage{});

  struct Case {
    const char* name;
    KitFaults faults;
  };
  // One switch per set, so that each case below shows its own effect and the absence of the other
  // four.
  KitFaults missing, old, zero, noHandle, noPlugIn;
  missing.deviceMissing = true;
  old.version = 800;
  zero.dmaByteCountZero = true;
  noHandle.dmaNoHandle = true;
  noPlugIn.plugInOpenRefused = true;
  for (const Case& c :
       {Case{"device missing", missing}, Case{"version 800", old}, Case{"DMA byte count 0", zero},
        Case{"no DMA handle", noHandle}, Case{"plug-in refused", noPlugIn}}) {
    SCOPED_TRACE(c.name);
    // Replaces the whole set in the running world, so the previous case's fault is switched off at
    // the same time.
    world_->SetKitFaults(c.faults);
    const KitHandle h = kit_->OpenDevice(kKitDeviceName);
    // Each expectation compares the symptom with its switch, so it checks both that the fault
    // shows and that it stays away in the other cases.
    EXPECT_EQ(h == kInvalidKitHandle, c.faults.deviceMissing);
    // Without a handle the remaining calls have nothing to work on, and there is nothing to close.
    if (h == kInvalidKitHandle) continue;
    KitVersion version;
    kit_->Version(h, version);
    EXPECT_EQ(version.version >= kMinimumKitVersion, c.faults.version >= kMinimumKitVersion);
    DmaRecord dma;
    dma.byteCount = kBlockBytes;
    dma.options = kDmaKernelBuffer;
    kit_->DMALock(h, dma);
    EXPECT_EQ(dma.byteCount == 0, c.faults.dmaByteCountZero);
    EXPECT_EQ(dma.handle == 0, c.faults.dmaNoHandle);
    KernelPlugInRecord plugin{0, "KPTLIB", ""};
    kit_->KernelPlugInOpen(h, plugin);
    EXPECT_EQ(plugin.handle == 0, c.faults.plugInOpenRefused);
    // Gives back whatever the case managed to obtain, as the usage check after the loop confirms.
    kit_->CloseDevice(h);
  }
  EXPECT_EQ(world_->Usage(), ResourceUsage{});
}

TEST_F(SimKitTest, OnlyTheKitDeviceAndThePlugInByItsNameOpen) {
  Install({});
  EXPECT_EQ(kit_->OpenDevice("\\\\.\\WINDRVR5"), kInvalidKitHandle);
  const KitHandle h = kit_->OpenDevice(kKitDeviceName);
  ASSERT_NE(h, kInvalidKitHandle);
  // The plug-in's name is matched with regard to case: KPTLIB opens elsewhere in these tests,
  // while kptlib is not found.
  KernelPlugInRecord plugin{0, "kptlib", ""};
  EXPECT_EQ(kit_->KernelPlugInOpen(h, plugin), KitStatus::kNotFound);
  EXPECT_EQ(plugin.handle, 0u);
  kit_->CloseDevice(h);
}

}  // namespace
}  // namespace tellan::sim

namespace tellan::sim {
namespace {

// Opens and closes a handle of its own for each count, so a kit can be asked repeatedly without
// piling up open handles.
std::size_t Count(DriverKit& kit, std::uint32_t deviceId) {
  const KitHandle h = kit.OpenDevice(kKitDeviceName);
  PciScanRecord scan{kPlxVendorId, deviceId, {}};
  kit.PciScanCards(h, scan);
  kit.CloseDevice(h);
  return scan.cards.size();
}

TEST(DefaultDriverKit, IsTheSimulatedInstallationTheEnvironmentNames) {
  ::unsetenv("TELLAN_SIM_BOARDS");
  // The environment is read when a kit is created, so each change of the variable needs a new kit
  // to show. Unset, it gives the default list of two 0x9080 and one 0x9050.
  auto kit = CreateDefaultDriverKit();
  EXPECT_EQ(Count(*kit, kDeviceBox), 2u);
  EXPECT_EQ(Count(*kit, kDeviceSingleLine), 1u);
  ::setenv("TELLAN_SIM_BOARDS", "9052,9052", 1);
  kit = CreateDefaultDriverKit();
  // No box board is left, so the variable replaces the default list instead of adding to it.
  EXPECT_EQ(Count(*kit, kDeviceBox), 0u);
  EXPECT_EQ(Count(*kit, kDeviceSingleLine52), 2u);
  ::unsetenv("TELLAN_SIM_BOARDS");
}

}  // namespace
}  // namespace tellan::sim
