// The card engine driven through a SharedBlock by a test acting as the host, on the simulated
// runtime: commands in order, timed answers after their sound time, play and record at 8000
// samples per second, the heartbeat, the far end's signalling, interrupts and fault points.
#include "tellansim/card/card_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/command_codes.h"
#include "tellanlib200/channel/shared_block.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellansim/card/card_report.h"
#include "tellansim/card/dsp_firmware.h"
#include "tellansim/line/line_wav.h"
#include "tests/common/scratch_folder.h"

namespace tellan::sim {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The block carries plain 16-bit words, so expectations compare against these converted codes
// rather than against the enums.
constexpr std::uint16_t Cmd(CommandCode c) { return CodeWord(c); }
constexpr std::uint16_t Ev(CardEventCode c) { return CodeWord(c); }

// One event as the host got it. The time is when the host read it, which equals the time of the
// engine's step only while the host reads after each step; with reading switched off it is later.
struct Seen {
  milliseconds at;
  int channel;
  EventEntry event;
};

// A host over a test buffer and one engine stepping every 2 ms on a simulated runtime. The host
// reads every event right after each step (unless told not to) and notes when it saw it.
class CardEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { Build(block::kBoxBoardType, 0); }

  // Replaces the block, the host and the engine together, and can be called again in the middle of
  // a test. It keeps the clock, the seen events and the recorded interrupts, so a test that
  // rebuilds has to clear those lists itself and measure times from its own start.
  void Build(int boardType, int cardIndex) {
    // The periodic callback looks up engine_ at each call. If the old part kept running, it would
    // step the new engine as well, giving two steps per 2 ms and doubling its speed.
    if (part_ != PartId::kNone) runtime_.StopPart(part_);
    buffer_ = std::make_shared<DmaBuffer>(block::SharedBlockSize(2), 0x1000);
    // The host works directly on the bytes of buffer_, so the two are replaced as a pair and in
    // this order.
    host_.emplace(std::as_writable_bytes(buffer_->bytes()));
    const std::uint8_t channels = boardType == block::kBoxBoardType ? 4 : 1;
    // The block describes the cards from place 0 up to the one under test. For card 1 that makes
    // two setups, so the engine has a neighbour in front of it whose area it must leave alone.
    std::vector<SharedBlock::BoardSetup> setups(
        static_cast<std::size_t>(cardIndex) + 1,
        {static_cast<std::uint8_t>(boardType), channels, 0, 0});
    ASSERT_TRUE(host_->InitSharedBlock(7, setups));
    card_ = cardIndex;
    link_ = CardLink{true, 1, cardIndex, buffer_, nullptr, false};
    CardEngine::Board board;
    board.boardType = boardType;
    // The engine asks for the link through this callback, so a test can hold or restart the card
    // just by changing link_ between steps.
    board.link = [this] { return link_; };
    board.raiseInterrupt = [this] {
      interrupts_.push_back(Now());
      return true;
    };
    engine_ = std::make_unique<CardEngine>(std::move(board));
    part_ = runtime_.StartPeriodicPart("card", 2ms, [this] { engine_->Step(); });
  }

  milliseconds Now() const { return std::chrono::duration_cast<milliseconds>(runtime_.Now()); }

  // The FIFO has room for 14 commands per channel, so a test has to Run before it sends a
  // fifteenth. A failed assertion here leaves only this helper; the test marks the failure and
  // carries on.
  void Send(int channel, CommandCode code, std::vector<std::uint16_t> data = {}) {
    ASSERT_TRUE(host_->PutCommand(card_, channel, CodeWord(code), data));
  }

  // Advances 2 ms at a time, taking the events after every step.
  void Run(milliseconds duration) {
    // Time moves in whole steps, so a duration that is not a multiple of 2 ms runs on to the next
    // step: Run(5ms) advances 6 ms.
    const milliseconds end = Now() + duration;
    while (Now() < end) {
      runtime_.AdvanceBy(2ms);
      // The events then stay in the block, which lets a test fill the FIFO or leave work waiting
      // for the interrupt.
      if (!reading_) continue;
      // Going through each place, including those beyond the board's own channels, also catches an
      // event put under the wrong channel. Within one step seen_ is therefore ordered by channel,
      // and events of different channels do not show which came first.
      for (int ch = 0; ch < block::kChannelPlaces; ++ch) {
        while (const auto e = host_->ReadCardEvent(card_, ch)) seen_.push_back({Now(), ch, *e});
      }
    }
  }

  std::vector<Seen> SeenOf(std::uint16_t code) const {
    std::vector<Seen> out;
    for (const Seen& s : seen_) {
      if (s.event.code == code) out.push_back(s);
    }
    return out;
  }

  // Entries whose samples count up from `first`.
  static std::vector<PlayEntry> Ramp(int entries, int first = 1) {
    std::vector<PlayEntry> out(static_cast<std::size_t>(entries));
    int v = first;
    for (PlayEntry& e : out) {
      for (auto& s : e) s = static_cast<std::int16_t>(v++);
    }
    return out;
  }
  void Queue(const std::vector<PlayEntry>& entries, int channel = 0) {
    for (const PlayEntry& e : entries) ASSERT_TRUE(host_->PutPlayEntry(card_, channel, e));
  }
  static std::vector<std::int16_t> Flat(const std::vector<PlayEntry>& entries) {
    std::vector<std::int16_t> out;
    for (const PlayEntry& e : entries) out.insert(out.end(), e.begin(), e.end());
    return out;
  }

