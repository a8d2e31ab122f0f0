// The card side of a whole simulated installation: engines attached to the world come to life
// when the library's start-up releases a DSP with its block, follow holds, restarts and the
// unlocked block, reach the host through the interrupt path, and keep pace on the real runtime.
#include "tellansim/kit/card_side.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "firmware/firmware_images.h"
#include "library_steps.h"
#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/command_codes.h"
#include "tellanlib200/channel/shared_block.h"
#include "tellanlib200/platform/event.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellansim/card/dsp_firmware.h"

namespace tellan::sim {
namespace {

using namespace std::chrono_literals;

// A single-line board and a box board on the bus; the test brings the box board up as the
// library's start-up does and then acts as the host on the block.
class CardSideTest : public ::testing::Test {
 protected:
  void Install(std::shared_ptr<Runtime> runtime) {
    world_ = std::make_shared<SimWorld>(Installation{{{kDeviceSingleLine}, {kDeviceBox}}, {}});
    world_->AttachCardSide(std::move(runtime));
    kit_ = std::make_unique<SimDriverKit>(world_);
  }

  void BringUp() {
    board_ = *test::OpenBoard(*kit_, kDeviceBox, 0);
    test::Hold(*kit_, board_);
    const std::string_view image = FirmwareImageText(1);
    ASSERT_TRUE(test::LoadFirmware(*kit_, board_, image, false));
    lib_ = test::OpenKit(*kit_);
    dma_.byteCount = static_cast<std::uint32_t>(block::SharedBlockSize(1));
    dma_.options = kDmaKernelBuffer;
    ASSERT_EQ(kit_->DMALock(lib_, dma_), KitStatus::kOk);
    plugin_.driverName = "KPTLIB";
    kit_->KernelPlugInOpen(lib_, plugin_);
    for (auto [message, data] :
         {std::pair{1u, 0u}, {0u, dma_.kernelAddress}, {13u, 0u}, {2u, 0u}}) {
      KernelPlugInCallRecord call{plugin_.handle, message, data,
                                  message == 13 ? &cardSignal_ : nullptr, 0};
      kit_->KernelPlugInCall(lib_, call);
    }
    host_.emplace(std::span(reinterpret_cast<std::byte*>(dma_.userAddress), dma_.byteCount));
    const SharedBlock::BoardSetup setup{block::kBoxBoardType, 4, 0, 0};
    ASSERT_TRUE(host_->InitSharedBlock(lib_, std::span(&setup, 1)));
    interrupt_.handle = board_.interruptHandle;
    interrupt_.options = kInterruptLevelSensitive;
    interrupt_.plugInCall = {plugin_.handle, 555, 0};
    ASSERT_EQ(kit_->IntEnable(lib_, interrupt_), KitStatus::kOk);
    test::EnableInBridge(*kit_, board_);
    test::Release(*kit_, board_);
  }

  void TearDown() override {
    if (lib_ != 0) {
      kit_->IntDisable(lib_, interrupt_);
      test::Hold(*kit_, board_);
      kit_->DMAUnlock(lib_, dma_);
      kit_->KernelPlugInClose(lib_, plugin_);
      test::CloseBoard(*kit_, board_);
      kit_->CloseDevice(lib_);
    }
    host_.reset();
    kit_.reset();
    world_.reset();  // stops the engines before the runtime goes
  }

  void Send(CommandCode code, std::vector<std::uint16_t> data = {}, int channel = 0) {
    ASSERT_TRUE(host_->PutCommand(0, channel, CodeWord(code), data));
  }

  CardEngine& Box() { return world_->cardSide()->Engine(1); }

