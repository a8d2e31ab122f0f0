// Faults of a running card, end to end through the control on two simulated box boards: a card
// whose heartbeat stops is reported on its first port at every check until it moves again; a
// card that stops taking commands fills its FIFOs, where the next command is refused while
// nothing already queued, on that port or any other, is lost; a card that stops taking play
// entries holds its plays, which StopPlayFile still ends, while the other ports go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/automation/dispatch_object.h"
#include "tellanlib200/channel/command_codes.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellansim/card/card_engine.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"
#include "tests/common/scratch_folder.h"

namespace tellan {
namespace {

using namespace std::chrono_literals;

// The control's events as "OnName(arg,arg)", in firing order.
class EventNames final : public DispatchSink {
 public:
  explicit EventNames(const std::vector<MemberInfo>& members) : members_(members) {}
  void Invoke(DISPID dispid, const std::vector<Variant>& args) override {
    std::string line = "#" + std::to_string(dispid);
    for (const MemberInfo& m : members_) {
      if (m.dispid == dispid) line = m.name;
    }
    line += "(";
    for (size_t i = 0; i < args.size(); ++i) {
      const Variant& v = args[i].Deref();
      line += (i > 0 ? "," : "") + (v.Type() == VT_I2 ? std::to_string(v.I2()) : v.ToDebugString());
    }
    lines.push_back(line + ")");
  }
  // The lines for one event name, taken out of the log.
  std::vector<std::string> Take(const std::string& name) {
    std::vector<std::string> taken;
    std::erase_if(lines, [&](const std::string& l) {
      if (l.rfind(name + "(", 0) != 0) return false;
      taken.push_back(l);
      return true;
    });
    return taken;
  }
  std::vector<std::string> lines;

 private:
  const std::vector<MemberInfo>& members_;
};

class CardFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_->AttachCardSide(runtime_);
    ControlEnvironment env;
    env.runtime = runtime_;
    env.simulated = runtime_;
    env.kitFactory = [w = world_] { return std::make_unique<sim::SimDriverKit>(w); };
    ctrl_ = std::make_unique<CTellanLib200Ctrl>(std::move(env));
    events_ = std::make_shared<EventNames>(ctrl_->EventMembers());
    ctrl_->Advise(events_);
    ctrl_->SetCardType(ctTBPCI);
    ASSERT_EQ(ctrl_->StartTellanLib(), 99);
    Run(1s);
    NoteStartCommands();
    events_->lines.clear();
  }
  void TearDown() override { ctrl_.reset(); }

  void Run(std::chrono::milliseconds duration) { ctrl_->Loop().RunFor(duration); }
  sim::CardEngine& Engine(std::size_t board) { return world_->cardSide()->Engine(board); }
  sim::VirtualLine& FarEnd(int port) { return *world_->cardSide()->Port(port)->line; }
  // The data words of the commands SetRecordGain queued that the card took on a port's channel
  // since the start, oldest first.
  std::vector<std::uint16_t> Taken(int port) {
    const auto place = world_->cardSide()->Port(port);
    std::vector<std::uint16_t> words;
    for (const sim::ReceivedCommand& c : place->engine->Channel(place->channel).lastCommands) {
      if (c.code == static_cast<std::uint16_t>(CommandCode::kSetRecordGain)) {
        words.push_back(c.data.empty() ? 0 : c.data[0]);
      }
    }
    const size_t atStart = startGains_.count(port) ? startGains_.at(port) : 0;
    return {words.begin() + static_cast<std::ptrdiff_t>(std::min(atStart, words.size())),
            words.end()};
  }
  // What the start sent, so that Taken() shows only what a test queued.
  void NoteStartCommands() {
    for (int port = 1; port <= 8; ++port) startGains_[port] = Taken(port).size();
  }
  std::map<int, size_t> startGains_;