  // The simulated clock starts at 0 and the first step falls at 2 ms, which is why tests that do
  // not rebuild can expect absolute times.
  SimulatedRuntime runtime_;
  PartId part_ = PartId::kNone;
  std::shared_ptr<DmaBuffer> buffer_;
  std::optional<SharedBlock> host_;
  int card_ = 0;
  CardLink link_;
  std::unique_ptr<CardEngine> engine_;
  bool reading_ = true;
  std::vector<Seen> seen_;
  std::vector<milliseconds> interrupts_;
};

// Channel 1 gets exactly 14 commands, as many as its FIFO holds, so a single 2 ms step has to take
// them all. Channel state is checked through Channel(1), while impedance, volume, tone and DTMF
// values land in the settings shared by the board, whichever channel carried them.
TEST_F(CardEngineTest, TakesCommandsInOrderAndKeepsWhatTheySet) {
  Send(1, CommandCode::kPickUp);
  Send(1, CommandCode::kEnableAnswerDetection, {88, 4});
  Send(1, CommandCode::kEnableCallProgress, {1500});
  Send(1, CommandCode::kEnablePulseDetection);
  Send(1, CommandCode::kEnableBusyDetection);
  Send(1, CommandCode::kSetDetectionType, {2});
  Send(1, CommandCode::kPhoneOn);
  Send(1, CommandCode::kMicOn);
  Send(1, CommandCode::kSetRecordGain, {20});
  Send(1, CommandCode::kSetConferenceGain, {3, 7});
  Send(1, CommandCode::kImpedance900);
  Send(1, CommandCode::kVolumeThree);
  // Negative values travel as their 16-bit pattern: -2758 is sent as 62778 and has to come back
  // unchanged.
  Send(1, CommandCode::kSetToneFrequency, {static_cast<std::uint16_t>(-2758)});
  // Send accepts only known codes, so this one goes to the host directly. An unknown command is
  // counted and still kept in the history with its data.
  ASSERT_TRUE(host_->PutCommand(card_, 1, 0x1234, std::vector<std::uint16_t>{7}));
  Send(0, CommandCode::kSetDtmfLevels, {2052, 4095});
  Send(0, CommandCode::kSetDtmfTiming, {80, 60});
  Send(0, CommandCode::kSetTwist, {10, 0, 7});
  Send(0, CommandCode::kSetFirstFaxFrequency, {1});
  Send(0, CommandCode::kSetSecondFaxFrequency);  // a word short: kept, otherwise ignored
  Run(2ms);

  EXPECT_EQ(host_->WaitingCommands(card_, 0), 0);
  EXPECT_EQ(host_->WaitingCommands(card_, 1), 0);
  const ChannelSnapshot c = engine_->Channel(1);
  EXPECT_TRUE(c.offHook && c.answerDetection && c.callProgress && c.pulseDetection &&
              c.busyDetection);
  EXPECT_TRUE(c.phoneOn && c.micOn);
  EXPECT_EQ(c.answerWords, (std::array<std::uint16_t, 2>{88, 4}));
  EXPECT_EQ(c.callProgressTime, 1500);
  EXPECT_EQ(c.detectionType, 2);
  EXPECT_EQ(c.recordGain, 20);
  EXPECT_EQ(c.conferenceGain, (std::array<std::uint16_t, 2>{3, 7}));
  EXPECT_EQ(c.unknownCommands, 1u);
  ASSERT_EQ(c.lastCommands.size(), 14u);
  EXPECT_EQ(c.lastCommands.front(), (ReceivedCommand{Cmd(CommandCode::kPickUp), {}}));
  EXPECT_EQ(c.lastCommands[1],
            (ReceivedCommand{Cmd(CommandCode::kEnableAnswerDetection), {88, 4}}));
  EXPECT_EQ(c.lastCommands.back(), (ReceivedCommand{0x1234, {7}}));

  const BoardSettings b = engine_->Settings();
  EXPECT_EQ(b.impedance, 900);
  EXPECT_EQ(b.volume, 3);
  EXPECT_EQ(b.toneFrequency, std::optional<std::uint16_t>(static_cast<std::uint16_t>(-2758)));
  EXPECT_EQ(b.dtmfLevels, (std::array<std::uint16_t, 2>{2052, 4095}));
  EXPECT_EQ(b.dtmfTiming, (std::array<std::uint16_t, 2>{80, 60}));
  EXPECT_EQ(b.twist, (std::array<std::uint16_t, 3>{10, 0, 7}));
  EXPECT_EQ(b.firstFaxFrequency, std::optional<std::uint16_t>(1));
  EXPECT_FALSE(b.secondFaxFrequency.has_value());

  // Going back is kept as well.
  Send(1, CommandCode::kHangUp);
  Send(1, CommandCode::kDisableAnswerDetection);
  Send(1, CommandCode::kDisableCallProgress);
  Send(1, CommandCode::kDisablePulseDetection);
  Send(1, CommandCode::kDisableBusyDetection);
  Send(1, CommandCode::kPhoneOff);
  Send(1, CommandCode::kMicOff);
  Run(2ms);
  const ChannelSnapshot off = engine_->Channel(1);
  EXPECT_FALSE(off.offHook || off.answerDetection || off.callProgress || off.pulseDetection ||
               off.busyDetection || off.phoneOn || off.micOn);
}

