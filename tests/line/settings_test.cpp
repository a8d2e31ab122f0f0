// The signal and audio settings through the control: board-wide commands on channel 0 of every
// board only, with their words and range checks; what a control that does not run the library
// may send (nothing); the per-port record gain and formats; and how the methods without an entry
// check answer ports the library does not serve.
#include <functional>
#include <mutex>

#include "tests/line/line_fixture.h"

namespace tellan::test {
namespace {

// Starts two boards of four ports for each test, so a port's channel is (port - 1) % 4: port 5 is
// channel 0 of board 1.
class SettingsTest : public LineTest {
 protected:
  void SetUp() override { Start(2); }  // ports 1-4 on board 0, 5-8 on board 1
};

// One call with the result it must return and the commands it must cause. A refused call has an
// empty list, so a row checks that nothing was sent as well as the return code.
struct BoardWideRow {
  const char* name;
  std::function<int16_t(CTellanLib200Ctrl&)> call;
  int16_t result;
  Commands sent;  // on channel 0 of each board
};

// All rows run on one control, so values set by one row show up in the words of a later one.
// SetDTMFDuration(150) sends {150, 100}, and SetDTMFPause(60000) then sends {150, 60000}: the two
// share one command, and the 150 is carried over. The refused SetDTMFTwist calls must leave no
// trace, since SetToneTwist(7) after them still sends {10, 0, 7}. Moving, adding or dropping a row
// can therefore change what later rows expect. Negative words are cast because they travel as 16
// unsigned bits: -23259 becomes 42277.
TEST_F(SettingsTest, BoardWideSettingsGoToChannel0OfEveryBoardOnly) {
  using C = CTellanLib200Ctrl;
  // In order: the DTMF levels, timing and twist rows build on the rows before them.
  const BoardWideRow rows[] = {
      {"SetFrequency(1000)", [](C& c) { return c.SetFrequency(1000); }, 0, {{0x11A, {22902}}}},
      {"SetFrequency(0)", [](C& c) { return c.SetFrequency(0); }, 0, {{0x11A, {0x8000}}}},
      {"SetFrequency(3000)",
       [](C& c) { return c.SetFrequency(3000); },
       0,
       {{0x11A, {static_cast<std::uint16_t>(-23259)}}}},
      {"SetFrequency(3001)", [](C& c) { return c.SetFrequency(3001); }, 1, {}},
      {"SetFrequency(-1)", [](C& c) { return c.SetFrequency(-1); }, 1, {}},
      {"SetFirstFaxFrequency(1100)",
       [](C& c) { return c.SetFirstFaxFrequency(1100); },
       0,
       {{0x128, {21423}}}},
      {"SetFirstFaxFrequency(10001)", [](C& c) { return c.SetFirstFaxFrequency(10001); }, 1, {}},
      {"SetSecondFaxFrequency(2100)",
       [](C& c) { return c.SetSecondFaxFrequency(2100); },
       0,
       {{0x129, {static_cast<std::uint16_t>(-2758)}}}},
      {"SetSecondFaxFrequency(-1)", [](C& c) { return c.SetSecondFaxFrequency(-1); }, 1, {}},
      {"SetDTMFAttenuatingHigh(0)",
       [](C& c) { return c.SetDTMFAttenuatingHigh(0); },
       0,
       {{0x106, {2052, 4095}}}},
      {"SetDTMFAttenuatingHigh(51)", [](C& c) { return c.SetDTMFAttenuatingHigh(51); }, 1, {}},
      {"SetDTMFAttenuatingLow(50)",
       [](C& c) { return c.SetDTMFAttenuatingLow(50); },
       0,
       {{0x106, {12, 4095}}}},
      {"SetDTMFAttenuatingLow(-1)", [](C& c) { return c.SetDTMFAttenuatingLow(-1); }, 1, {}},
      {"SetDTMFDuration(150)",
       [](C& c) { return c.SetDTMFDuration(150); },
       0,
       {{0x107, {150, 100}}}},
      {"SetDTMFPause(60000)",
       [](C& c) { return c.SetDTMFPause(60000); },
       0,
       {{0x107, {150, 60000}}}},
      {"SetDTMFPause(60001)", [](C& c) { return c.SetDTMFPause(60001); }, 1, {}},
      {"SetDTMFDuration(-1)", [](C& c) { return c.SetDTMFDuration(-1); }, 1, {}},
      {"SetDTMFTwist(100, 0)", [](C& c) { return c.SetDTMFTwist(100, 0); }, 2, {}},
      {"SetDTMFTwist(0, -1)", [](C& c) { return c.SetDTMFTwist(0, -1); }, 2, {}},
      {"SetToneTwist(7)", [](C& c) { return c.SetToneTwist(7); }, 0, {{0x12A, {10, 0, 7}}}},
      {"SetDTMFTwist(3, 99)", [](C& c) { return c.SetDTMFTwist(3, 99); }, 0, {{0x12A, {3, 99, 7}}}},
      {"SetToneTwist(100)", [](C& c) { return c.SetToneTwist(100); }, 2, {}},
      {"SetVolume(0)", [](C& c) { return c.SetVolume(voOne); }, 0, {{0x94, {}}}},
      {"SetVolume(1)", [](C& c) { return c.SetVolume(voTwo); }, 0, {{0x95, {}}}},
      {"SetVolume(2)", [](C& c) { return c.SetVolume(voThree); }, 0, {{0x96, {}}}},
      {"SetVolume(3)", [](C& c) { return c.SetVolume(3); }, 1, {}},
      {"SetImpedance(0)", [](C& c) { return c.SetImpedance(it600); }, 0, {{0x8F, {}}}},
      {"SetImpedance(1)", [](C& c) { return c.SetImpedance(it900); }, 0, {{0x90, {}}}},
      {"SetImpedance(2)", [](C& c) { return c.SetImpedance(2); }, 1, {}},
  };
  for (const BoardWideRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(*ctrl), row.result);
    // Time passes before the commands are compared, so one that arrives a little after the call
    // still counts against its own row.
    Run(10ms);
    for (int port = 1; port <= 8; ++port) {
      SCOPED_TRACE(port);
      // Ports 1 and 5 are channel 0 of the two boards. The other six ports must have received
      // nothing, even for a row that succeeds.
      const bool channel0 = port == 1 || port == 5;
      EXPECT_EQ(NewCommands(port), channel0 ? row.sent : Commands{});
    }
  }
}

// The order matters: the pause is tried first, while the flag is still clear. After
// SetDTMFDuration has set it, a later check could not tell whether the pause had set it too.
TEST_F(SettingsTest, OnlyDTMFDurationMarksThePersistentStateModified) {
  ctrl->ClearModified();
  ASSERT_EQ(ctrl->SetDTMFPause(120), 0);
  EXPECT_FALSE(ctrl->IsModified());
  ASSERT_EQ(ctrl->SetDTMFDuration(120), 0);
  EXPECT_TRUE(ctrl->IsModified());
}

// This second control never starts the library, while the fixture's own control does. The calls
// disagree on how they answer: the frequency setters return 0 as if they had worked, most others
// return 3, and CancelGetDigits returns 0.
TEST_F(SettingsTest, AControlThatDoesNotRunTheLibrarySendsNothing) {
  CTellanLib200Ctrl other(ControlEnvironment::Simulated());
  EXPECT_EQ(other.SetFrequency(1000), 0);
  EXPECT_EQ(other.SetFirstFaxFrequency(1000), 0);
  // The range check applies without a running library too: 10001 gives 1, where the in-range 1000
  // above gave 0.
  EXPECT_EQ(other.SetSecondFaxFrequency(10001), 1);
  EXPECT_EQ(other.SetDTMFAttenuatingHigh(0), 3);
  EXPECT_EQ(other.SetDTMFTwist(1, 1), 3);
  EXPECT_EQ(other.SetVolume(0), 3);
  EXPECT_EQ(other.SetImpedance(0), 3);
  EXPECT_EQ(other.SetRecordGain(1, 5), 3);
  EXPECT_EQ(other.ClearDigits(1), 3);
  EXPECT_EQ(other.CancelGetDigits(1), 0);
  // Ports 1 and 5 are where board-wide commands would arrive, and port 1 is also the one named in
  // the per-port calls above.
  EXPECT_EQ(Sent(1), Commands{});
  EXPECT_EQ(Sent(5), Commands{});
}

// Each call sends one command whose word is double the limited gain: 50 is cut to 10 and sent as
// 20, -7 is raised to 1 and sent as 2, and 4 goes out as 8. Out-of-range gains are adjusted, not
// refused, so the result stays 0.
TEST_F(SettingsTest, RecordGainIsLimitedTo1To10AndSentTwice) {
  const std::pair<int16_t, std::uint16_t> rows[] = {{0, 2}, {50, 20}, {4, 8}, {-7, 2}, {10, 20}};
  for (const auto& [gain, word] : rows) {
    SCOPED_TRACE(gain);
    EXPECT_EQ(ctrl->SetRecordGain(7, gain), 0);
    EXPECT_EQ(Sent(7), (Commands{{0x12D, {word}}}));
  }
}

// Runs the same checks on the play and the record format. Each row supplies the setter, access to
// the stored field and a way to mark that stream as running.
TEST_F(SettingsTest, FormatsAreCheckedAndKeptWhileTheirStreamRuns) {
  struct Row {
    const char* name;
    int16_t (CTellanLib200Ctrl::*set)(int16_t, int16_t);
    std::function<int16_t&(PortEntry&)> format;
    // Only sets the stream's state in the table; no sound is played or recorded.
    std::function<void(PortEntry&, bool)> run;
  };
  const Row rows[] = {
      {"SetPlayFormat", &CTellanLib200Ctrl::SetPlayFormat,
       [](PortEntry& e) -> int16_t& { return e.play.format; },
       [](PortEntry& e, bool on) {
         e.play.stream.Set(on ? PlayStream::kPlaying : PlayStream::kIdle);
       }},
      {"SetRecordFormat", &CTellanLib200Ctrl::SetRecordFormat,
       [](PortEntry& e) -> int16_t& { return e.record.format; },
       [](PortEntry& e, bool on) {
         e.record.stream.Set(on ? RecordStream::kRecording : RecordStream::kIdle);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The parentheses around the member access are needed, because a call binds tighter than .*
    // does.
    const auto set = [&](int16_t format) { return ((*ctrl).*row.set)(3, format); };
    PortEntry& e = Entry(3);
    EXPECT_EQ(set(ffGsm610), 0);
    EXPECT_EQ(row.format(e), ffGsm610);
    // 4 and -1 lie just outside the accepted formats. Both must return 1 and leave the stored
    // ffGsm610 alone.
    EXPECT_EQ(set(4), 1);
    EXPECT_EQ(set(-1), 1);
    EXPECT_EQ(row.format(e), ffGsm610);
    EXPECT_EQ(set(ffWave), 0);
    {
      // The stream state is changed under libraryLock, and the inner block gives the lock back
      // before the setter is called again.
      std::lock_guard lock(Process().library.libraryLock);
      row.run(e, true);
    }
    // ffSig would be accepted on an idle stream, so the 2 comes from the running stream alone, and
    // the stored format stays ffWave.
    EXPECT_EQ(set(ffSig), 2);
    EXPECT_EQ(set(9), 1);  // the format is checked first
    EXPECT_EQ(row.format(e), ffWave);
    // Held to the end of the iteration, while the stream is put back to idle so that no row leaves
    // port 3 marked as running.
    std::lock_guard lock(Process().library.libraryLock);
    row.run(e, false);
  }
  // The other port's formats did not move.
  EXPECT_EQ(Entry(4).play.format, ffWave);
}

// With two boards only ports 1 to 8 are served, so 9 is the first one past the end, and 32767 is
// the largest an int16_t holds.
TEST_F(SettingsTest, MethodsWithoutEntryCheckAnswerPortsTheLibraryDoesNotServe) {
  for (const int16_t port :
       {int16_t{0}, int16_t{9}, int16_t{40}, int16_t{41}, int16_t{-1}, int16_t{32767}}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(ctrl->ClearDigits(port), 3);
    EXPECT_EQ(ctrl->SetAnswerThreshold(port, 5), 3);
    EXPECT_EQ(ctrl->SetPlayFormat(port, 1), 3);
    EXPECT_EQ(ctrl->SetRecordFormat(port, 1), 3);
    EXPECT_EQ(ctrl->SetRecordGain(port, 5), 3);
    // These two do not report the bad port as 3: cancelling answers 0, and reading gives an empty
    // string, the same as a port without digits.
    EXPECT_EQ(ctrl->CancelGetDigits(port), 0);
    EXPECT_EQ(ctrl->ReadDigits(port), "");
  }
  EXPECT_EQ(ctrl->GetPortStatus(41), spNone);
  EXPECT_EQ(ctrl->GetPortStatus(-5), spNone);
  // The table keeps what it held: readable without a running library.
  FarEnd(2).Digits("42");
  Run(1s);
  // Nothing runs between the dial and the shutdown, so the port is still dialing when the library
  // stops, and that is the state expected afterwards.
  ASSERT_EQ(ctrl->Dial(2, "1", 0, dtTone), 0);
  ASSERT_EQ(ctrl->ShutdownTellanLib(), 99);
  EXPECT_EQ(ctrl->ReadDigits(2), "42");
  EXPECT_EQ(ctrl->GetPortStatus(2), spDialing);
  // Reading the table still works after the shutdown, but clearing digits is refused with 3.
  EXPECT_EQ(ctrl->ClearDigits(2), 3);
}

}  // namespace
}  // namespace tellan::test