  std::shared_ptr<SimWorld> world_;
  std::unique_ptr<SimDriverKit> kit_;
  test::OpenedBoard board_;
  KitHandle lib_ = 0;
  DmaRecord dma_;
  KernelPlugInRecord plugin_;
  InterruptRecord interrupt_;
  Event cardSignal_;
  std::optional<SharedBlock> host_;
};

TEST_F(CardSideTest, EnginesFollowTheDspTheBlockAndRestarts) {
  auto runtime = std::make_shared<SimulatedRuntime>();
  Install(runtime);
  ASSERT_NE(world_->cardSide(), nullptr);
  EXPECT_EQ(world_->cardSide()->BoardCount(), 2u);
  EXPECT_EQ(Box().ChannelCount(), 4);
  EXPECT_EQ(world_->cardSide()->Engine(0).ChannelCount(), 1);

  BringUp();
  test::Hold(*kit_, board_);
  runtime->AdvanceBy(100ms);
  EXPECT_FALSE(Box().Active()) << "a held DSP does nothing";
  EXPECT_EQ(host_->Heartbeat(0), 0u);

  test::Release(*kit_, board_);
  runtime->AdvanceBy(100ms);
  EXPECT_TRUE(Box().Active());
  EXPECT_FALSE(world_->cardSide()->Engine(0).Active()) << "the library never started that board";
  EXPECT_EQ(host_->Heartbeat(0), 50u);

  // An event reaches the host through the interrupt: plug-in message 555 sets cardSignal.
  EXPECT_FALSE(cardSignal_.TryWait());
  Send(CommandCode::kRequestVersion);
  Send(CommandCode::kPickUp);
  runtime->AdvanceBy(2ms);
  EXPECT_TRUE(cardSignal_.TryWait());
  const auto version = host_->ReadCardEvent(0, 0);
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->code, CodeWord(CardEventCode::kFirmwareVersion));
  EXPECT_EQ(version->data, DspImageForType(1)->firmwareVersion);
  EXPECT_TRUE(Box().Channel(0).offHook);
  EXPECT_GE(world_->Board(1).interruptsDelivered, 1u);

  // Ports follow the board index the library gave with the interrupt.
  const auto port3 = world_->cardSide()->Port(3);
  ASSERT_TRUE(port3.has_value());
  EXPECT_EQ(port3->board, 1u);
  EXPECT_EQ(port3->channel, 2);
  EXPECT_EQ(port3->line, &Box().Line(2));
  EXPECT_FALSE(world_->cardSide()->Port(5).has_value());
  EXPECT_FALSE(world_->cardSide()->Port(0).has_value());

  // A restart: held, then released again, is a fresh card.
  test::Hold(*kit_, board_);
  runtime->AdvanceBy(20ms);
  const std::uint32_t beat = host_->Heartbeat(0);
  runtime->AdvanceBy(20ms);
  EXPECT_EQ(host_->Heartbeat(0), beat);
  test::Release(*kit_, board_);
  runtime->AdvanceBy(20ms);
  EXPECT_EQ(host_->Heartbeat(0), beat + 10);
  EXPECT_FALSE(Box().Channel(0).offHook);
  EXPECT_TRUE(Box().Channel(0).lastCommands.empty());

  // Once the block is unlocked the engine lets go of it, though the DSP still runs.
  kit_->DMAUnlock(lib_, dma_);
  runtime->AdvanceBy(4ms);
  EXPECT_FALSE(Box().Active());
}

TEST_F(CardSideTest, SimulatedKitComesWithItsCardSide) {
  auto runtime = std::make_shared<SimulatedRuntime>();
  const auto kit = MakeSimulatedDriverKit(
      runtime, Installation{{{kDeviceBox}, {kDeviceBox}, {kDeviceSingleLine52}}, {}});
  ASSERT_NE(kit->world()->cardSide(), nullptr);
  EXPECT_EQ(kit->world()->cardSide()->BoardCount(), 3u);
  EXPECT_EQ(kit->world()->cardSide()->Engine(2).ChannelCount(), 1);
}

// Wall-clock time: the card keeps pace, within a generous tolerance.
TEST_F(CardSideTest, RunsOnTheRealRuntime) {
  Install(std::make_shared<RealRuntime>());
  BringUp();
  host_->SetRecordState(0, 1, RecordState::kRecording);
  Send(CommandCode::kRequestVersion);
  Send(CommandCode::kRequestOtherVersion);
  Send(CommandCode::kToneDial, {1});  // 200 ms of dialling
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::uint16_t> codes;
  while (codes.size() < 3 && std::chrono::steady_clock::now() - start < 5s) {
    cardSignal_.Wait(500ms);
    while (const auto e = host_->ReadCardEvent(0, 0)) codes.push_back(e->code);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(codes, (std::vector<std::uint16_t>{0x2A, 0x2B, 0x99}));
  EXPECT_GE(took, 150ms) << "dialling takes its sound time";
  EXPECT_GT(host_->Heartbeat(0), 50u);
  EXPECT_GT(host_->RecordRingFill(0, 1), 3);
}

}  // namespace
}  // namespace tellan::sim