// Of 40 commands with gains 0 to 39 the first 8 fall out of the history, so the oldest one left
// carries 8 and the newest 39. commandsTaken still counts all 40.
TEST_F(CardEngineTest, KeepsTheLast32CommandsOldestFirstAndReportsThem) {
  for (std::uint16_t i = 0; i < 40; ++i) {
    Send(2, CommandCode::kSetRecordGain, {i});
    // Sending in tens, with one step after each ten, stays below the FIFO's 14.
    if (i % 10 == 9) Run(2ms);  // at most 14 wait in the FIFO
  }
  const ChannelSnapshot c = engine_->Channel(2);
  ASSERT_EQ(c.lastCommands.size(), kCommandHistory);
  EXPECT_EQ(c.lastCommands.front().data, std::vector<std::uint16_t>{8});
  EXPECT_EQ(c.lastCommands.back().data, std::vector<std::uint16_t>{39});
  EXPECT_EQ(c.commandsTaken, 40u);

  EXPECT_EQ(CommandLine({0x97, {88, 4}}), "command 0x0097 88 4");
  // The word holds 62778, yet the report line shows it as the signed value -2758.
  EXPECT_EQ(CommandLine({0x11A, {static_cast<std::uint16_t>(-2758)}}), "command 0x011A -2758");
  const std::string report = CardReport(c, engine_->Settings());
  EXPECT_NE(report.find("hook on-hook\n"), std::string::npos);
  // Two neighbouring lines in one search string prove the order of the report as well as its
  // contents; the final line is checked as the end of the text.
  EXPECT_NE(report.find("command 0x012D 8\ncommand 0x012D 9\n"), std::string::npos);
  EXPECT_TRUE(report.ends_with("command 0x012D 39\n"));
}

struct TimedCase {
  const char* name;
  CommandCode code;
  std::vector<std::uint16_t> words;
  std::optional<std::vector<std::uint16_t>> dtmfTiming;  // a 0x107 sent first
  int answerMs;
  TimedCommand answer;
};

// The expected times follow from the words sent. A tone digit takes its on time plus its off time,
// so two digits at 100+100 take 400 ms and at 50+30 take 160 ms. The word 8000 between digits is a
// pause in samples, one second, giving 200 + 1000 + 200 = 1400 ms. A pulse digit takes 700 ms plus
// 100 ms per pulse: 900 for 2, and 1700 for 0 with its ten pulses.
TEST_F(CardEngineTest, AnswersTimedCommandsOnceTheirSoundTimeIsOver) {
  // An empty fourth field means that no timing command is sent, so the default of 100+100 ms
  // applies. Commands without any sound time, and a flash of 4 samples (half a millisecond), are
  // still answered no earlier than the next step, at 2 ms.
  const std::vector<TimedCase> cases = {
      {"tone 12, 100+100 ms", CommandCode::kToneDial, {1, 2}, {}, 400, TimedCommand::kToneDial},
      {"tone 1, pause 1 s, 2",
       CommandCode::kToneDial,
       {1, 8000, 2},
       {},
       1400,
       TimedCommand::kToneDial},
      {"tone 12, 50+30 ms",
       CommandCode::kToneDial,
       {1, 2},
       {{50, 30}},
       160,
       TimedCommand::kToneDial},
      {"tone, nothing to dial", CommandCode::kToneDial, {}, {}, 2, TimedCommand::kToneDial},
      {"pulse 2", CommandCode::kPulseDial, {2}, {}, 900, TimedCommand::kPulseDial},
      {"pulse 0 is ten pulses", CommandCode::kPulseDial, {0}, {}, 1700, TimedCommand::kPulseDial},
      {"pulse # has no pulses", CommandCode::kPulseDial, {15}, {}, 700, TimedCommand::kPulseDial},
      {"flash 800 samples", CommandCode::kFlash, {800}, {}, 100, TimedCommand::kFlash},
      {"flash 0", CommandCode::kFlash, {0}, {}, 2, TimedCommand::kFlash},
      {"flash shorter than a step", CommandCode::kFlash, {4}, {}, 2, TimedCommand::kFlash},
  };
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh engine for each case drops the timing an earlier case has set. The clock goes on, so
    // the answer is measured from start.
    Build(block::kBoxBoardType, 0);
    seen_.clear();
    if (c.dtmfTiming) Send(3, CommandCode::kSetDtmfTiming, *c.dtmfTiming);
    Send(3, c.code, c.words);
    const milliseconds start = Now();
    // The extra 200 ms would show a second answer, which must not come.
    Run(milliseconds(c.answerMs + 200));
    const auto answers = SeenOf(Ev(CardEventCode::kTimedCommandEnded));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].at - start, milliseconds(c.answerMs));
    EXPECT_EQ(answers[0].channel, 3);
    EXPECT_EQ(answers[0].event.data, static_cast<std::uint16_t>(c.answer));
  }
}

