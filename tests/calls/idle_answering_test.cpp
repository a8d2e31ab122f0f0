// Idle answering end to end: IdleStart, IdleSettings and IdleAbort through the control on a
// simulated board, with rings and digits from the far end. Its transitions are tabled in
// idle_transitions_test.cpp.
#include "tellanlib200/calls/idle_answering.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/calls/dialogue_fixture.h"

namespace tellan::test {
namespace {

using calls::IdleState;

// Notes, at every OnRingDetected, whether the port was off hook by then.
class HookAtRing final : public ControlEvents {
 public:
  // Keeps references, not copies, so the library and the vector must both outlive the last ring
  // reported to this sink.
  HookAtRing(Library& library, std::vector<int>& offHook) : library_(library), offHook_(offHook) {}
  void OnRingDetected(int16_t port) override {
    // Reads the line at the moment of the report, so the vector gets one entry per ring: 1 if the
    // pick-up came first, 0 if not.
    offHook_.push_back(library_.Port(port)->line.offHook ? 1 : 0);
  }

 private:
  Library& library_;
  std::vector<int>& offHook_;
};

class IdleTest : public DialogueTest {
 protected:
  // Hands out the live record, not a copy: a reference taken before a call shows what that call
  // changed.
  calls::IdleRecord& Idle(int port) { return Sequences().idle.Record(port); }
  bool OffHook(int port) {
    std::lock_guard lock(library().libraryLock);
    return Entry(port).line.offHook;
  }
  // The lines that start with one of `prefixes`.
  Lines Only(const Lines& lines, const std::vector<std::string>& prefixes) {
    Lines out;
    for (const std::string& line : lines) {
      for (const std::string& p : prefixes) {
        // A line is added once for each prefix it starts with, so overlapping prefixes would list
        // it twice.
        if (line.rfind(p, 0) == 0) out.push_back(line);
      }
    }
    return out;
  }
};

// What is reported depends on the format. DTMF drops the leading A, the digit after it and the
// closing C, so A5123C gives 123. MFP keeps its closing '#'. Custom stops at the maximum of 4, so
// 12345# gives 1234.
TEST_F(IdleTest, CallerIdentificationBeforeTheFirstRing) {
  struct Row {
    const char* name;
    int16_t format;
    int16_t max;
    std::string termDigits;
    std::string digits;
    Lines expected;
  };
  // clang-format off
  const std::vector<Row> rows = {
      {"DTMF", wtDTMF, 0, "", "A5123C", {"OnCallerID(1,123)", "OnRingDetected(1)"}},
      {"MFP", wtMFP, 0, "", "5512#", {"OnCallerID(1,5512#)", "OnRingDetected(1)"}},
      {"custom ended by '#'", wtCustom, 4, "#", "12345#",
       {"OnCallerID(1,1234)", "OnRingDetected(1)"}},
      {"custom ended by the first ring", wtCustom, 4, "#", "1234",
       {"OnCallerID(1,1234)", "OnRingDetected(1)"}},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A ring is reported when its burst is over: the gap allowed after the last digit must
    // outlast the burst.
    ASSERT_EQ(
        ctrl->IdleSettings(1, false, 1, 0, true, false, row.format, 3000, row.max, row.termDigits),
        0);
    ASSERT_EQ(ctrl->IdleStart(1), 0);
    // Checked before the first digit is sent: the watch has to listen for the right kind of tone
    // by then. The custom rows use DTMF detection.
    EXPECT_EQ(Entry(1).line.detectionType, row.format == wtMFP ? dtMFP : dtDTMF);
    ASSERT_TRUE(FarEnd(1).Digits(row.digits));
    FarEnd(1).Pause(300ms);
    FarEnd(1).Ring(1);
    FarEndDone(1);
    Run(300ms);
    EXPECT_EQ(Only(Events(), {"OnCallerID", "OnRingDetected"}), row.expected);
    EXPECT_EQ(ctrl->IdleAbort(1), 0);
    Run(6s);  // the call's watch is over
    // Takes this row's events out of the log; the next row compares whole lists and would fail on
    // leftovers.
    Events();
  }
}

TEST_F(IdleTest, PicksUpOnTheSecondRingBeforeReportingIt) {
  std::vector<int> offHookAtRing;
  // Advised before the watch starts, so that it sees both rings: the first finds the port on hook
  // (0), the second reaches the count of 2 and finds it already off hook (1).
  ctrl->Events().Advise(std::make_shared<HookAtRing>(library(), offHookAtRing));
  ASSERT_EQ(ctrl->IdleSettings(1, true, 2, 0, false, false, wtDTMF, 1000, 0, ""), 0);
  ASSERT_EQ(ctrl->IdleStart(1), 0);
  FarEnd(1).Ring(3);
  FarEndDone(1);
  Run(300ms);
  // The third burst never comes: the line answered the call.
  EXPECT_EQ(offHookAtRing, (std::vector<int>{0, 1}));
  EXPECT_EQ(Only(Events(), {"OnRingDetected", "OnAfterPickUp"}),
            (Lines{"OnRingDetected(1)", "OnRingDetected(1)", "OnAfterPickUp(1)"}));
  EXPECT_EQ(Idle(1).state.Get(), IdleState::kSuspended);
}

// With a count of 2, a gap of 3500 ms keeps the second ring inside the watch, so it counts as 2
// and picks up. After 6000 ms the watch is over and the same ring counts as 1.
TEST_F(IdleTest, TheRingCountStartsAgainSeventyTicksAfterARing) {
  struct Row {
    const char* name;
    bool watchBefore;
    std::chrono::milliseconds gap;
    bool pickedUp;
  };
  // The watch ends with the 71st tick (5.6 s) after the ring's report.
  // clang-format off
  const std::vector<Row> rows = {
      {"with watch before, a long gap", true, 6000ms, false},
      {"with watch before, a short gap", true, 3500ms, true},
      {"without watch before, a long gap", false, 6000ms, false},
      {"without watch before, a short gap", false, 3500ms, true},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(ctrl->IdleSettings(1, true, 2, 0, row.watchBefore, false, wtDTMF, 1000, 0, ""), 0);
    ASSERT_EQ(ctrl->IdleStart(1), 0);
    FarEnd(1).Ring(1);
    FarEnd(1).Pause(row.gap);
    FarEnd(1).Ring(1);
    FarEndDone(1);
    Run(300ms);
    EXPECT_EQ(OffHook(1), row.pickedUp);
    // The long gap leaves 1, not 0, because the second ring is itself the first of a new count.
    EXPECT_EQ(Idle(1).ringCounter, row.pickedUp ? 2 : 1);
    ctrl->HangUp(1);
    // Comes after HangUp, which puts a suspended port back to watching; the abort then ends that
    // watch.
    EXPECT_EQ(ctrl->IdleAbort(1), 0);
    Run(6s);
    Events();
  }
}

TEST_F(IdleTest, TrunkDigitsAfterThePickUpThenOnAfterPickUpFifteenTicksLater) {
  ASSERT_EQ(ctrl->IdleSettings(1, true, 1, 3000, false, true, wtDTMF, 1000, 4, ""), 0);
  ASSERT_EQ(ctrl->IdleStart(1), 0);
  FarEnd(1).Ring(1);
  FarEnd(1).Pause(500ms);
  // The fourth digit reaches the maximum of 4 and ends the collection, with no terminating digit
  // set.
  ASSERT_TRUE(FarEnd(1).Digits("1234"));
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnAfterPickUp"); }, 10s));
  // The times are read before Events() below takes the lines out of the log.
  const long received = TimesOf("OnDigitsReceived").at(0);
  const long pickedUp = TimesOf("OnAfterPickUp").at(0);
  // 15 ticks: the 16th tick after the collection ended.
  EXPECT_GE(pickedUp - received, 15 * 79);
  // At 79 ms a tick the window is 1185 to 1343 ms; the 16th tick falls at 1264 ms at the latest,
  // which leaves one tick to spare.
  EXPECT_LE(pickedUp - received, 17 * 79);
  EXPECT_EQ(ctrl->ReadDigits(1), "1234");
  EXPECT_EQ(Events(), (Lines{"OnRingDetected(1)", "OnDigitsReceived(1,2)", "OnAfterPickUp(1)"}));
  EXPECT_EQ(Idle(1).state.Get(), IdleState::kSuspended);
}

TEST_F(IdleTest, WatchesAgainAfterHangUp) {
  ASSERT_EQ(ctrl->IdleSettings(1, true, 1, 0, false, false, wtMFP, 1000, 0, ""), 0);
  ASSERT_EQ(ctrl->IdleStart(1), 0);
  FarEnd(1).Ring(1);
  FarEndDone(1);
  Run(300ms);
  EXPECT_EQ(Idle(1).state.Get(), IdleState::kSuspended);
  EXPECT_EQ(Entry(1).line.detectionType, dtDTMF) << "the port's own while the line is taken";
  EXPECT_EQ(ctrl->HangUp(1), 0);
  // Nothing runs between HangUp and this check, so the return to watching and to MFP detection
  // must happen inside the call itself.
  EXPECT_EQ(Idle(1).state.Get(), IdleState::kWatching);
  EXPECT_EQ(Entry(1).line.detectionType, dtMFP);
  Run(300ms);
  FarEnd(1).Ring(1);
  FarEndDone(1);
  Run(300ms);
  EXPECT_EQ(
      Only(Events(), {"OnRingDetected", "OnAfterPickUp"}),
      (Lines{"OnRingDetected(1)", "OnAfterPickUp(1)", "OnRingDetected(1)", "OnAfterPickUp(1)"}));
}

TEST_F(IdleTest, OnceTheLineIsTakenTheWatchCannotEndTheApplicationsCollection) {
  ASSERT_EQ(ctrl->IdleSettings(1, true, 1, 0, true, false, wtDTMF, 1000, 0, ""), 0);
  ASSERT_EQ(ctrl->IdleStart(1), 0);
  FarEnd(1).Ring(1);
  FarEndDone(1);
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnAfterPickUp"); }));
  // Both time-outs are 10 s, longer than the 7 s run below, so only a leftover ring watch could
  // end this collection early.
  ASSERT_EQ(ctrl->GetDigits(1, 4, "#", 10000, 10000), 0);
  Run(7s);  // beyond the 70 ticks of the ring watch
  EXPECT_TRUE(Collecting(1));
}

TEST_F(IdleTest, AbortCancelsADigitCollectionWhoeverStartedIt) {
  // IdleStart is never called here. Two digits of four and no '#' leave the collection open when
  // IdleAbort comes.
  ASSERT_EQ(ctrl->GetDigits(1, 4, "#", 5000, 2000), 0);
  ASSERT_TRUE(FarEnd(1).Digits("12"));
  FarEndDone(1);
  EXPECT_EQ(ctrl->IdleAbort(1), 0);
  EXPECT_EQ(ctrl->ReadDigits(1), "");
  EXPECT_EQ(ctrl->GetPortStatus(1), spNone);
  // Outlasts both time-outs of the collection, 5000 and 2000 ms: a cancelled collection must stay
  // silent, not just end early.
  Run(6s);
  EXPECT_TRUE(Events().empty());
}

TEST_F(IdleTest, SettingsAreStoredUncheckedWithMaxZeroAsNineHundredNinetyNine) {
  ASSERT_EQ(ctrl->IdleSettings(1, true, -3, 250, true, true, 9, 50, 0, "*#"), 0);
  const calls::IdleRecord& r = Idle(1);
  EXPECT_EQ(r.maxDigits, 999);
  EXPECT_EQ(r.ringCount, -3);
  EXPECT_EQ(r.format, 9);
  EXPECT_EQ(r.termDigits, "*#");
  // The board has ports 1 to 4, so port 5 is refused with 3; the port number is checked even
  // though the settings are not.
  EXPECT_EQ(ctrl->IdleSettings(5, false, 1, 0, false, false, 0, 1000, 1, ""), 3);
  ASSERT_EQ(ctrl->IdleStart(1), 0);
  EXPECT_EQ(Entry(1).idleTimer.period, 0) << "a time-out below 100 ms";
  EXPECT_EQ(Entry(1).line.detectionType, dtDTMF) << "an unknown watch type uses DTMF";
}

}  // namespace
}  // namespace tellan::test