  std::shared_ptr<SimulatedRuntime> runtime_ = std::make_shared<SimulatedRuntime>();
  std::shared_ptr<sim::SimWorld> world_ = std::make_shared<sim::SimWorld>(
      sim::Installation{{sim::BoardModel{sim::kDeviceBox}, sim::BoardModel{sim::kDeviceBox}}, {}});
  std::unique_ptr<CTellanLib200Ctrl> ctrl_;
  std::shared_ptr<EventNames> events_;
};

// The periodic timer looks at every heartbeat each 51 ticks (about 4 s): a board whose counter
// has not moved since the last look is reported as error 1 on its first port, at each look, and
// only that board; its ports keep working, and the reports end when the counter moves again.
TEST_F(CardFaultsTest, AStoppedHeartbeatIsReportedOnTheBoardsFirstPortUntilItMovesAgain) {
  Engine(1).SetFaults(sim::CardFaults{.heartbeatStalled = true});
  Run(13s);
  const std::vector<std::string> errors = events_->Take("OnErrorDetected");
  ASSERT_GE(errors.size(), 2u);
  EXPECT_LE(errors.size(), 3u);
  for (const std::string& e : errors) EXPECT_EQ(e, "OnErrorDetected(5,1)");

  // The board still takes commands and answers them.
  EXPECT_EQ(ctrl_->SetRecordGain(6, 3), 0);
  Run(100ms);
  EXPECT_EQ(Taken(6).size(), 1u);

  Engine(1).SetFaults(sim::CardFaults{});
  Run(5s);  // one look may still find the counter where the last one left it
  events_->Take("OnErrorDetected");
  Run(13s);
  EXPECT_TRUE(events_->Take("OnErrorDetected").empty());
}

// A channel's CommandFifo holds 14 commands. While the card takes none, the 15th is refused
// (code 1); the 14 already queued reach the card in order once it takes commands again, and the
// other channels of the board and the other boards lose nothing meanwhile.
TEST_F(CardFaultsTest, AFullCommandFifoRefusesTheCommandAndLosesNothingQueued) {
  // What the card receives for each gain, from a board that takes its commands.
  std::vector<std::uint16_t> expected;
  for (int16_t gain = 1; gain <= 14; ++gain) {
    ASSERT_EQ(ctrl_->SetRecordGain(5, gain), 0);
    Run(10ms);
  }
  expected = Taken(5);
  ASSERT_EQ(expected.size(), 14u);

  Engine(0).SetFaults(sim::CardFaults{.commandsStalled = true});
  for (int16_t gain = 1; gain <= 14; ++gain) EXPECT_EQ(ctrl_->SetRecordGain(1, gain), 0) << gain;
  EXPECT_EQ(ctrl_->SetRecordGain(1, 15), 1) << "a full FIFO refuses the command";
  EXPECT_EQ(ctrl_->SetRecordGain(2, 7), 0) << "another channel of the board has its own FIFO";
  EXPECT_EQ(ctrl_->SetRecordGain(6, 7), 0);
  Run(100ms);
  EXPECT_TRUE(Taken(1).empty());
  EXPECT_EQ(Taken(6).size(), 1u) << "the other board goes on";

  Engine(0).SetFaults(sim::CardFaults{});
  Run(100ms);
  EXPECT_EQ(Taken(1), expected);
  EXPECT_EQ(Taken(2), Taken(6));
  EXPECT_EQ(ctrl_->SetRecordGain(1, 15), 0) << "room again";
  EXPECT_TRUE(events_->Take("OnErrorDetected").empty());
}