// Channel 0 flashes for 100 ms and only then dials one digit of 200 ms, so its answers come at 100
// and 300 ms. Channel 1 dials at the same time, which shows that the waiting is per channel; its
// 600 ms of digits are cut off by the hang-up taken at 102 ms.
TEST_F(CardEngineTest, TimedCommandsRunOneAfterTheOtherAndEndWithTheLine) {
  Send(0, CommandCode::kFlash, {800});
  Send(0, CommandCode::kToneDial, {5});
  Send(1, CommandCode::kToneDial, {1, 2, 3});
  Run(100ms);
  // The command being carried out counts here too: nothing else is queued on channel 1, yet the
  // count is 1 until the hang-up clears it.
  EXPECT_EQ(engine_->Channel(1).timedCommands, 1u);
  Send(1, CommandCode::kHangUp);
  Run(1s);
  const auto answers = SeenOf(Ev(CardEventCode::kTimedCommandEnded));
  ASSERT_EQ(answers.size(), 2u) << "the hang-up ends channel 1's dialling unanswered";
  EXPECT_EQ(answers[0].at, 100ms);
  EXPECT_EQ(answers[0].event.data, 3);
  EXPECT_EQ(answers[1].at, 300ms);
  EXPECT_EQ(answers[1].event.data, 1);
  EXPECT_EQ(engine_->Channel(1).timedCommands, 0u);
}

// Each request has its own event code, and the answers have to arrive in the order of the
// requests. The values are compared with the firmware image for the board type, so a new image
// needs no change here.
TEST_F(CardEngineTest, AnswersVersionRequestsWithTheVersionsOfItsImage) {
  Send(0, CommandCode::kRequestVersion);
  Send(0, CommandCode::kRequestOtherVersion);
  Run(4ms);
  const DspImage* image = DspImageForType(block::kBoxBoardType);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].event.code, Ev(CardEventCode::kFirmwareVersion));
  EXPECT_EQ(seen_[0].event.data, image->firmwareVersion);
  EXPECT_EQ(seen_[1].event.code, Ev(CardEventCode::kDriverVersion));
  EXPECT_EQ(seen_[1].event.data, image->driverVersion);
  EXPECT_NE(image->firmwareVersion, 0);
  EXPECT_NE(image->driverVersion, 0);
}

// An entry holds 16 samples, exactly one 2 ms step, so 250 entries take 500 ms and half of them
// are gone after 250 ms. The step at 500 ms takes the last entry, and the step at 502 ms finds the
// ring empty with the end of the file marked and reports the end.
TEST_F(CardEngineTest, PlaysHalfASecondInHalfASecondAndReportsTheEndAfterTheDrain) {
  const auto entries = Ramp(250);
  Queue(entries);
  host_->SetPlayState(card_, 0, PlayState::kEndOfFile);  // a short file: all of it is queued
  Send(0, CommandCode::kStartPlay);
  Run(250ms);
  EXPECT_EQ(host_->PlayRingFill(card_, 0), 125);
  Run(250ms);
  EXPECT_EQ(host_->PlayRingFill(card_, 0), 0);
  EXPECT_TRUE(SeenOf(Ev(CardEventCode::kPlayFinished)).empty())
      << "the last entry is still sounding";
  Run(10ms);
  const auto finished = SeenOf(Ev(CardEventCode::kPlayFinished));
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].at, 502ms);
  EXPECT_EQ(engine_->Line(0).Received(), Flat(entries));
  EXPECT_FALSE(engine_->Channel(0).playing);
  EXPECT_EQ(engine_->Channel(0).entriesPlayed, 250u);
}

// The play state decides what an empty ring means. Five entries last until 10 ms, then five steps
// up to 20 ms find nothing and send silence, each counted as an underrun. After three more entries
// at 22, 24 and 26 ms the state says end of file, so the empty ring at 28 ms ends the play.
TEST_F(CardEngineTest, AnEmptyRingBeforeTheEndOfTheFilePlaysSilence) {
  Queue(Ramp(5));
  host_->SetPlayState(card_, 0, PlayState::kChunkQueued);
  Send(0, CommandCode::kStartPlay);
  Run(20ms);
  EXPECT_TRUE(SeenOf(Ev(CardEventCode::kPlayFinished)).empty());
  EXPECT_EQ(engine_->Channel(0).playUnderruns, 5u);
  const auto more = Ramp(3, 1000);
  Queue(more);
  host_->SetPlayState(card_, 0, PlayState::kEndOfFile);
  Run(20ms);
  const auto finished = SeenOf(Ev(CardEventCode::kPlayFinished));
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].at, 28ms);
  std::vector<std::int16_t> expected = Flat(Ramp(5));
  // The gap must stand in the line's sound as five steps of 16 zeros; leaving it out would shift
  // whatever follows.
  expected.resize(expected.size() + 5 * 16, 0);
  const auto tail = Flat(more);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(engine_->Line(0).Received(), expected);
}

