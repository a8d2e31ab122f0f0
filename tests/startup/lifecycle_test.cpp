// StartTellanLib, ShutdownTellanLib, RestartCard and GetVersion through the control, on a
// simulated installation with its card side: what a start brings up and sends, every failure
// code with nothing left behind, a clean shutdown, a restart of one board among running ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "firmware/firmware_images.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/port_message.h"
#include "tellanlib200/control/library_process.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/control/ui_texts.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellansim/card/dsp_firmware.h"
#include "tellansim/card/intel_hex.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"

namespace tellan {
namespace {

using namespace std::chrono_literals;
using sim::BoardModel;
using sim::KitFaults;
using sim::ReceivedCommand;
using Commands = std::vector<ReceivedCommand>;

// Drives the control through start, restart and shutdown on simulated boards and checks three
// sides of each step: the control's answers, the shared library state and what the simulated world
// and its card side saw. LifecycleTest::Install ties these together by putting control and card
// side on one runtime, so that running the control's loop lets both make progress. Commands reach
// the card after a start returns, which is why tests call Run before they read them. RecordingUi
// stands in for the screen and keeps the message boxes and cursor changes in order. The
// LibraryProcess outlives each control, so its state can still be examined after a shutdown.
class RecordingUi : public UiHost {
 public:
  void MessageBox(const std::string& text, const std::string& caption) override {
    boxes.push_back(caption + "|" + text);
  }
  void SetCursor(CursorShape shape) override { cursors.push_back(shape); }
  void ShowAboutBox(const DialogContent&) override {}
  void ShowPropertyPage(const DialogContent&) override {}
  std::vector<std::string> boxes;
  std::vector<CursorShape> cursors;
};

// What a start sends every port, and a restart every restarted port before its HangUp.
Commands PortStartCommands(int boardType) {
  // The order matters, since tests compare whole sequences. Type 1 gets six commands and type 2
  // gets seven, because 0x87 goes in between 0x89 and 0x85.
  Commands commands = {{0x98, {}}, {0x89, {}}};
  if (boardType == 2) commands.push_back({0x87, {}});  // call progress off includes busy detection
  commands.insert(commands.end(), {{0x85, {}}, {0x103, {1}}, {0x8E, {}}, {0x8C, {}}});
  return commands;
}

// The installation of a test: a world with its card side on the control's runtime, reached
// through a kit factory that counts the kits it makes.
class LifecycleTest : public ::testing::Test {
 protected:
  // `foreignLoop`: the control's loop belongs to another thread, so no NotifyWindow can be made
  // on it.
  void Install(std::vector<BoardModel> boards, KitFaults faults = {}, int16_t cardType = ctTBPCI,
               std::shared_ptr<Runtime> runtime = nullptr, bool foreignLoop = false) {
    // Tests call Install repeatedly in loops. The old control goes first, because its destructor
    // shuts down a running library, which still needs the old world.
    ctrl.reset();
    world.reset();
    // Without a runtime from the caller the test runs on virtual time, so Run(1s) does not have to
    // wait a real second.
    if (!runtime) {
      simulated = std::make_shared<SimulatedRuntime>();
      runtime = simulated;
    }
    world = std::make_shared<sim::SimWorld>(sim::Installation{std::move(boards), faults});
    // The card side gets the same runtime as the control, so both follow one clock.
    world->AttachCardSide(runtime);
    ControlEnvironment env;
    env.runtime = runtime;
    env.simulated = simulated;
    env.ui = ui;
    if (foreignLoop) {
      // The loop is created on a thread that has ended by the time join returns. The test's thread
      // then uses a loop it does not own, which is what makes creating the window fail.
      std::thread([&] {
        env.loop = std::shared_ptr<MessageLoop>(runtime->CreateMessageLoop());
      }).join();
    }
    // The factory holds its own reference to the world, so the world lives as long as a control
    // that may still make kits. It also captures the fixture for the counter, so it must not
    // outlive the test.
    env.kitFactory = [w = world, this] {
      ++kitsMade;
      return std::make_unique<sim::SimDriverKit>(w);
    };
    // The same process goes to every control that Install makes, so state left by one run is still
    // there for the next start to clear.
    env.process = process;
    ctrl = std::make_unique<CTellanLib200Ctrl>(std::move(env));
    ctrl->SetCardType(cardType);
  }
  // The order is the same as in Install: the library must be shut down while its boards still
  // exist.
  void TearDown() override {
    ctrl.reset();  // shuts a running library down
    world.reset();
  }

