// The outbound call's transition function on its own: (state, what happened) -> (next state,
// counters, actions), row by row, with no library and no board.
#include "tellanlib200/calls/call_transitions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/calls/call_text.h"

namespace tellan::test {
namespace {

using calls::CallInput;
using calls::CallRecord;
using calls::CallState;
using Lines = std::vector<std::string>;
using Edit = std::function<void(CallRecord&)>;

// A ctExternal call to 123 with tone dialling and analysis, default settings.
CallRecord BaseCall(CallState step) {
  // Builds a call as if it had already reached the given step, so each row can test one transition
  // without playing the earlier ones. Fields not set here keep the defaults of CallRecord, and
  // those show in the expected texts: Flash(700,0) has the default flash time, and Dial(123,500,1)
  // has a default pause of 500.
  CallRecord r;
  r.inProgress = true;
  r.state.Set(step);
  r.callType = ctExternal;
  r.number = "123";
  // Shows up as the last number of each Dial text, which is 1 for tone dialling.
  r.dialType = dtTone;
  // With this off, the end of dialling finishes the call as mkDelivered and the analysis never
  // starts.
  r.withAnalysis = true;
  return r;
}

// The edit for rows that take the base call unchanged. It has to stay above kRows, because objects
// in one source file are initialised in order and the table copies it.
const Edit kAsIs = [](CallRecord&) {};
// Makes the base call one started with a flash, then applies the row's own edit, which could
// therefore still override the type. The edit is captured by value because the returned function
// runs long after the argument is gone.
Edit WithFlash(Edit more = kAsIs) {
  return [more](CallRecord& r) {
    r.callType = ctWithFlash;
    more(r);
  };
}

// One transition: the call before it (step and edit), the message, and what must come out. For
// example, PrefixDoneNoWait puts the call in kPrefix, sends kAfterDial and expects
// kWaitingDialTone with the single action Post pmDialTone(0). The wait is skipped by posting its
// end, so the call still passes through the same states.
struct Row {
  const char* name;
  CallState step;
  // Runs on the record from BaseCall just before the transition, so a row names only the settings
  // it depends on.
  Edit edit;
  // The second member is the value that came with the message. Some transitions pass it on:
  // StartFlashesDoneNoDigit sends 7 and expects pmAfterDial(7). Others use their own, as
  // AnswerStartsPause does with the 80 it receives.
  calls::CallMessage message;
  CallState next;
  Lines actions;
  // The marker cannot be -1, because -1 is a real result here: a counter counted down from 0 ends
  // there, and a start flash count of -1 is kept as it is.
  int16_t counter = -999;  // checked unless -999
  // Wider than the 16-bit range it is compared with, so that it can hold 65535 as well as the
  // marker. RingCountZeroWraps needs this: counting down from 0 gives 65535, and the call goes on
  // waiting.
  int32_t rings = -1;      // checked unless -1
};

// Expected for a message that arrives in a step where it has no meaning, such as a busy tone while
// still dialling. The state must stay the same as well, so a late message cannot move the call.
const Lines kNothing{};

// "else" names the message posted when the operation cannot start.
const Row kRows[] = {
    // MakeCall: a running call's timer goes; only a call made with a flash plays the initial
    // phrase, otherwise its end is posted at once.
    {"MakeCallExternalIgnoresPhrase",
     CallState::kAnalysis,
     kAsIs,
     {CallInput::kMakeCall, 0, "hello.wav"},
     CallState::kStart,
     {"StopTimer", "DisableCallProgress", "DisablePulseDetection", "DisableAnswerDetection",
      "Begin", "Post pmPlayStop(0)"}},
    {"MakeCallWithFlashPlaysPhrase",
     CallState::kStart,
     WithFlash(),
     {CallInput::kMakeCall, 0, "hello.wav"},
     CallState::kStart,
     {"StopTimer", "DisableCallProgress", "DisablePulseDetection", "DisableAnswerDetection",
      "Begin", "Play(hello.wav) reports csPlayingStartPhrase else pmPlayStop(0)"}},
    {"MakeCallWithFlashNoPhrase",
     CallState::kStart,
     WithFlash(),
     {CallInput::kMakeCall, 0, ""},
     CallState::kStart,
     {"StopTimer", "DisableCallProgress", "DisablePulseDetection", "DisableAnswerDetection",
      "Begin", "Post pmPlayStop(0)"}},
    // AbortCall leaves the state where it was.
    {"Abort",
     CallState::kAnalysis,
     kAsIs,
     {CallInput::kAbort},
     CallState::kAnalysis,
     {"HangUp", "End", "StopTimer", "DisableCallProgress", "DisableAnswerDetection",
      "DisablePulseDetection", "Post pmCallDone(mkAborted)"}},

    // Step 1: the line is taken by picking up or by the start flashes.
    {"StartExternalPicksUp",
     CallState::kStart,
     [](CallRecord& r) { r.settings.afterPickUpPause = 300; },
     {CallInput::kPlayStop},
     CallState::kPickingUp,
     {"Report(csPickingUp)", "PickUp(300)"}},
    {"StartWithFlashFlashes",
     CallState::kStart,
     WithFlash([](CallRecord& r) {
       // The count goes into callCounter as the first flash starts, so the row expects 2 and not
       // 1. Each pmAfterFlash then takes one off. With no flashes the counter is 1, because the
       // posted pmAfterFlash is counted down like the end of a real flash.
       r.settings.startFlashCount = 2;
       r.settings.startFlashPause = 200;
       // Differs from the default 700 and from the pause, so Flash(500,200) proves which setting
       // ends up in which place.
       r.settings.flashTime = 500;
     }),
     {CallInput::kPlayStop},
     CallState::kStartFlash,
     {"Report(csInitialFlash)", "Flash(500,200) else pmCallDone(mkNoDialTone)"},
     2},
    {"StartWithoutFlashesPostsTheirEnd",
     CallState::kStart,
     WithFlash(),
     {CallInput::kPlayStop, 0},
     CallState::kStartFlash,
     {"Report(csInitialFlash)", "Post pmAfterFlash(0)"},
     1},
    {"NegativeStartFlashCountFlashesOnce",
     CallState::kStart,
     WithFlash([](CallRecord& r) { r.settings.startFlashCount = -1; }),
     {CallInput::kPlayStop},
     CallState::kStartFlash,
     {"Report(csInitialFlash)", "Flash(700,0) else pmCallDone(mkNoDialTone)"},
     -1},
    {"BusyPhraseEnded",
     CallState::kBusyPhrase,
     kAsIs,
     {CallInput::kPlayStop},
     CallState::kBusyPhrase,
     {"Post pmCallDone(mkBusy)"}},
    {"NoAnswerPhraseEnded",
     CallState::kNoAnswerPhrase,
     kAsIs,
     {CallInput::kPlayStop},
     CallState::kNoAnswerPhrase,
     {"Post pmCallDone(mkNoAnswer)"}},
    {"AnswerPhraseEnded",
     CallState::kAnswerPhrase,
     kAsIs,
     {CallInput::kPlayStop},
     CallState::kAnswerPhrase,
     {"Post pmCallDone(mkAnswered)"}},
    {"PlayStopInAnalysisIgnored",
     CallState::kAnalysis,
     kAsIs,
     {CallInput::kPlayStop},
     CallState::kAnalysis,
     kNothing},

    // Step 2: the digit after picking up, or its end at once.
    {"AfterPickUpNoDigit",
     CallState::kPickingUp,
     kAsIs,
     {CallInput::kAfterPickUp},
     CallState::kPrefix,
     {"Post pmAfterDial(0)"}},
    {"AfterPickUpDialsDigit",
     CallState::kPickingUp,
     [](CallRecord& r) { r.settings.afterPickUpDigit = "0"; },
     {CallInput::kAfterPickUp},
     CallState::kPrefix,
     {"Report(csDialingPrefix)", "Dial(0,100,1) else pmCallDone(mkNoDialTone)"}},
    {"AfterPickUpOutsideItsStep",
     CallState::kWaitingDialTone,
     kAsIs,
     {CallInput::kAfterPickUp},
     CallState::kWaitingDialTone,
     kNothing},

    // Step 4: start flashes counted down, then the start digit.
    {"StartFlashAgain",
     CallState::kStartFlash,
     WithFlash([](CallRecord& r) {
       // Counting down gives 1, which is still above zero, so another flash follows and the state
       // stays. Together with the first flash this makes the two that were asked for.
       r.callCounter = 2;
       // The pause is given again with each repeated flash, not only with the first.
       r.settings.startFlashPause = 200;
     }),
     {CallInput::kAfterFlash},
     CallState::kStartFlash,
     {"Flash(700,200) else pmCallDone(mkNoDialTone)"},
     1},
    {"StartFlashesDoneDialDigit",
     CallState::kStartFlash,
     WithFlash([](CallRecord& r) {
       // Counting down gives 0, so the flashes are over and the start digit is next.
       r.callCounter = 1;
       // A call made with a flash takes its digit from here, while one made by picking up uses
       // afterPickUpDigit. Both go on to kPrefix and report csDialingPrefix. With no digit,
       // nothing is reported and pmAfterDial is posted at once.
       r.settings.startDigit = "9";
       // Handed to Dial as its pause, which gives Dial(9,1500,1).
       r.settings.startDigitPause = 1500;
     }),
     {CallInput::kAfterFlash},
     CallState::kPrefix,
     {"Report(csDialingPrefix)", "Dial(9,1500,1) else pmCallDone(mkNoDialTone)"},
     0},
    {"StartFlashesDoneNoDigit",
     CallState::kStartFlash,
     WithFlash([](CallRecord& r) { r.callCounter = 1; }),
     {CallInput::kAfterFlash, 7},
     CallState::kPrefix,
     {"Post pmAfterDial(7)"},
     0},

    // Steps 8 and 9: return flashes, then the return digit with no pause. A return that cannot
    // be made still ends the call with its outcome.
    {"BusyReturnFlashAgain",
     CallState::kBusyReturnFlash,
     WithFlash([](CallRecord& r) {
       // Counted down like the start flashes: 2 becomes 1 and one more flash follows. What differs
       // is the fallback: the outcome is already known, so a flash that cannot start ends the call
       // as mkBusy and not as mkNoDialTone.
       r.callCounter = 2;
       // The pause comes from busyReturn, while the flash time is the common setting and stays at
       // 700.
       r.settings.busyReturn.pauseAfter = 300;
     }),
     {CallInput::kAfterFlash},
     CallState::kBusyReturnFlash,
     {"Flash(700,300) else pmCallDone(mkBusy)"},
     1},
    {"BusyReturnDigit",
     CallState::kBusyReturnFlash,
     WithFlash([](CallRecord& r) {
       // 1 becomes 0, so the digit is dialled. NoAnswerReturnNoDigit leaves the counter alone and
       // ends at -1, which also counts as finished.
       r.callCounter = 1;
       // An empty digit would skip the dialling and post pmAfterDial, as the next row shows for
       // the other return.
       r.settings.busyReturn.digit = "5";
     }),
     {CallInput::kAfterFlash},
     CallState::kBusyReturnDigit,
     {"Dial(5,0,1) else pmCallDone(mkBusy)"},
     0},
    {"NoAnswerReturnNoDigit",
     CallState::kNoAnswerReturnFlash,
     WithFlash(),
     {CallInput::kAfterFlash, 3},
     CallState::kNoAnswerReturnDigit,
     {"Post pmAfterDial(3)"},
     -1},

    // Steps 3 and 6: after the prefix digit and after the number.
    {"PrefixDoneWaitsForDialTone",
     CallState::kPrefix,
     [](CallRecord& r) { r.settings.waitForDialTone = true; },
     {CallInput::kAfterDial},
     CallState::kWaitingDialTone,
     {"EnableCallProgress", "Report(csWaitingDialTone)", "Timer(60)"}},
    {"PrefixDoneNoWait",
     CallState::kPrefix,
     kAsIs,
     {CallInput::kAfterDial},
     CallState::kWaitingDialTone,
     {"Post pmDialTone(0)"}},
    {"NumberDialledStartsAnalysis",
     CallState::kDialling,
     kAsIs,
     {CallInput::kAfterDial},
     CallState::kAnalysis,
     {"EnableCallProgress", "EnableAnswerDetection", "Timer(150)", "Report(csStartAnalysis)"},
     -999,
     6},
    {"NumberDialledWithoutAnalysis",
     CallState::kDialling,
     [](CallRecord& r) { r.withAnalysis = false; },
     {CallInput::kAfterDial},
     CallState::kDialling,
     {"DisableCallProgress", "DisableAnswerDetection", "Post pmCallDone(mkDelivered)"}},
    // Steps 10 and 11: the return phrase, or its end at once.
    {"BusyDigitDonePlaysPhrase",
     CallState::kBusyReturnDigit,
     WithFlash([](CallRecord& r) { r.settings.busyPhrase = "busy.wav"; }),
     {CallInput::kAfterDial},
     CallState::kBusyPhrase,
     {"Play(busy.wav) reports csPlayingBusyPhrase else pmPlayStop(0)"}},
    {"NoAnswerDigitDoneNoPhrase",
     CallState::kNoAnswerReturnDigit,
     WithFlash(),
     {CallInput::kAfterDial},
     CallState::kNoAnswerPhrase,
     {"Post pmPlayStop(0)"}},
    {"NoAnswerDigitDonePlaysPhrase",
     CallState::kNoAnswerReturnDigit,
     WithFlash([](CallRecord& r) { r.settings.noAnswerPhrase = "later.wav"; }),
     {CallInput::kAfterDial},
     CallState::kNoAnswerPhrase,
     {"Play(later.wav) reports csPlayingNoAnswerPhrase else pmPlayStop(0)"}},

    // Dial tone: dial the number, or a second dial tone ends the analysis.
    {"DialToneDialsNumber",
     CallState::kWaitingDialTone,
     kAsIs,
     {CallInput::kDialTone},
     CallState::kDialling,
     {"StopTimer", "Report(csDialing)", "Dial(123,500,1) else pmCallDone(mkNoDialTone)",
      "Timer(600)"}},
    {"DialToneInAnalysis",
     CallState::kAnalysis,
     kAsIs,
     {CallInput::kDialTone},
     CallState::kAnalysis,
     {"DisableAnswerDetection", "DisableCallProgress", "Post pmCallDone(mkDialToneAfterDial)"}},
    {"DialToneWhilePickingUp",
     CallState::kPickingUp,
     kAsIs,
     {CallInput::kDialTone},
     CallState::kPickingUp,
     kNothing},

    // Ring-back: counted in the analysis, the end of the call anywhere else.
    {"RingBackCounted",
     CallState::kAnalysis,
     [](CallRecord& r) { r.ringsLeft = 6; },
     {CallInput::kRingBack},
     CallState::kAnalysis,
     {"StopTimer", "Report(csCalling)", "Timer(70)"},
     -999,
     5},
    {"LastRingBackExternal",
     CallState::kAnalysis,
     [](CallRecord& r) { r.ringsLeft = 1; },
     {CallInput::kRingBack},
     CallState::kAnalysis,
     {"StopTimer", "Report(csCalling)", "Post pmCallDone(mkNoAnswer)"},
     -999,
     0},
    {"LastRingBackWithFlashReturns",
     CallState::kAnalysis,
     WithFlash([](CallRecord& r) {
       // This ring takes the count to 0, so the call is given up. One made by picking up posts
       // mkNoAnswer at this point, but one made with a flash must first get its line back and
       // moves to the return steps.
       r.ringsLeft = 1;
       // The count 2 becomes callCounter and the 400 becomes the pause of the first flash. The
       // digit "1" does not appear in this row, since it is dialled only after the last flash.
       r.settings.noAnswerReturn = {2, 400, "1"};
     }),
     {CallInput::kRingBack},
     CallState::kNoAnswerReturnFlash,
     {"StopTimer", "Report(csCalling)", "Report(csNoAnswerReturn)",
      "Flash(700,400) else pmCallDone(mkNoAnswer)"},
     2,
     0},
    {"LastRingBackWithFlashNoReturnFlash",
     CallState::kAnalysis,
     WithFlash([](CallRecord& r) { r.ringsLeft = 1; }),
     {CallInput::kRingBack},
     CallState::kNoAnswerReturnFlash,
     {"StopTimer", "Report(csCalling)", "Report(csNoAnswerReturn)", "Post pmAfterFlash(3)"},
     0},
    {"RingCountZeroWraps",
     CallState::kAnalysis,
     [](CallRecord& r) { r.ringsLeft = 0; },
     {CallInput::kRingBack},
     CallState::kAnalysis,
     {"StopTimer", "Report(csCalling)", "Timer(70)"},
     -999,
     65535},
    {"RingBackOutsideAnalysis",
     CallState::kDialling,
     kAsIs,
     {CallInput::kRingBack},
     CallState::kDialling,
     {"Post pmCallDone(mkNoAnswer)"}},

    // Busy, fax, answer: the analysis state only.
    {"BusyExternal",
     CallState::kAnalysis,
     kAsIs,
     {CallInput::kBusy},
     CallState::kAnalysis,
     {"Post pmCallDone(mkBusy)"}},
    {"BusyWithFlashReturns",
     CallState::kAnalysis,
     WithFlash([](CallRecord& r) { r.settings.busyReturn.count = 1; }),
     {CallInput::kBusy},
     CallState::kBusyReturnFlash,
     {"Flash(700,0) else pmCallDone(mkBusy)"},
     1},
    {"BusyWithFlashNoReturnFlash",
     CallState::kAnalysis,
     WithFlash(),
     {CallInput::kBusy},
     CallState::kBusyReturnFlash,
     {"Post pmAfterFlash(4)"},
     0},
    {"BusyWhileDialling",
     CallState::kDialling,
     kAsIs,
     {CallInput::kBusy},
     CallState::kDialling,
     kNothing},
    {"Fax",
     CallState::kAnalysis,
     kAsIs,
     {CallInput::kFax},
     CallState::kAnalysis,
     {"DisableAnswerDetection", "DisableCallProgress", "Post pmCallDone(mkFaxDetected)"}},
    {"FaxBeforeAnalysis",
     CallState::kWaitingDialTone,
     kAsIs,
     {CallInput::kFax},
     CallState::kWaitingDialTone,
     kNothing},
    {"AnswerStartsPause",
     CallState::kAnalysis,
     kAsIs,
     {CallInput::kAnswer, 80},
     CallState::kPauseAfterAnswer,
     {"StopTimer", "DisableAnswerDetection", "Timer(5)"}},
    {"AnswerShortPauseActsOnFirstTick",
     CallState::kAnalysis,
     [](CallRecord& r) { r.settings.answerPause = 99; },
     {CallInput::kAnswer},
     CallState::kPauseAfterAnswer,
     {"StopTimer", "DisableAnswerDetection", "Timer(0)"}},
    {"AnswerNoPause",
     CallState::kAnalysis,
     [](CallRecord& r) { r.settings.answerPause = 0; },
     {CallInput::kAnswer},
     CallState::kPauseAfterAnswer,
     {"StopTimer", "DisableAnswerDetection", "Post pmAfterAnswer(5)"}},
    {"AnswerOutsideAnalysis",
     CallState::kDialling,
     kAsIs,
     {CallInput::kAnswer},
     CallState::kDialling,
     kNothing},

    // After the answer pause: the answer phrase, whose failure ends the call as answered.
    {"AfterAnswerNoPhrase",
     CallState::kPauseAfterAnswer,
     kAsIs,
     {CallInput::kAfterAnswer, 5},
     CallState::kPauseAfterAnswer,
     {"StopTimer", "Post pmCallDone(mkAnswered)"}},
    {"AfterAnswerPlaysPhrase",
     CallState::kPauseAfterAnswer,
     [](CallRecord& r) { r.settings.answerPhrase = "thanks.wav"; },
     {CallInput::kAfterAnswer, 5},
     CallState::kAnswerPhrase,
     {"StopTimer", "Play(thanks.wav) else pmCallDone(mkAnswered)"}},
    {"StaleAfterAnswerIgnored",
     CallState::kAnalysis,
     kAsIs,
     {CallInput::kAfterAnswer, 5},
     CallState::kAnalysis,
     kNothing},

    // The end of the call.
    {"CallDoneBusyExternalHangsUp",
     CallState::kAnalysis,
     kAsIs,
     {CallInput::kCallDone, mkBusy},
     CallState::kStart,
     {"StopTimer", "DisableAnswerDetection", "DisableCallProgress", "HangUp", "End",
      "AfterMakeCall(mkBusy)"}},
    {"CallDoneAnsweredExternalStaysConnected",
     CallState::kAnswerPhrase,
     kAsIs,
     {CallInput::kCallDone, mkAnswered},
     CallState::kStart,
     {"StopTimer", "DisableAnswerDetection", "DisableCallProgress", "End",
      "AfterMakeCall(mkAnswered)"}},
    // A call started after an AbortCall hears of that abort and goes on.
    {"AbortReportLeavesNewCall",
     CallState::kPickingUp,
     kAsIs,
     {CallInput::kCallDone, mkAborted},
     CallState::kPickingUp,
     {"AfterMakeCall(mkAborted)"}},

    // callTimer ran out.
    {"TimerWaitingDialTone",
     CallState::kWaitingDialTone,
     kAsIs,
     {CallInput::kTimerRanOut},
     CallState::kWaitingDialTone,
     {"Post pmCallDone(mkNoDialTone)"}},
    {"TimerDialling",
     CallState::kDialling,
     kAsIs,
     {CallInput::kTimerRanOut},
     CallState::kDialling,
     {"Post pmCallDone(mkNoDialTone)"}},
    {"TimerAnalysisCountsAsAnswer",
     CallState::kAnalysis,
     kAsIs,
     {CallInput::kTimerRanOut},
     CallState::kAnalysis,
     {"Post pmAnswer(5)"}},
    {"TimerAfterAnswer",
     CallState::kPauseAfterAnswer,
     kAsIs,
     {CallInput::kTimerRanOut},
     CallState::kPauseAfterAnswer,
     {"Post pmAfterAnswer(5)"}},
    {"TimerInBusyReturn",
     CallState::kBusyPhrase,
     kAsIs,
     {CallInput::kTimerRanOut},
     CallState::kBusyPhrase,
     kNothing},

    // HangUp under a call that has no outcome yet ends it; after that the call plays out.
    {"HungUpWhilePickingUp",
     CallState::kPickingUp,
     kAsIs,
     {CallInput::kLineHungUp},
     CallState::kPickingUp,
     {"Post pmCallDone(mkNoDialTone)"}},
    {"HungUpWhileDialling",
     CallState::kDialling,
     kAsIs,
     {CallInput::kLineHungUp},
     CallState::kDialling,
     {"Post pmCallDone(mkNoDialTone)"}},
    {"HungUpDuringTheAnalysis",
     CallState::kAnalysis,
     kAsIs,
     {CallInput::kLineHungUp},
     CallState::kAnalysis,
     {"Post pmCallDone(mkNoAnswer)"}},
    {"HungUpAfterTheAnswer",
     CallState::kPauseAfterAnswer,
     kAsIs,
     {CallInput::kLineHungUp},
     CallState::kPauseAfterAnswer,
     kNothing},
};

// Each row makes a single transition from a record of its own, so rows do not depend on each other
// or on their order. Read in sequence, the rows also show the path of a call: a step that has
// nothing to do posts the message that would have ended it, and the next step handles that message
// as usual.
TEST(CallTransitions, EveryStepAndMessage) {
  for (const Row& row : kRows) {
    // Adds the row's name to a failure, which would otherwise give only the line inside this loop.
    SCOPED_TRACE(row.name);
    CallRecord call = BaseCall(row.step);
    // Must come after BaseCall and before the transition, as it changes the record that the
    // transition reads.
    row.edit(call);
    const calls::CallStep t = calls::CallTransition(call, row.message);
    // Compared as numbers so that a failure prints readable values for the two states.
    EXPECT_EQ(static_cast<int>(t.next), static_cast<int>(row.next));
    // Compares the whole list in order. A missing, extra or swapped action fails, for example a
    // Report that comes after the PickUp it announces.
    EXPECT_EQ(ActionTexts(t.actions), row.actions);
    // Rows that leave the marker say nothing about the counter, so a change there goes unnoticed
    // in those rows.
    if (row.counter != -999) {
      EXPECT_EQ(t.callCounter, row.counter);
    }
    // A default of -1 skips the check, while 0 is a real expectation: LastRingBackExternal counts
    // from 1 down to 0.
    if (row.rings >= 0) {
      EXPECT_EQ(t.ringsLeft, row.rings);
    }
  }
}

// Who hangs up at the end of a call: a call made with a flash when it has handed the line over
// or never got it, one made by picking up when nobody took the call.
TEST(CallTransitions, HangUpRuleOfBothCallTypes) {
  // The settings the rule depends on, the outcome reported, and whether a HangUp is expected.
  struct Case {
    int16_t callType;
    bool withAnalysis;
    bool answerHangUp;
    int16_t outcome;
    bool hangsUp;
  };
  // A call made by picking up hangs up only after mkBusy and mkNoAnswer. One made with a flash
  // hangs up after mkNoDialTone and mkDelivered, and after mkAnswered only if answerHangUp is set.
  // That setting has no say in mkDelivered, which hangs up with it off. mkAborted is left out
  // because it takes another path, shown by AbortReportLeavesNewCall: the state stays and only
  // AfterMakeCall runs.
  const Case cases[] = {
      {ctExternal, true, true, mkNoAnswer, true},
      {ctExternal, true, true, mkBusy, true},
      {ctExternal, true, true, mkAnswered, false},
      {ctExternal, true, true, mkNoDialTone, false},
      {ctExternal, false, true, mkDelivered, false},
      {ctExternal, true, true, mkFaxDetected, false},
      {ctExternal, true, true, mkDialToneAfterDial, false},
      {ctWithFlash, true, true, mkNoDialTone, true},
      {ctWithFlash, true, true, mkAnswered, true},
      {ctWithFlash, true, false, mkAnswered, false},
      {ctWithFlash, false, false, mkDelivered, true},
      {ctWithFlash, false, true, mkNoDialTone, true},
      {ctWithFlash, true, true, mkBusy, false},
      {ctWithFlash, true, true, mkNoAnswer, false},
      {ctWithFlash, true, true, mkFaxDetected, false},
      {ctWithFlash, true, true, mkDialToneAfterDial, false},
  };
  for (const Case& c : cases) {
    // The cases have no names, so the trace is built from their fields. The two flags print as 0
    // or 1.
    SCOPED_TRACE(std::to_string(c.callType) + " analysis " + std::to_string(c.withAnalysis) +
                 " answer hang-up " + std::to_string(c.answerHangUp) + " " +
                 OutcomeName(c.outcome));
    // The step is the same for all cases, so a difference between them can come only from the call
    // type, the two settings and the outcome.
    CallRecord call = BaseCall(CallState::kAnalysis);
    call.callType = c.callType;
    call.withAnalysis = c.withAnalysis;
    call.settings.answerHangUp = c.answerHangUp;
    // The outcome arrives as the value of the message. It is not read from the record, which holds
    // no result yet.
    const calls::CallStep t = calls::CallTransition(call, {CallInput::kCallDone, c.outcome});
    // These three come first whatever the outcome, so the timer and the detection are off before
    // the line is dropped.
    Lines expected{"StopTimer", "DisableAnswerDetection", "DisableCallProgress"};
    if (c.hangsUp) expected.push_back("HangUp");
    // End comes after a possible HangUp and before AfterMakeCall, so by the time the outcome is
    // reported the call is over.
    expected.push_back("End");
    expected.push_back(std::string("AfterMakeCall(") + OutcomeName(c.outcome) + ")");
    EXPECT_EQ(ActionTexts(t.actions), expected);
    // The state returns to the start whether or not the line was hung up, which leaves the record
    // ready for the next call.
    EXPECT_EQ(t.next, CallState::kStart);
  }
}

}  // namespace
}  // namespace tellan::test