TEST_F(CardEngineTest, StopsOnStopCommandAndOnTheMarkerEntry) {
  // 0x8A: the rest stays in the ring, and no end report follows.
  Queue(Ramp(100));
  host_->SetPlayState(card_, 0, PlayState::kEndOfFile);
  Send(0, CommandCode::kStartPlay);
  Run(50ms);
  // Commands are taken before the sound of the same step. The stop is taken at 52 ms and no 26th
  // entry goes out, which leaves 25 on the line and 75 in the ring.
  Send(0, CommandCode::kStopPlay);
  Run(50ms);
  EXPECT_EQ(engine_->Line(0).ReceivedCount(), 25u * 16);
  EXPECT_EQ(host_->PlayRingFill(card_, 0), 75);
  EXPECT_TRUE(SeenOf(Ev(CardEventCode::kPlayFinished)).empty());

  // The marker: sixteen 0xFE bytes first; fifteen are not enough.
  PlayEntry marker = Ramp(1, 5000)[0];
  // Only the first 16 bytes, or 8 samples, are overwritten; the second half keeps its ramp values,
  // so the check must not ask for more than those bytes.
  std::memset(marker.data(), 0xFE, 16);
  PlayEntry almost = marker;
  // The last of the sixteen bytes differs, so this entry is ordinary sound and has to reach the
  // line.
  reinterpret_cast<std::uint8_t*>(almost.data())[15] = 0xFD;
  host_->ResetPlayRing(card_, 1);
  auto head = Ramp(10);
  head.push_back(almost);
  Queue(head, 1);
  Queue({marker, marker}, 1);
  Queue(Ramp(10, 3000), 1);
  host_->SetPlayState(card_, 1, PlayState::kEndOfFile);
  Send(1, CommandCode::kStartPlay);
  Run(100ms);
  EXPECT_EQ(engine_->Line(1).Received(), Flat(head));
  EXPECT_FALSE(engine_->Channel(1).playing);
  // 23 entries are queued: 11 are played, the first marker is taken from the ring without being
  // heard, and 11 are left.
  EXPECT_EQ(host_->PlayRingFill(card_, 1), 11) << "the second marker and what follows stay";
  EXPECT_TRUE(SeenOf(Ev(CardEventCode::kPlayFinished)).empty());
}

// A record entry holds 160 samples, or 20 ms, so one second gives 50 entries and 8000 samples. The
// far end sends 9000 so that its sound does not run out within the measured second. Each of the
// three states has to make the engine record alike.
TEST_F(CardEngineTest, RecordsTheFarEndAtFiftyEntriesPerSecondWhileAsked) {
  for (RecordState state :
       {RecordState::kStarted, RecordState::kRecording, RecordState::kStreamToApp}) {
    SCOPED_TRACE(static_cast<int>(state));
    Build(block::kBoxBoardType, 0);
    std::vector<std::int16_t> far(9000);
    for (std::size_t i = 0; i < far.size(); ++i) far[i] = static_cast<std::int16_t>(i);
    engine_->Line(2).Send(far);
    host_->SetRecordState(card_, 2, state);
    Run(1s);
    ASSERT_EQ(host_->RecordRingFill(card_, 2), 50);
    std::vector<std::int16_t> got;
    RecordEntry entry;
    while (host_->GetRecordEntry(card_, 2, entry))
      got.insert(got.end(), entry.begin(), entry.end());
    EXPECT_EQ(got, std::vector<std::int16_t>(far.begin(), far.begin() + 8000));
    EXPECT_EQ(host_->RecordRingFill(card_, 1), 0) << "only the asking channel records";
  }
  // The ring was emptied by the loop above, so any entry found after this second would have been
  // recorded without being asked for.
  host_->SetRecordState(card_, 2, RecordState::kNone);
  Run(1s);
  EXPECT_EQ(host_->RecordRingFill(card_, 2), 0);
}

// Three seconds make 150 entries. The ring takes 119 and the other 31 are counted as lost instead
// of overwriting what the host has not read yet. Once 10 are read, 109 remain, and 100 ms add 5
// more to reach 114.
TEST_F(CardEngineTest, NeverOverfillsTheRecordRing) {
  host_->SetRecordState(card_, 0, RecordState::kRecording);
  Run(3s);  // 150 entries of sound, nobody drains
  EXPECT_EQ(host_->RecordRingFill(card_, 0), 119);
  const ChannelSnapshot c = engine_->Channel(0);
  EXPECT_EQ(c.recordEntriesPut, 119u);
  EXPECT_EQ(c.recordEntriesLost, 31u);
  RecordEntry entry;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(host_->GetRecordEntry(card_, 0, entry));
  Run(100ms);
  EXPECT_EQ(host_->RecordRingFill(card_, 0), 114);
}

// One second has 500 steps and so 500 beats. The two ways of stopping differ: with the stalled
// fault the engine stays active, while a held card stops working altogether and leaves its
// commands in the FIFO.
TEST_F(CardEngineTest, HeartbeatAdvancesEveryStepUntilStalledOrHeld) {
  const std::uint32_t start = host_->Heartbeat(card_);
  Run(1s);
  EXPECT_EQ(host_->Heartbeat(card_) - start, 500u);
  engine_->SetFaults(CardFaults{.heartbeatStalled = true});
  const std::uint32_t stalled = host_->Heartbeat(card_);
  Run(1s);
  EXPECT_EQ(host_->Heartbeat(card_), stalled);
  EXPECT_TRUE(engine_->Active()) << "a stalled heartbeat is the only fault";

  engine_->SetFaults(CardFaults{});
  link_.running = false;  // held
  Send(0, CommandCode::kPickUp);
  Run(100ms);
  EXPECT_FALSE(engine_->Active());
  EXPECT_EQ(host_->Heartbeat(card_), stalled);
  EXPECT_EQ(host_->WaitingCommands(card_, 0), 1) << "a held DSP takes nothing";
}