// A card that stops taking PlayEntries: the play's ring fills and stays full, the play never
// ends on its own, and the library neither spins nor waits on it. StopPlayFile ends it with one
// stop; the port plays again once the card takes entries again; the ports of the other board
// play whole meanwhile, and a recording beside the held play on the stalled board keeps all its
// sound.
TEST_F(CardFaultsTest, ACardThatStopsTakingPlayEntriesHoldsThePlayUntilStopPlayFileEndsIt) {
  test::ScratchFolder folder("tellan-faults");
  std::vector<std::uint8_t> mulaw(8000);  // one second
  for (std::size_t i = 0; i < mulaw.size(); ++i) mulaw[i] = static_cast<std::uint8_t>(i * 37 + 5);
  const std::string sig = folder / "one.sig";
  {
    const SigHeader header = MakeSigHeader(static_cast<std::uint32_t>(mulaw.size()));
    std::ofstream out(sig, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    out.write(reinterpret_cast<const char*>(mulaw.data()),
              static_cast<std::streamsize>(mulaw.size()));
  }
  // What the far end hears of a whole play: the sound, then the closing silence.
  std::vector<std::int16_t> whole;
  for (std::uint8_t b : mulaw) whole.push_back(MuLawTable[b]);
  whole.resize(whole.size() / 16 * 16 + 20 * 16, 0);

  Engine(0).SetFaults(sim::CardFaults{.playStalled = true});
  ASSERT_EQ(ctrl_->SetRecordFormat(2, ffWavePCM), 0);
  ASSERT_EQ(ctrl_->RecordFile(2, folder / "beside.wav", ""), 0);
  FarEnd(2).Send(std::vector<std::int16_t>(8000 * 4, 1000));
  FarEnd(1).TakeReceived();
  FarEnd(5).TakeReceived();
  ASSERT_EQ(ctrl_->PlayFile(1, sig, "", 0), 0);
  ASSERT_EQ(ctrl_->PlayFile(5, sig, "", 0), 0);
  Run(3s);
  EXPECT_EQ(events_->Take("OnPlayStart"),
            (std::vector<std::string>{"OnPlayStart(1)", "OnPlayStart(5)"}));
  EXPECT_EQ(events_->Take("OnPlayStop"), std::vector<std::string>{"OnPlayStop(5,0)"})
      << "the other board plays on";
  EXPECT_EQ(FarEnd(5).TakeReceived(), whole);
  EXPECT_TRUE(ctrl_->IsPlaying(1)) << "held, not ended";
  EXPECT_EQ(ctrl_->PlayFile(1, sig, "", 0), 2) << "the channel is still busy";

  EXPECT_EQ(ctrl_->StopPlayFile(1), 0);
  EXPECT_EQ(ctrl_->StopPlayFile(1), 1);
  Run(2s);
  EXPECT_EQ(events_->Take("OnPlayStop"), std::vector<std::string>{"OnPlayStop(1,3)"});
  EXPECT_FALSE(ctrl_->IsPlaying(1));
  const std::vector<std::int16_t> held = FarEnd(1).TakeReceived();
  EXPECT_TRUE(std::ranges::all_of(held, [](std::int16_t v) { return v == 0; }))
      << "nothing of the held play reached the line";

  EXPECT_EQ(ctrl_->StopRecordFile(2), 0);
  const auto place = world_->cardSide()->Port(2);
  EXPECT_EQ(place->engine->Channel(place->channel).recordEntriesLost, 0u);
  const std::uintmax_t recorded = std::filesystem::file_size(folder / "beside.wav") - 46;
  EXPECT_GE(recorded, 2u * 8000 * 45 / 10) << "the five seconds of the recording are all there";

  Engine(0).SetFaults(sim::CardFaults{});
  ASSERT_EQ(ctrl_->PlayFile(1, sig, "", 0), 0);
  Run(3s);
  EXPECT_EQ(events_->Take("OnPlayStart"), std::vector<std::string>{"OnPlayStart(1)"});
  EXPECT_EQ(events_->Take("OnPlayStop"), std::vector<std::string>{"OnPlayStop(1,0)"});
  EXPECT_EQ(FarEnd(1).TakeReceived(), whole);
  EXPECT_TRUE(events_->Take("OnErrorDetected").empty());
}

}  // namespace
}  // namespace tellan