  Library& library() { return process->library; }
  // Ports count from 1. The result is dereferenced unchecked, so the number must belong to an
  // existing port.
  PortEntry& Port(int port) { return *library().Port(port); }
  // Lets the card side and the library run for a while of (virtual) time.
  void Run(std::chrono::milliseconds duration) { ctrl->Loop().RunFor(duration); }
  // The commands the card took on a port's channel, oldest first.
  Commands Received(int port) {
    // A port without a place on the card side gives an empty list, not a failure. The commands are
    // returned as a copy, so a test can keep them and compare them with a later state.
    const auto place = world->cardSide()->Port(port);
    if (!place) return {};
    return place->engine->Channel(place->channel).lastCommands;
  }
  // Nothing of a start is held: no thread, timer, window, block, signal or kit resource.
  void ExpectNothingHeld() {
    // A default ResourceUsage has nothing in use, so this one comparison covers every resource the
    // world counts.
    EXPECT_EQ(world->Usage(), sim::ResourceUsage{});
    EXPECT_FALSE(ctrl->Started());
    EXPECT_EQ(ctrl->GetPortsCount(), 0);
    EXPECT_EQ(ctrl->GetCardsCount(), 0);
    Library& lib = library();
    EXPECT_FALSE(lib.block.has_value());
    EXPECT_EQ(lib.cardSignal, nullptr);
    EXPECT_FALSE(lib.readerAlive.load());
    EXPECT_EQ(lib.readerPart, PartId::kNone);
    EXPECT_EQ(lib.periodicTimer, TimerId::kNone);
    EXPECT_EQ(lib.loop, nullptr);
    EXPECT_EQ(lib.owner, nullptr);
    // libraryRunning is read under libraryLock. The lock is taken last and held to the end of the
    // function, after the calls into the control.
    std::lock_guard lock(lib.libraryLock);
    EXPECT_FALSE(lib.libraryRunning);
  }