// The card side repeats quiet steps within one wake: such a step counts (tick, heartbeat) and
// leaves what arrived meanwhile to the next full step; after a busy step it is a full one.
TEST_F(CardEngineTest, AStepRepeatedAfterAQuietOneOnlyCounts) {
  Run(100ms);
  ASSERT_TRUE(engine_->Quiet());
  const std::uint32_t beat = host_->Heartbeat(card_);
  const std::uint64_t steps = engine_->Stats().steps;
  Send(0, CommandCode::kPickUp);
  engine_->RepeatStep();
  EXPECT_EQ(host_->Heartbeat(card_), beat + 1);
  EXPECT_EQ(engine_->Stats().steps, steps + 1);
  EXPECT_EQ(host_->WaitingCommands(card_, 0), 1);

  engine_->Step();
  EXPECT_EQ(host_->WaitingCommands(card_, 0), 0);
  EXPECT_TRUE(engine_->Channel(0).offHook);
  ASSERT_FALSE(engine_->Quiet());
  Send(0, CommandCode::kHangUp);
  engine_->RepeatStep();
  EXPECT_EQ(host_->WaitingCommands(card_, 0), 0);
  EXPECT_FALSE(engine_->Channel(0).offHook);
  EXPECT_EQ(host_->Heartbeat(card_), beat + 3);
}

// Hook state, command history and DTMF timing must all return to their defaults after a restart.
// With 50+50 ms the digit would have been answered within the first 100 ms, so a second of waiting
// is ample to show that its answer never comes.
TEST_F(CardEngineTest, ANewStartBeginsWithAFreshCard) {
  Send(0, CommandCode::kPickUp);
  Send(0, CommandCode::kSetDtmfTiming, {50, 50});
  Send(0, CommandCode::kToneDial, {1});
  Run(10ms);
  link_.running = false;
  Run(10ms);
  link_.running = true;
  // A restart shows itself to the engine as a running link with a higher start count; the held
  // card in the heartbeat test changes the running flag alone.
  link_.starts = 2;
  Run(1s);
  const ChannelSnapshot c = engine_->Channel(0);
  EXPECT_FALSE(c.offHook);
  EXPECT_TRUE(c.lastCommands.empty());
  EXPECT_EQ(engine_->Settings().dtmfTiming, (std::array<std::uint16_t, 2>{100, 100}));
  EXPECT_TRUE(SeenOf(Ev(CardEventCode::kTimedCommandEnded)).empty())
      << "the dial died with the DSP";
}

// The single step advances only the heartbeat of place 1, while place 0 stays at zero. Line
// indexes are checked against the board's channel count, so index 1 throws on a board with one
// line.
TEST_F(CardEngineTest, ServesItsOwnPlaceInTheBlockOnASingleLineBoard) {
  Build(block::kSingleLineBoardType, 1);
  EXPECT_EQ(engine_->ChannelCount(), 1);
  EXPECT_THROW(engine_->Line(1), std::out_of_range);
  Send(0, CommandCode::kRequestVersion);
  Run(2ms);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].event.data, DspImageForType(block::kSingleLineBoardType)->firmwareVersion);
  EXPECT_EQ(host_->Heartbeat(0), 0u);
  EXPECT_EQ(host_->Heartbeat(1), 1u);
  EXPECT_EQ(engine_->CardIndex(), 1);
}

// A burst gives 20 events, 50 ms apart, from 2 to 952 ms. The next burst starts at 5002 ms, five
// seconds after the first, hence the one gap of 4050 ms between events 19 and 20.
TEST_F(CardEngineTest, FarEndRingBurstsGiveRingEventsEvery50ms) {
  engine_->Line(0).Ring(2);
  Run(7s);
  const auto rings = SeenOf(Ev(CardEventCode::kRing));
  ASSERT_EQ(rings.size(), 40u);
  for (std::size_t i = 1; i < rings.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rings[i].at - rings[i - 1].at, i == 20 ? 4050ms : 50ms);
  }
  EXPECT_EQ(rings.front().at, 2ms);
  EXPECT_TRUE(engine_->Line(0).SignalsIdle());

  // Going off hook answers: the rest of the call never rings.
  seen_.clear();
  engine_->Line(0).Ring(3);
  Run(300ms);
  // The six events fall 0 to 250 ms after the burst begins. The pick-up is taken in the very step
  // where the seventh was due, so the hook must change before the line's signals are looked at.
  Send(0, CommandCode::kPickUp);
  Run(10s);
  EXPECT_EQ(SeenOf(Ev(CardEventCode::kRing)).size(), 6u);
  EXPECT_TRUE(engine_->Line(0).SignalsIdle());
}

// The far end's signals form one queue played in line time. Each digit takes 100 ms of tone and
// 100 ms of gap, so the two are reported at 100 and 300 ms and the queue moves on at 400 ms. The
// nine reports without a length then come in one step, and the pause puts off the last event to
// 500 ms.
TEST_F(CardEngineTest, FarEndSignalsBecomeTheChannelsEventsInLineTime) {
  VirtualLine& line = engine_->Line(3);
  EXPECT_FALSE(line.Digits("1x")) << "nothing queued for a string with a non-digit";
  // A code that is not one of the line's errors is refused and must leave nothing in the queue;
  // the exact event list below would show it.
  EXPECT_FALSE(line.Error(0x42));
  ASSERT_TRUE(line.Digits("1#"));
  line.RingBack();
  line.DialTone();
  line.Answer(77);
  line.Busy();
  line.Fax();
  line.LineReady();
  line.LineOff();
  ASSERT_TRUE(line.Error(0x113));
  ASSERT_TRUE(line.Error(0xF2));
  line.Pause(100ms);
  line.Event(0x1234, 9);
  Run(1s);

  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
      {0x1C, 1}, {0x1C, 15}, {0x1D, 0}, {0x1E, 0},  {0x1F, 77}, {0x21, 0},
      {0x22, 0}, {0x25, 0},  {0x27, 0}, {0x113, 0}, {0xF2, 0},  {0x1234, 9}};
  ASSERT_EQ(seen_.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen_[i].channel, 3);
    EXPECT_EQ(seen_[i].event.code, expected[i].first);
    EXPECT_EQ(seen_[i].event.data, expected[i].second);
  }
  EXPECT_EQ(seen_[0].at, 100ms);  // a digit is reported at the end of its tone
  EXPECT_EQ(seen_[1].at, 300ms);
  EXPECT_EQ(seen_[2].at, 400ms);  // the reports follow the last digit's gap at once
  EXPECT_EQ(seen_[10].at, 400ms);
  EXPECT_EQ(seen_[11].at, 500ms);
}

