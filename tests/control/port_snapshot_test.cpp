// The snapshot of the ports: a copy of what each port does, taken on the control's thread, that
// agrees with the control's own read methods.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/installation.h"

using namespace std::chrono_literals;

namespace tellan {
namespace {

// Compares the snapshot a control takes of its ports with the control's own read methods, on one
// simulated device box. The fixture's kit factory builds the box and keeps its world in world_,
// through which a test presses digits on a line from outside. A test starts the control, sets
// ports to work, runs the loop so that simulated time passes, and only then takes the snapshot.
class PortSnapshotTest : public ::testing::Test {
 protected:
  PortSnapshotTest() {
    ControlEnvironment env = ControlEnvironment::Simulated();
    // The factory keeps its own copy of runtime because env is moved into the control below. It
    // also writes through this, and world_ stays null until the control has called it.
    env.kitFactory = [runtime = env.runtime, this]() -> std::unique_ptr<DriverKit> {
      sim::Installation box;
      box.boards = {sim::BoardModel(sim::kDeviceBox)};
      auto kit = sim::MakeSimulatedDriverKit(runtime, box);
      world_ = kit->world();
      return kit;
    };
    ctrl_ = std::make_unique<CTellanLib200Ctrl>(std::move(env));
    ctrl_->SetCardType(ctTBPCI);
  }
  ~PortSnapshotTest() override {
    // The control goes first, so that it no longer exists when its recording is deleted. The
    // error_code overload keeps a failing remove from throwing out of the destructor.
    ctrl_.reset();
    std::error_code error;
    std::filesystem::remove(recording_, error);
  }

  std::shared_ptr<sim::SimWorld> world_;
  std::unique_ptr<CTellanLib200Ctrl> ctrl_;
  std::string recording_ =
      (std::filesystem::temp_directory_path() / "port_snapshot_test.wav").string();
};

TEST_F(PortSnapshotTest, BeforeAStartItHoldsNoPortsAndNoBoards) {
  const LibrarySnapshot s = ctrl_->TakeSnapshot();
  EXPECT_FALSE(s.started);
  EXPECT_TRUE(s.ports.empty());
  EXPECT_TRUE(s.boards.empty());
}

TEST_F(PortSnapshotTest, ShowsHookDigitsRecordingAndACallWhereTheyRun) {
  ASSERT_EQ(ctrl_->StartTellanLib(), 99);
  ctrl_->Loop().RunFor(500ms);
  ASSERT_EQ(ctrl_->PickUp(1, 0), 0);
  ctrl_->Loop().RunFor(500ms);
  // Comes after the pick-up and a run of the loop, so the digits arrive on a line that is already
  // off hook.
  world_->cardSide()->Port(1)->line->Press("42");
  ASSERT_EQ(ctrl_->RecordFile(2, recording_, "#"), 0);
  ASSERT_EQ(ctrl_->MakeCall(3, ctExternal, "5551234", "", true, dtTone), 0);
  // One run serves the digits, the recording and the call together. The call must still be under
  // way when it ends, as port 3 is expected to show kCall.
  ctrl_->Loop().RunFor(2s);

  const LibrarySnapshot s = ctrl_->TakeSnapshot();
  ASSERT_TRUE(s.started);
  ASSERT_EQ(s.boards.size(), 1u);
  EXPECT_TRUE(s.boards[0].open);
  EXPECT_EQ(s.boards[0].ports, 4);
  // An ASSERT, since the loop below indexes four entries.
  ASSERT_EQ(s.ports.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    const PortSnapshot& p = s.ports[static_cast<std::size_t>(i)];
    // Ports count from 1 and channels from 0: index 2 is port 3 on channel 2.
    EXPECT_EQ(p.port, i + 1);
    EXPECT_EQ(p.channel, i);
    // The loop must not run between the snapshot and these reads, or the control could move on
    // while the copy stays as it was.
    EXPECT_EQ(p.digits, ctrl_->ReadDigits(static_cast<int16_t>(i + 1)));
    EXPECT_EQ(p.recording, ctrl_->IsRecording(static_cast<int16_t>(i + 1)));
    EXPECT_EQ(p.callInProgress, ctrl_->IsCallInProgress(static_cast<int16_t>(i + 1)));
  }
  EXPECT_TRUE(s.ports[0].offHook);
  EXPECT_EQ(s.ports[0].digits, "42");
  EXPECT_TRUE(s.ports[1].recording);
  EXPECT_EQ(s.ports[2].sequence, RunningSequence::kCall);
  EXPECT_FALSE(s.ports[2].sequenceStep.empty());
  // Port 4 was given nothing to do and shows that the activity of the others does not leak into
  // it.
  EXPECT_EQ(s.ports[3].sequence, RunningSequence::kNone);
  EXPECT_FALSE(s.ports[3].offHook);

  // A later snapshot is a new copy: the earlier one keeps what it saw.
  ctrl_->StopRecordFile(2);
  // Gives the stop time to take effect and puts the next snapshot at a later time than the first.
  ctrl_->Loop().RunFor(500ms);
  EXPECT_FALSE(ctrl_->TakeSnapshot().ports[1].recording);
  EXPECT_TRUE(s.ports[1].recording);
  EXPECT_GT(ctrl_->TakeSnapshot().takenAt, s.takenAt);
}

}  // namespace
}  // namespace tellan