  // Shared by all controls of a test and not cleared by Install, so boxes and cursors add up over
  // several rows. Tests that loop therefore look at the last cursor.
  std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
  std::shared_ptr<SimulatedRuntime> simulated;
  std::shared_ptr<sim::SimWorld> world;
  // The test's own library, which every control it installs runs.
  std::shared_ptr<LibraryProcess> process = std::make_shared<LibraryProcess>();
  // Declared after the world and the process, so it is destroyed before them even without
  // TearDown.
  std::unique_ptr<CTellanLib200Ctrl> ctrl;
  // Keeps counting across Install calls; compare it with an earlier value unless the test has
  // installed just once.
  int kitsMade = 0;
};

TEST_F(LifecycleTest, AStartBringsEveryBoardUpWithABlockSizedForTheirCount) {
  struct Row {
    std::vector<BoardModel> boards;
    int16_t type;
    int ports;
    std::size_t blockBytes;
  };
  // A box board gives four ports and a single-line board one, so three boards make 12 or 3 ports.
  // One and two boards share the smaller block size, while three boards of either type need the
  // larger one.
  const Row rows[] = {
      {{{0x9080}, {0x9080}}, ctTBPCI, 8, 418196},
      {{{0x9080}, {0x9080}, {0x9080}}, ctTBPCI, 12, 2090948},
      {{{0x9080}}, ctTBPCI, 4, 418196},
      {{{0x9050}, {0x9050}, {0x9050}}, ctTPPCI, 3, 2090948},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ports);
    Install(row.boards, {}, row.type);
    ASSERT_EQ(ctrl->StartTellanLib(), 99);
    EXPECT_TRUE(ctrl->GetDriverEnabled());
    EXPECT_EQ(ctrl->GetPortsCount(), row.ports);
    const int cards = static_cast<int>(row.boards.size());
    EXPECT_EQ(ctrl->GetCardsCount(), cards);
    EXPECT_EQ(ui->cursors.back(), CursorShape::kArrow);

    // This reference points into the library's block and is valid until the shutdown at the end of
    // the row.
    const SharedBlock& block = *library().block;
    EXPECT_EQ(block.Bytes().size(), row.blockBytes);
    EXPECT_NE(block.KitHandle(), 0u);
    EXPECT_EQ(block.CardCount(), static_cast<std::uint32_t>(cards));
    for (int c = 0; c < cards; ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(block.BoardTypeCode(c), row.type);
      EXPECT_EQ(block.ChannelCount(c), row.type == ctTBPCI ? 4 : 1);
      EXPECT_NE(block.MemoryWindowAddress(c), 0u);
      EXPECT_NE(block.BridgeAddress(c), 0u);
      const sim::BoardState board = world->Board(static_cast<std::size_t>(c));
      EXPECT_TRUE(board.registered);
      EXPECT_TRUE(board.dspRunning) << "released with a verified image";
      EXPECT_EQ(board.dspStarts, 1u);
      EXPECT_TRUE(board.bridgeInterruptEnabled);
      EXPECT_TRUE(board.kitInterruptEnabled);
    }
    const sim::ResourceUsage usage = world->Usage();
    EXPECT_EQ(usage.registrations, static_cast<std::size_t>(cards));
    EXPECT_EQ(usage.enabledInterrupts, static_cast<std::size_t>(cards));
    EXPECT_EQ(usage.dmaLocks, 1u);
    EXPECT_EQ(usage.plugIns, 1u);
    const auto plugin = world->PlugIn();
    ASSERT_TRUE(plugin.has_value());
    // The exact list fixes both the messages a start sends to the plug-in and their order; an
    // added or moved message fails here.
    EXPECT_EQ(plugin->messages, (std::vector<std::uint32_t>{1, 0, 13, 2}));
    EXPECT_TRUE(plugin->hasBlock);
    EXPECT_EQ(plugin->cardSignal, library().cardSignal.get());

    // A board's interrupt reaches the plug-in with the board's index (message 555).
    for (int c = 0; c < cards; ++c) {
      // The counts are copied before the interrupt is raised. A board that has had no interrupt
      // yet has no entry, so it counts as 0 and must show 1 afterwards; one with 5 must show 6.
      const auto before = world->PlugIn()->interruptWork;
      const auto index = static_cast<std::uint32_t>(c);
      ASSERT_TRUE(world->RaiseInterrupt(static_cast<std::size_t>(c))) << c;
      const auto after = world->PlugIn()->interruptWork;
      EXPECT_EQ(after.at(index), (before.count(index) ? before.at(index) : 0) + 1) << c;
    }
    EXPECT_EQ(ctrl->ShutdownTellanLib(), 99);
    ExpectNothingHeld();
  }
}

TEST_F(LifecycleTest, EveryPortGetsItsStartValuesAndTheCardItsStartCommandsInOrder) {
  for (int16_t type : {ctTBPCI, ctTPPCI}) {
    SCOPED_TRACE(type);
    Install(type == ctTBPCI ? std::vector<BoardModel>{{0x9080}, {0x9080}}
                            : std::vector<BoardModel>{{0x9052}, {0x9052}},
            {}, type);
    // Set before the start, because the start hands the control's format to each port for both
    // playing and recording, as checked below.
    ctrl->SetFileFormat(ffGsm610);
    // Left over from an earlier run: a start begins afresh.
    Port(2).digits.buffer = "123";
    // Port 2 exists in both setups: it is the second channel of the first box, or the only channel
    // of the second single-line board.
    Port(2).line.detectionType = dtMFP;
    process->sequences.lists.Record(2).list.MoveTo(4);
    ASSERT_EQ(ctrl->StartTellanLib(), 99);
    const int ports = ctrl->GetPortsCount();
    for (int p = 1; p <= ports; ++p) {
      SCOPED_TRACE(p);
      const PortEntry& e = Port(p);
      EXPECT_EQ(e.line.portStatus, spNone);
      EXPECT_EQ(e.line.answerThreshold, 4);
      EXPECT_EQ(e.line.detectionType, dtDTMF);
      EXPECT_EQ(e.play.format, ffGsm610);
      EXPECT_EQ(e.record.format, ffGsm610);
      EXPECT_FALSE(process->sequences.lists.Record(p).list.Running());
      EXPECT_FALSE(process->sequences.lists.Record(p).phrase.Running());
      EXPECT_TRUE(e.digits.buffer.empty());
      // A start leaves each line in its hang-up phase: the guard is set and the hang-up timer
      // runs. The dial timer has its period but must not be running.
      EXPECT_TRUE(e.line.hangUpGuard);
      EXPECT_TRUE(e.hangUpTimer.Running());
      EXPECT_EQ(e.hangUpTimer.period, 5);
      EXPECT_FALSE(e.dialTimer.Running());
      EXPECT_EQ(e.dialTimer.period, 10);
      EXPECT_EQ(e.callTimer.period, 30);
      EXPECT_EQ(e.ringTimer.period, 1);
    }

    // The commands are read only after the loop has run, when the card side has had time to take
    // them.
    Run(50ms);
    for (int p = 1; p <= ports; ++p) {
      SCOPED_TRACE(p);
      // For a box this makes nine commands on port 1 (six, the gain and two version requests) and
      // seven on each other port.
      Commands expected = PortStartCommands(type);
      expected.push_back({0x12D, {8}});                                         // record gain 4
      if (p == 1) expected.insert(expected.end(), {{0x126, {}}, {0x127, {}}});  // versions
      EXPECT_EQ(Received(p), expected);
    }
  }
}

TEST_F(LifecycleTest, TheIsaModelIsRefusedWithItsMessageTouchingNothing) {
  Install({{0x9080}}, {}, ctTPISA);
  EXPECT_EQ(ctrl->StartTellanLib(), 2);
  EXPECT_EQ(ui->boxes, std::vector<std::string>{std::string("Aviso|") + ui_texts::kIsaText});
  EXPECT_EQ(ui->cursors, (std::vector<CursorShape>{CursorShape::kWait, CursorShape::kArrow}));
  // No kit was made, so the refusal comes before any contact with the hardware.
  EXPECT_EQ(kitsMade, 0);
  EXPECT_EQ(world->Board(0).dspStarts, 0u);
  ExpectNothingHeld();
}

TEST_F(LifecycleTest, EachFaultGivesItsCodeAndRepeatedFailedStartsLeaveNothing) {
  BoardModel noInterrupt{0x9080};
  noInterrupt.noInterruptItem = true;
  BoardModel refused{0x9080};
  refused.refuseRegistration = true;
  // A cell of board 1 that does not keep the word the image puts there.
  BoardModel badCell{0x9080};
  // Word 500 lies well inside the image, so the download runs over the bad cell and the
  // verification has to find it.
  badCell.badWord = sim::ParseIntelHex(FirmwareImageText(1))->words[500].address;
  struct Row {
    const char* name;
    std::vector<BoardModel> boards;
    KitFaults faults;
    int16_t type;
    int16_t code;
    bool foreignLoop;  // no NotifyWindow can be made
  };
  // The code tells which stage failed: 3 when no usable board is found, 33 or 0 for the DMA
  // buffer, 9 for registering a board, 7 for a failed verification, 8 for the plug-in and 11 for
  // the window. Several rows put the fault on a later board, so the work already done for the
  // earlier ones has to be undone.
  const Row rows[] = {
      {"no boards at all", {}, {}, ctTBPCI, 3, false},
      {"no board of the type", {{0x9050}}, {}, ctTBPCI, 3, false},
      {"a type with no PCI model", {{0x9080}}, {}, 7, 3, false},
      {"no kit device", {{0x9080}}, KitFaults{.deviceMissing = true}, ctTBPCI, 3, false},
      {"kit too old", {{0x9080}}, KitFaults{.version = 800}, ctTBPCI, 3, false},
      {"DMA buffer without bytes",
       {{0x9080}},
       KitFaults{.dmaByteCountZero = true},
       ctTBPCI,
       33,
       false},
      {"DMA buffer without handle", {{0x9080}}, KitFaults{.dmaNoHandle = true}, ctTBPCI, 0, false},
      {"board without interrupt", {{0x9080}, noInterrupt}, {}, ctTBPCI, 9, false},
      {"registration refused", {{0x9080}, {0x9080}, refused}, {}, ctTBPCI, 9, false},
      {"verify fails on board 1 of 3", {{0x9080}, badCell, {0x9080}}, {}, ctTBPCI, 7, false},
      {"kernel plug-in refused",
       {{0x9080}, {0x9080}},
       KitFaults{.plugInOpenRefused = true},
       ctTBPCI,
       8,
       false},
      {"no NotifyWindow", {{0x9080}, {0x9080}}, {}, ctTBPCI, 11, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Only a real runtime makes loops on any thread.
    Install(row.boards, row.faults, row.type,
            row.foreignLoop ? std::make_shared<RealRuntime>() : nullptr, row.foreignLoop);
    // Three attempts show that a failed start does not change the outcome of the next one, as a
    // leftover registration or lock could.
    for (int attempt = 0; attempt < 3; ++attempt) {
      SCOPED_TRACE(attempt);
      EXPECT_EQ(ctrl->StartTellanLib(), row.code);
      EXPECT_EQ(ui->cursors.back(), CursorShape::kArrow);
      ExpectNothingHeld();
      for (std::size_t b = 0; b < row.boards.size(); ++b) {
        EXPECT_FALSE(world->Board(b).registered) << b;
        EXPECT_FALSE(world->Board(b).dspRunning) << b;
      }
    }
    // No attempt succeeded, so there is nothing to shut down and the answer is 1.
    EXPECT_EQ(ctrl->ShutdownTellanLib(), 1);
  }
  // The recorder is shared by all rows, so one check at the end covers every failure above.
  EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(LifecycleTest, ShutdownLeavesNothingBehindAndALaterStartWorks) {
  // The third board is a single-line one and the type is the box type, so a start uses two boards
  // and gives 8 ports. That is why the loop below stops at 2.
  Install({{0x9080}, {0x9080}, {0x9050}});
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  Run(1s);
  EXPECT_GT(world->Board(0).interruptsDelivered, 0u);
  EXPECT_EQ(ctrl->ShutdownTellanLib(), 99);
  ExpectNothingHeld();
  for (std::size_t b = 0; b < 2; ++b) {
    EXPECT_TRUE(world->Board(b).dspHeld);
    EXPECT_FALSE(world->Board(b).dspRunning);
  }
  EXPECT_EQ(ctrl->ShutdownTellanLib(), 1);
  Run(200ms);  // nothing of the library is left to run

  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  // The world keeps its count across shutdowns, so a second successful start gives 2.
  EXPECT_EQ(world->Board(0).dspStarts, 2u);
  EXPECT_EQ(ctrl->GetPortsCount(), 8);
  EXPECT_EQ(ctrl->ShutdownTellanLib(), 99);
  ExpectNothingHeld();
}

TEST_F(LifecycleTest, SingleLineBoardsAreHeldAndMaskedOnShutdown) {
  Install({{0x9050}, {0x9050}}, {}, ctTPPCI);
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  EXPECT_EQ(ctrl->ShutdownTellanLib(), 99);
  for (std::size_t b = 0; b < 2; ++b) {
    EXPECT_TRUE(world->Board(b).dspHeld);
    EXPECT_EQ(world->BridgeRegister(b, 0x4C) & 1u, 0u) << "local interrupt 1 masked";
  }
  ExpectNothingHeld();
}

TEST_F(LifecycleTest, StartWhileStartedAndShutdownBeforeStartAnswerOne) {
  Install({{0x9080}, {0x9080}});
  EXPECT_EQ(ctrl->ShutdownTellanLib(), 1);
  // With no library running, RestartCard gives the same 3 as for a port number that does not
  // exist.
  EXPECT_EQ(ctrl->RestartCard(1), 3);
  ctrl->GetVersion();  // nothing to ask
  EXPECT_EQ(world->Usage(), sim::ResourceUsage{});

  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  // Taken after the first start, so the comparisons below show that the refused second start
  // registered and locked nothing more.
  const auto usage = world->Usage();
  const int kits = kitsMade;
  EXPECT_EQ(ctrl->StartTellanLib(), 1);
  EXPECT_EQ(kitsMade, kits);
  EXPECT_EQ(world->Usage().registrations, usage.registrations);
  EXPECT_EQ(world->Usage().dmaLocks, usage.dmaLocks);
  EXPECT_EQ(ctrl->GetPortsCount(), 8);

  // A second control may not run or stop the library of the first.
  ControlEnvironment env;
  // The second control gets the same process, and so the same library, but it is not the owner.
  // Both its start and its shutdown must answer 1 and leave the first control running.
  env.runtime = simulated;
  env.simulated = simulated;
  env.ui = ui;
  env.kitFactory = [w = world] { return std::make_unique<sim::SimDriverKit>(w); };
  env.process = process;
  CTellanLib200Ctrl other(std::move(env));
  other.SetCardType(ctTBPCI);
  EXPECT_EQ(other.StartTellanLib(), 1);
  EXPECT_EQ(other.ShutdownTellanLib(), 1);
  EXPECT_TRUE(ctrl->Started());
  EXPECT_NE(library().periodicTimer, TimerId::kNone);
}

TEST_F(LifecycleTest, TheVersionsHoldTheCardsAnswersOnceTheMessagesArePumped) {
  for (int16_t type : {ctTBPCI, ctTPPCI}) {
    SCOPED_TRACE(type);
    Install({BoardModel{type == ctTBPCI ? sim::kDeviceBox : sim::kDeviceSingleLine}}, {}, type);
    ctrl->SetFirmwareVersion(77);
    // The flag is cleared after the test's own setting, so the check at the end sees just what the
    // start and the card's answers do to it.
    ctrl->ClearModified();
    ASSERT_EQ(ctrl->StartTellanLib(), 99);
    EXPECT_EQ(ctrl->GetFirmwareVersion(), 0) << "cleared until the card answers";
    EXPECT_EQ(ctrl->GetDriverVersion(), 0);
    Run(100ms);
    const sim::DspImage* image = sim::DspImageForType(type);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(ctrl->GetFirmwareVersion(), static_cast<int16_t>(image->firmwareVersion));
    EXPECT_EQ(ctrl->GetDriverVersion(), static_cast<int16_t>(image->driverVersion));
    EXPECT_FALSE(ctrl->IsModified()) << "the card's answers are not the user's settings";
  }
}

TEST_F(LifecycleTest, GetVersionAsksBoardZeroAgain) {
  Install({{0x9080}, {0x9080}});
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  Run(50ms);
  ctrl->GetVersion();
  Run(50ms);
  const Commands received = Received(1);
  ASSERT_GE(received.size(), 2u);
  // The commands of the start come first in the list, so the new requests are compared as its last
  // two entries.
  EXPECT_EQ(Commands(received.end() - 2, received.end()), (Commands{{0x126, {}}, {0x127, {}}}));
  // Seven is the number from the start alone: six start commands and the gain.
  EXPECT_EQ(Received(5).size(), 7u) << "board 1 is not asked";
}

TEST_F(LifecycleTest, RestartCardRestartsOneBoardWhileTheOthersRun) {
  Install({{0x9080}, {0x9080}, {0x9080}});
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  Run(500ms);
  const auto usage = world->Usage();
  // A copy of what port 1 had received before the restart, compared at the end to prove that board
  // 0 got nothing new.
  const Commands board0 = Received(1);
  // Work in progress on ports 4 (board 0) and 5-8 (board 1).
  for (int p : {4, 5, 6, 7, 8}) {
    std::lock_guard lock(library().libraryLock);
    PortEntry& e = Port(p);
    e.line.portStatus = spDialing;
    e.digits.buffer = "12";
    e.line.detectionType = dtMFP;
    process->sequences.lists.Record(p).list.MoveTo(2);
    e.play.stopRequest = 1;
    e.dialTimer.Restart(10);
    // Stopped and cleared on purpose, since a start leaves both on. Finding them on again later
    // proves that the restart set them.
    e.hangUpTimer.Stop();
    e.line.hangUpGuard = false;
    // Channels count from 0 within a board, so port 6 gives (6 - 1) % 4 = 1.
    library().block->SetPlayState(1, (p - 1) % 4, PlayState::kChunkQueued);
  }

  // The argument is a port number, not a board number: port 6 lies on board 1, and the whole board
  // with ports 5 to 8 is restarted.
  EXPECT_EQ(ctrl->RestartCard(6), 99);
  EXPECT_EQ(world->Board(0).dspStarts, 1u);
  EXPECT_EQ(world->Board(1).dspStarts, 2u);
  EXPECT_EQ(world->Board(2).dspStarts, 1u);
  for (std::size_t b = 0; b < 3; ++b) EXPECT_TRUE(world->Board(b).dspRunning) << b;
  for (int p = 5; p <= 8; ++p) {
    SCOPED_TRACE(p);
    const PortEntry& e = Port(p);
    EXPECT_EQ(e.line.portStatus, spNone);
    EXPECT_TRUE(e.digits.buffer.empty());
    EXPECT_EQ(e.line.detectionType, dtDTMF);
    EXPECT_FALSE(process->sequences.lists.Record(p).list.Running());
    EXPECT_EQ(e.play.stopRequest, 0);
    EXPECT_FALSE(e.dialTimer.Running());
    EXPECT_TRUE(e.hangUpTimer.Running());
    EXPECT_EQ(e.hangUpTimer.period, 5);
    EXPECT_TRUE(e.line.hangUpGuard);
    EXPECT_EQ(library().block->GetPlayState(1, p - 5), PlayState::kNone);
  }
  EXPECT_EQ(Port(4).line.portStatus, spDialing) << "board 0 is left alone";
  EXPECT_EQ(Port(4).digits.buffer, "12");
  EXPECT_TRUE(Port(4).dialTimer.Running());
  // The restart keeps the board's registration, interrupt and DMA lock instead of taking new ones,
  // so the totals stay as they were.
  EXPECT_EQ(world->Usage().registrations, usage.registrations);
  EXPECT_EQ(world->Usage().enabledInterrupts, usage.enabledInterrupts);
  EXPECT_EQ(world->Usage().dmaLocks, usage.dmaLocks);

  Run(50ms);
  for (int p = 5; p <= 8; ++p) {
    SCOPED_TRACE(p);
    const Commands received = Received(p);
    // The whole reset, its hang-up included, although ending the port's call, menu and prompt
    // had queued commands of their own while the DSP was held.
    Commands expected = PortStartCommands(ctTBPCI);
    expected.push_back({0x83, {}});
    // The sequence must appear without gaps, ending in 0x83. The first start cannot match by
    // mistake, because there the gain command 0x12D follows 0x8C.
    const auto restart =
        std::search(received.begin(), received.end(), expected.begin(), expected.end());
    ASSERT_NE(restart, received.end());
    // Before them only what ending the port's call (hang-up, detectors off), menu and prompt
    // sends: 0x83, pulse, call-progress and answer detection off.
    for (auto c = received.begin(); c != restart; ++c) {
      // Codes such as 0x103 and 0x12D are not accepted here, so the list must not hold anything
      // from the first start either.
      EXPECT_TRUE(c->code == 0x83 || c->code == 0x85 || c->code == 0x89 || c->code == 0x98)
          << std::hex << c->code;
    }
  }
  EXPECT_EQ(Received(1), board0) << "the other boards' channels get nothing";
}

TEST_F(LifecycleTest, RestartCardOnSingleLineBoardsHoldsAndRestartsOnlyThatBoard) {
  Install({{0x9050}, {0x9050}, {0x9050}}, {}, ctTPPCI);
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  // These boards have one port each, so port 3 is the board with index 2.
  EXPECT_EQ(ctrl->RestartCard(3), 99);
  // The restart held the DSP (bit 2 of 0x50) and released it: it started again from its memory.
  EXPECT_EQ(world->Board(2).dspStarts, 2u);
  EXPECT_EQ(world->Board(0).dspStarts, 1u);
  EXPECT_EQ(world->Board(1).dspStarts, 1u);
  EXPECT_TRUE(world->Board(2).dspRunning);
  EXPECT_TRUE(world->Board(2).kitInterruptEnabled);
}

TEST_F(LifecycleTest, AFailedRestartLeavesTheBoardHeldAndTheOthersRunning) {
  Install({{0x9080}, {0x9080}});
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  // Eight ports exist, so 0 and 9 lie just outside the valid range of 1 to 8 on either side.
  EXPECT_EQ(ctrl->RestartCard(0), 3);
  EXPECT_EQ(ctrl->RestartCard(9), 3);
  world->SetBadWord(1, sim::ParseIntelHex(FirmwareImageText(1))->words[10].address);
  // The restart loads and verifies the image again, so a cell that went bad after the start gives
  // the same code 7 as in a start.
  EXPECT_EQ(ctrl->RestartCard(5), 7);
  EXPECT_TRUE(world->Board(1).dspHeld);
  EXPECT_FALSE(world->Board(1).kitInterruptEnabled);
  EXPECT_TRUE(world->Board(0).dspRunning);
  // A failed restart does not stop the library: board 0 goes on and the restart can be tried
  // again.
  EXPECT_TRUE(ctrl->Started());
  world->SetBadWord(1, std::nullopt);
  // Port 8 is on the same board as port 5, so any port of a board can bring it back.
  EXPECT_EQ(ctrl->RestartCard(8), 99);
  EXPECT_TRUE(world->Board(1).dspRunning);
  EXPECT_EQ(ctrl->ShutdownTellanLib(), 99);
  ExpectNothingHeld();
}

// An application may stop the library from inside an event: the dispatcher that fired it is
// still running below the handler (the sanitizer builds watch it).
TEST_F(LifecycleTest, AnEventHandlerMayShutTheLibraryDownAndStartItAgain) {
  // The handler stops, starts and stops the library while the loop is still delivering the event
  // that called it. The three results are kept for the test to check after the loop returns, and
  // the last step leaves the library shut down.
  struct StopOnBusy : ControlEvents {
    CTellanLib200Ctrl* ctrl = nullptr;
    std::vector<int16_t> results;
    void OnBusyDetected(int16_t) override {
      results.push_back(ctrl->ShutdownTellanLib());
      results.push_back(ctrl->StartTellanLib());
      results.push_back(ctrl->ShutdownTellanLib());
    }
  };
  Install({{0x9080}});
  auto sink = std::make_shared<StopOnBusy>();
  sink->ctrl = ctrl.get();
  ctrl->Events().Advise(sink);
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  ASSERT_TRUE(library().Report(2, pmBusy, 0));
  ASSERT_TRUE(library().Report(3, pmBusy, 0));  // dropped with the window
  // The handler runs in here, not in Report, which just queues. If the second report were
  // delivered too, the results would hold six entries instead of three.
  ctrl->Loop().PumpPending();
  EXPECT_EQ(sink->results, (std::vector<int16_t>{99, 99, 99}));
  ExpectNothingHeld();
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  EXPECT_EQ(ctrl->ShutdownTellanLib(), 99);
}

TEST_F(LifecycleTest, TheDestructorShutsARunningLibraryDown) {
  Install({{0x9080}});
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  // The world and the process are held by the fixture, so both can still be examined after the
  // control is gone.
  ctrl.reset();
  EXPECT_EQ(world->Usage(), sim::ResourceUsage{});
  EXPECT_EQ(library().owner, nullptr);
}

// The real threads: the event reader, the interrupt wait threads and the card side on the wall
// clock come up and all end with the shutdown.
TEST_F(LifecycleTest, OnTheRealRuntimeShutdownEndsEveryThread) {
  // This runtime uses the wall clock, so the Run below really takes 200 ms. With the box type the
  // single-line board stays unused.
  Install({{0x9080}, {0x9050}}, {}, ctTBPCI, std::make_shared<RealRuntime>());
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  Run(200ms);
  EXPECT_GT(world->Board(0).interruptsDelivered, 0u);
  // Nine as on virtual time: six start commands, the gain and the two version requests.
  EXPECT_EQ(Received(1).size(), 9u);
  EXPECT_EQ(ctrl->ShutdownTellanLib(), 99);
  ExpectNothingHeld();
}

}  // namespace
}  // namespace tellan