// Events pass through a list inside the card before they reach the FIFO's 14 places. With 20
// events, 14 go into the block and 6 wait in the card.
TEST_F(CardEngineTest, EventsWaitForRoomInTheFifoAndOverflowIsCounted) {
  reading_ = false;
  for (int i = 0; i < 20; ++i) engine_->Line(0).Event(0x1D);
  Run(2ms);
  EXPECT_EQ(host_->WaitingEvents(card_, 0), 14);
  reading_ = true;
  Run(10ms);
  EXPECT_EQ(seen_.size(), 20u) << "the six that waited in the card came once there was room";

  reading_ = false;
  for (int i = 0; i < 100; ++i) engine_->Line(0).Event(0x1D);
  Run(2ms);
  // The limit applies before anything moves to the FIFO: of 100 events arriving in one step 64 are
  // kept and 36 lost, and then 14 of the kept ones go to the block. Filling the FIFO first would
  // have lost only 22.
  EXPECT_EQ(engine_->Channel(0).eventsLost, 100u - kPendingEventLimit) << "the card keeps 64";
  EXPECT_EQ(host_->WaitingEvents(card_, 0), 14);
}

TEST_F(CardEngineTest, RaisesTheInterruptForEventsRecordEntriesAndWhileWorkWaits) {
  Run(100ms);
  EXPECT_TRUE(interrupts_.empty()) << "an idle card keeps quiet";

  engine_->Line(0).DialTone();
  Run(10ms);
  // A new event interrupts in its own step and does not wait for a service step.
  EXPECT_EQ(interrupts_, std::vector<milliseconds>{102ms});

  // Unread events: every 40 ms until the host takes them.
  interrupts_.clear();
  reading_ = false;
  engine_->Line(0).Busy();
  // The event at 112 ms interrupts at once. Service steps fall at 2, 42, 82 and so on, so the
  // unread event is announced again at 122 and 162 ms.
  Run(60ms);
  // The service steps fall every 40 ms from the engine's first step (2 ms), busy or idle.
  EXPECT_EQ(interrupts_, (std::vector<milliseconds>{112ms, 122ms, 162ms}));

  // Recording: the entries wait for the next service step, so four channels recording out of
  // step still wake the host once per 40 ms.
  reading_ = true;
  // One step with reading on takes the old event out of the block, so that it cannot cause
  // interrupts in the recording part.
  Run(2ms);
  for (int ch = 0; ch < 4; ++ch) {
    host_->SetRecordState(card_, ch, RecordState::kRecording);
    // The four starts lie 6 ms apart, so the channels complete their 20 ms entries in different
    // steps. An interrupt per entry would show up as many more than five.
    Run(6ms);
  }
  interrupts_.clear();
  // This runs from 196 to 396 ms and covers the service steps at 202, 242, 282, 322 and 362 ms.
  Run(200ms);
  EXPECT_EQ(interrupts_.size(), 5u);
  for (const milliseconds at : interrupts_) EXPECT_EQ(at.count() % 40, 2) << at.count();
  for (int ch = 0; ch < 4; ++ch) EXPECT_GT(host_->RecordRingFill(card_, ch), 0);
}

TEST_F(CardEngineTest, SeededFaultsDropEventsAndDelayInterruptsReproducibly) {
  // A probability of 1.0 makes both faults certain. The dropped event counts as lost and must not
  // raise an interrupt either, since the interrupt list checked further down is not cleared in
  // between.
  engine_->SetFaults(
      CardFaults{.seed = 1, .dropEvent = 1.0, .lateInterrupt = 1.0, .lateInterruptSteps = 25});
  engine_->Line(0).DialTone();
  Run(100ms);
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(engine_->Channel(0).eventsLost, 1u);

  engine_->SetFaults(CardFaults{.seed = 1, .lateInterrupt = 1.0, .lateInterruptSteps = 25});
  engine_->Line(0).DialTone();
  Run(100ms);
  ASSERT_EQ(seen_.size(), 1u);
  // The host polls after each step and so sees the event at once; only the interrupt is late, by
  // 25 steps of 2 ms.
  EXPECT_EQ(interrupts_, std::vector<milliseconds>{seen_[0].at + 50ms});

  // Half the events lost, the same half for the same seed.
  auto lossPattern = [this](std::uint64_t seed) {
    // Rebuilding and setting the seed again gives each run the same starting point. The 14
    // numbered events just fit the FIFO, so a missing number can come only from the fault.
    Build(block::kBoxBoardType, 0);
    seen_.clear();
    engine_->SetFaults(CardFaults{.seed = seed, .dropEvent = 0.5});
    for (std::uint16_t i = 0; i < 14; ++i) engine_->Line(0).Event(0x1D, i);
    Run(2ms);
    std::vector<std::uint16_t> kept;
    for (const Seen& s : seen_) kept.push_back(s.event.data);
    return kept;
  };
  const std::uint64_t seed = 0x5EED;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const auto first = lossPattern(seed);
  EXPECT_EQ(lossPattern(seed), first);
  // A result with all or none of the events would repeat just as well, so the seed in use has to
  // give a real mixture.
  EXPECT_GT(first.size(), 0u);
  EXPECT_LT(first.size(), 14u);
}

