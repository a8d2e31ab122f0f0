// Idle answering's transition function as a table: (state and record, input) -> (next state,
// ring count, caller digits, timers and actions); and the caller-identification rule digit by
// digit.
#include "tellanlib200/calls/idle_transitions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tellanlib200/channel/tx_enums.h"

namespace tellan::calls {
namespace {

using In = IdleInput;
using S = IdleState;
using Lines = std::vector<std::string>;

// The port's own detection type before IdleStart (one no watch type uses, so it shows).
constexpr int16_t kOwnDetection = 5;

// Picks up on the second ring 300 ms later, custom identification of up to 4 digits ended by
// '#', trunk digits after the pick-up, a time-out of 2000 ms.
IdleRecord Record(S state, int16_t rings = 0, std::string callerDigits = "") {
  // Many rows depend on these values without naming them, so a change here breaks expectations
  // that look unrelated: the pause of 300 comes back in PickUp(300), the time-out of 2000 in
  // ReadyWatch(20).
  IdleRecord r;
  r.state.Set(state);
  r.autoPickUp = true;
  // With a count of 2, a record made with rings = 1 is one ring short of the pick-up: the next
  // ring raises the counter to 2 and gives PickUp, while from 0 it gives RestartWatch(70).
  r.ringCount = 2;
  r.pauseAfterPickUp = 300;
  r.watchBefore = true;
  r.watchAfter = true;
  r.format = wtCustom;
  r.timeOut = 2000;
  r.maxDigits = 4;
  r.termDigits = "#";
  // Filled in even for kOff, where the abort row expects no DetectionType(5): the state decides
  // whether there is a type to give back, not the stored value.
  r.savedDetectionType = kOwnDetection;
  r.ringCounter = rings;
  r.callerDigits = std::move(callerDigits);
  return r;
}

// Takes the record by value, so the change runs on a copy and the base records shared by many rows
// stay as they were.
IdleRecord With(IdleRecord r, const std::function<void(IdleRecord&)>& change) {
  change(r);
  return r;
}

// One row: the record and the message go in, the members after them are what the step must hold.
// Rows fill the members by position, so a member added in the middle shifts the values behind it.
struct Case {
  const char* name;
  IdleRecord record;
  IdleMessage message;
  S next;
  int16_t rings;
  std::string callerDigits;
  Lines actions;  // the timers first, then the rest
};

// Calls the transition function directly, so no port or timer is needed. Each row is one step from
// a prepared record and no result is fed into the next row; a sequence such as ring, pick-up and
// trunk digits is covered as separate rows.
TEST(IdleTransitions, Table) {
  const auto off = Record(S::kOff);
  const auto watching = Record(S::kWatching);
  // Idle answering is on, but a call has the line: rings and a taken line change nothing here, and
  // the call's end or a freed line goes back to kWatching, where the same inputs from kOff stay at
  // kOff.
  const auto suspended = Record(S::kSuspended);
  const auto mfp = [](IdleRecord& r) { r.format = wtMFP; };
  // clang-format off
  const std::vector<Case> cases = {
      // IdleStart, IdleAbort.
      {"a start watches with the watch type's detection, the timer ready with the time-out",
       off, {.input = In::kStart, .detectionType = dtMFP}, S::kWatching, 0, "",
       {"ReadyWatch(20)", "DetectionType(0)"}},
      {"a start over a running watch ends it first and keeps the port's own type",
       Record(S::kWatching, 1, "12"), {.input = In::kStart, .detectionType = dtDTMF},
       S::kWatching, 0, "",
       {"StopWatch", "ReadyWatch(20)", "CancelDigits", "DetectionType(5)", "DetectionType(0)"}},
      {"an abort gives the port its own detection type back", Record(S::kSuspended, 2, "9"),
       {.input = In::kAbort}, S::kOff, 0, "", {"StopWatch", "CancelDigits", "DetectionType(5)"}},
      {"an abort without idle answering keeps the port's type", off, {.input = In::kAbort},
       S::kOff, 0, "", {"StopWatch", "CancelDigits"}},
      // The line taken and freed.
      {"a call suspends the watch", watching, {.input = In::kCallStarted}, S::kSuspended, 0, "",
       {}},
      {"a call without idle answering", off, {.input = In::kCallStarted}, S::kOff, 0, "", {}},
      {"the reported pick-up suspends it", watching, {.input = In::kPickedUp}, S::kSuspended, 0,
       "", {}},
      {"the call's end resumes it", suspended, {.input = In::kCallEnded}, S::kWatching, 0, "", {}},
      {"the call's end without idle answering", off, {.input = In::kCallEnded}, S::kOff, 0, "",
       {}},
      {"a hang-up resumes it with the watch type's detection",
       With(Record(S::kSuspended, 2), mfp), {.input = In::kLineFreed}, S::kWatching, 0, "",
       {"DetectionType(1)"}},
      {"a hang-up while watching starts the count again", Record(S::kWatching, 1),
       {.input = In::kLineFreed}, S::kWatching, 0, "", {"DetectionType(0)"}},
      {"a hang-up without idle answering", off, {.input = In::kLineFreed}, S::kOff, 0, "", {}},
      // Rings.
      {"the first ring: the custom identification ends, the call's watch runs",
       Record(S::kWatching, 0, "123"), {.input = In::kRing}, S::kWatching, 1, "",
       {"RestartWatch(70)", "OnCallerID(123)"}},
      {"the ring of the count picks up and stops the watch", Record(S::kWatching, 1),
       {.input = In::kRing, .autoClearDigits = true}, S::kWatching, 2, "",
       {"StopWatch", "PickUp(300,clear)"}},
      {"a ring count of 0 picks up at the first ring",
       With(watching, [](IdleRecord& r) { r.ringCount = 0; r.watchBefore = false; }),
       {.input = In::kRing}, S::kWatching, 1, "", {"StopWatch", "PickUp(300)"}},
      {"a later ring before the count restarts the watch",
       With(Record(S::kWatching, 1), [](IdleRecord& r) { r.ringCount = 3; }),
       {.input = In::kRing}, S::kWatching, 2, "", {"StartWatch"}},
      {"a ring on its way when the line went off hook answers nothing", Record(S::kWatching, 1),
       {.input = In::kRing, .offHook = true}, S::kWatching, 2, "", {"StopWatch"}},
      {"an identification a terminating digit sent is not sent again",
       With(watching, [](IdleRecord& r) { r.callerIdSent = true; r.autoPickUp = false; }),
       {.input = In::kRing}, S::kWatching, 1, "", {"RestartWatch(70)"}},
      {"a DTMF identification does not end with the ring",
       With(Record(S::kWatching, 0, "A51"), [](IdleRecord& r) { r.format = wtDTMF; }),
       {.input = In::kRing}, S::kWatching, 1, "A51", {"RestartWatch(70)"}},
      {"rings without idle watching count nothing", suspended, {.input = In::kRing},
       S::kSuspended, 0, "", {}},
      // Digits before the first ring.
      {"a digit of the identification: the gap before the next", Record(S::kWatching, 0, "12"),
       {.input = In::kDigit, .digit = '3'}, S::kWatching, 0, "123", {"StartWatch"}},
      {"the terminating digit delivers it", Record(S::kWatching, 0, "12"),
       {.input = In::kDigit, .digit = '#'}, S::kWatching, 0, "",
       {"StartWatch", "OnCallerID(12)"}},
      {"a digit after the first ring identifies nobody", Record(S::kWatching, 1, "12"),
       {.input = In::kDigit, .digit = '3'}, S::kWatching, 1, "12", {"StopWatch"}},
      {"a digit on a line in use identifies nobody", watching,
       {.input = In::kDigit, .digit = '3', .lineInUse = true}, S::kWatching, 0, "",
       {"StopWatch"}},
      // The pick-up and the trunk digits.
      {"idle answering's pick-up takes the line and collects the trunk digits", watching,
       {.input = In::kLineTaken, .autoClearDigits = true, .pauseMs = 300}, S::kWatching, 0, "",
       {"StopWatch", "DetectionType(5)", "CollectTrunkDigits(300,clear)"}},
      {"without watch after only the detection type goes back",
       With(watching, [](IdleRecord& r) { r.watchAfter = false; }),
       {.input = In::kLineTaken, .pauseMs = 300}, S::kWatching, 0, "",
       {"StopWatch", "DetectionType(5)"}},
      {"a call in progress keeps idle answering off the line", watching,
       {.input = In::kLineTaken, .callInProgress = true}, S::kWatching, 0, "", {}},
      {"a pick-up while suspended is not idle answering's", suspended, {.input = In::kLineTaken},
       S::kSuspended, 0, "", {}},
      {"the line is ready: collect with the settings' pause", watching, {.input = In::kLineReady},
       S::kWatching, 0, "", {"DetectionType(5)", "CollectTrunkDigits(300)"}},
      {"each trunk digit gives the caller more time", watching,
       {.input = In::kCollectedDigit}, S::kWatching, 0, "", {"TrunkDigitGap(150)"}},
      {"an outbound call's digit gives none", watching,
       {.input = In::kCollectedDigit, .callInProgress = true}, S::kWatching, 0, "", {}},
      {"the trunk digits are in: the pick-up follows", watching, {.input = In::kDigitsReceived},
       S::kWatching, 0, "", {"TrunkDigitGap(15)"}},
      {"without watch after a collection is the application's",
       With(watching, [](IdleRecord& r) { r.watchAfter = false; }),
       {.input = In::kDigitsReceived}, S::kWatching, 0, "", {}},
      // The end of a call's watch.
      {"the watch ran out: the next ring is a new call's first", Record(S::kWatching, 1, "55"),
       {.input = In::kWatchEnded}, S::kWatching, 0, "", {}},
      {"the line went off: the count starts again", With(Record(S::kWatching, 1), mfp),
       {.input = In::kLineOff}, S::kWatching, 0, "", {"DetectionType(1)"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IdleStep step = IdleTransition(c.record, c.message);
    EXPECT_EQ(step.next, c.next);
    EXPECT_EQ(step.ringCounter, c.rings);
    // The digits still being collected after the step. From "12" a '3' gives "123", while '#'
    // hands "12" to OnCallerID and leaves an empty string.
    EXPECT_EQ(step.callerDigits, c.callerDigits);
    // The lists are compared whole, so order counts: a start over a running watch must give
    // DetectionType(5) before DetectionType(0), or the port would end up with its own type instead
    // of the watch's.
    EXPECT_EQ(Describe(step), c.actions);
  }
}

// Checks step members that the table does not compare by name: savedDetectionType, reportsPickUp
// and callerIdSent.
TEST(IdleTransitions, TheSavedDetectionTypeAndThePickUpReport) {
  // A start from off keeps the port's type as it is now; the pick-up is reported by idle
  // answering only when it collects trunk digits.
  const IdleStep started =
      IdleTransition(Record(S::kOff), {.input = In::kStart, .detectionType = dtMFP});
  // The record already holds 5 as the saved type, so this passes only if the start took the type
  // from the message.
  EXPECT_EQ(started.savedDetectionType, dtMFP);
  EXPECT_TRUE(IdleTransition(Record(S::kWatching), {.input = In::kLineTaken}).reportsPickUp);
  const IdleRecord noWatchAfter =
      With(Record(S::kWatching), [](IdleRecord& r) { r.watchAfter = false; });
  EXPECT_FALSE(IdleTransition(noWatchAfter, {.input = In::kLineTaken}).reportsPickUp);
  // A terminating digit's identification is marked sent; the first ring clears the mark.
  const IdleStep sent =
      IdleTransition(Record(S::kWatching, 0, "1"), {.input = In::kDigit, .digit = '#'});
  // The '#' is in termDigits and delivers the "1" before any ring. The first ring ends a custom
  // identification too, and the mark is what keeps it from sending a second one.
  EXPECT_TRUE(sent.callerIdSent);
  IdleRecord afterSent = Record(S::kWatching);
  afterSent.callerIdSent = true;
  // If the mark stayed set, the first ring of the next call would hold back that call's
  // identification.
  EXPECT_FALSE(IdleTransition(afterSent, {.input = In::kRing}).callerIdSent);
}

// Feeds each string to TakeCallerIdDigit one digit per call, with no idle state or timer involved.
// In DTMF, "A5123C" ends at the 'C', loses its first two characters and gives "123".
TEST(CallerIdentification, DigitByDigit) {
  struct Row {
    const char* name;
    int16_t format;
    // In the custom format digits past the maximum are dropped without ending the identification:
    // with 4, "12345#" delivers "1234" at the '#', and "123456" delivers nothing.
    int16_t maxDigits;
    // A set of characters, any of which ends a custom identification: with "*#", "1*23#" gives "1"
    // at the '*' and "23" at the '#'. The DTMF and MFP rows leave it empty because their format
    // sets the end.
    std::string termDigits;
    std::string digits;
    std::vector<std::string> delivered;
    std::string left;  // collected and not delivered
  };
  // clang-format off
  const std::vector<Row> rows = {
      {"DTMF: 'A', one digit, the number, 'C'", wtDTMF, 99, "", "A5123C", {"123"}, ""},
      {"DTMF: cut at the first 'C' after the first two", wtDTMF, 99, "", "A51C", {"1"}, ""},
      {"DTMF: too short", wtDTMF, 99, "", "AC", {""}, ""},
      {"DTMF: unfinished", wtDTMF, 99, "", "A512", {}, "A512"},
      {"MFP: the '#' stays", wtMFP, 99, "", "5512#", {"5512#"}, ""},
      {"MFP: cut before a 'C'", wtMFP, 99, "", "55C12#", {"55"}, ""},
      {"custom: up to the maximum, the terminator removed", wtCustom, 4, "#", "12345#", {"1234"},
       ""},
      {"custom: the terminator inside the maximum", wtCustom, 4, "#", "12#", {"12"}, ""},
      {"custom: no terminator", wtCustom, 4, "#", "123456", {}, "1234"},
      {"custom: two calls' worth", wtCustom, 9, "*#", "1*23#", {"1", "23"}, ""},
      {"another watch type behaves as custom", 7, 3, "#", "9876#", {"987"}, ""},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IdleRecord settings;
    settings.format = row.format;
    settings.maxDigits = row.maxDigits;
    settings.termDigits = row.termDigits;
    std::string collected;
    std::vector<std::string> delivered;
    for (char d : row.digits) {
      CallerIdDigit taken = TakeCallerIdDigit(settings, collected, d);
      // Taken over after a delivery as well: the digits come back empty then, so the second
      // identification in "1*23#" is "23" and not "123".
      collected = taken.digits;
      // Tests whether something was delivered, not whether it has characters: "AC" delivers one
      // empty identification, "A512" none.
      if (taken.delivered) delivered.push_back(*taken.delivered);
    }
    EXPECT_EQ(delivered, row.delivered);
    EXPECT_EQ(collected, row.left);
  }
}

}  // namespace
}  // namespace tellan::calls