TEST(VirtualLineTest, SendsAndCapturesWavFilesOfTheLine) {
  const tellan::test::ScratchFolder scratch("tellan-line");
  const std::filesystem::path& dir = scratch.path();
  EXPECT_TRUE(tellan::test::IsPrivateFolder(dir));
  std::vector<std::int16_t> sound(1000);
  // The values run from -16000 to 20963, covering both signs without leaving the 16-bit range.
  for (std::size_t i = 0; i < sound.size(); ++i)
    sound[i] = static_cast<std::int16_t>(i * 37 - 16000);
  const std::string wav = (dir / "far.wav").string();
  ASSERT_TRUE(WriteLineWav(wav, sound, nullptr));

  VirtualLine line;
  ASSERT_TRUE(line.SendWav(wav));
  EXPECT_EQ(line.SoundWaiting(), sound.size());
  std::string error;
  EXPECT_FALSE(line.SendWav((dir / "missing.wav").string(), &error));
  EXPECT_FALSE(error.empty());

  // Another rate is refused, and nothing is queued.
  const std::string other = (dir / "other.wav").string();
  {
    std::FILE* f = std::fopen(wav.c_str(), "rb");
    std::vector<char> bytes(64 * 1024);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    const std::uint32_t rate = 16000, byteRate = 32000;
    // In the plain WAV header the sample rate stands at byte 24 and the bytes per second at byte
    // 28. Both are changed to agree, 16000 samples of 2 bytes, so the rate is the only reason to
    // refuse the file.
    std::memcpy(bytes.data() + 24, &rate, 4);
    std::memcpy(bytes.data() + 28, &byteRate, 4);
    f = std::fopen(other.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  EXPECT_FALSE(line.SendWav(other, &error));
  EXPECT_NE(error.find("8000"), std::string::npos) << error;
  EXPECT_EQ(line.SoundWaiting(), sound.size());

  // What the channel sends comes back out of the capture file.
  StepBlock toLine{};
  StepBlock fromLine{};
  std::vector<EventEntry> events;
  std::vector<std::int16_t> heard;
  for (int step = 0; step < 100; ++step) {
    // Step and position give each sample in the run its own value, so the capture shows exactly
    // which steps it holds.
    for (int k = 0; k < kStepSamples; ++k) toLine[k] = static_cast<std::int16_t>(step * 100 + k);
    // The second flag says whether the channel sends in this step. It is set in every other step,
    // and the line must leave out toLine in the rest while the far end's sound goes on.
    line.Step(false, step % 2 == 0, toLine, fromLine, events);
    heard.insert(heard.end(), fromLine.begin(), fromLine.end());
  }
  std::vector<std::int16_t> expectHeard = sound;
  // 100 steps take 1600 samples but the sound has 1000, so it ends halfway through a step and the
  // remaining 600 must be zeros.
  expectHeard.resize(1600, 0);
  EXPECT_EQ(heard, expectHeard) << "the far end's sound, then silence";
  const std::string capture = (dir / "capture.wav").string();
  ASSERT_TRUE(line.WriteReceivedWav(capture));
  const auto back = ReadLineWav(capture, nullptr);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, line.Received());
  EXPECT_EQ(back->size(), 50u * kStepSamples) << "only the steps the channel sent in";
}

// A line that plays for hours keeps only the newest of what it heard: the capture's memory stays
// flat, and a smaller limit drops the oldest at once.
TEST(VirtualLineTest, TheCaptureKeepsOnlyTheNewestSamplesWithinItsLimit) {
  VirtualLine line;
  EXPECT_EQ(line.CaptureLimit(), VirtualLine::kDefaultCaptureLimit);
  // The limit is in samples: five steps of the eight fit, so steps 0 to 2 are dropped and 3 to 7
  // remain.
  line.SetCaptureLimit(5 * kStepSamples);
  StepBlock toLine{};
  StepBlock fromLine{};
  std::vector<EventEntry> events;
  for (int step = 0; step < 8; ++step) {
    toLine.fill(static_cast<std::int16_t>(step));
    line.Step(false, true, toLine, fromLine, events);
  }
  auto steps = [](std::initializer_list<int> values) {
    std::vector<std::int16_t> out;
    for (const int v : values) out.insert(out.end(), kStepSamples, static_cast<std::int16_t>(v));
    return out;
  };
  EXPECT_EQ(line.Received(), steps({3, 4, 5, 6, 7}));
  line.SetCaptureLimit(2 * kStepSamples);
  EXPECT_EQ(line.Received(), steps({6, 7}));
  // Nothing may be left after the next step, neither the samples already held nor the ones just
  // sent.
  line.SetCaptureLimit(0);
  line.Step(false, true, toLine, fromLine, events);
  EXPECT_EQ(line.ReceivedCount(), 0u) << "a limit of 0 keeps nothing";
}

}  // namespace
}  // namespace tellan::sim
