// The outbound call's transition function on its own: (step, what happened) -> (next step,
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
using calls::CallStep;
using Lines = std::vector<std::string>;
using Edit = std::function<void(CallRecord&)>;

// A ctExternal call to 123 with tone dialling and analysis, default settings.
CallRecord BaseCall(CallStep step) {
  CallRecord r;
  r.inProgress = true;
  r.step.Set(step);
  r.callType = ctExternal;
  r.number = "123";
  r.dialType = dtTone;
  r.withAnalysis = true;
  return r;
}

const Edit kAsIs = [](CallRecord&) {};
Edit WithFlash(Edit more = kAsIs) {
  return [more](CallRecord& r) {
    r.callType = ctWithFlash;
    more(r);
  };
}

struct Row {
  const char* name;
  CallStep step;
  Edit edit;
  calls::CallMessage message;
  CallStep next;
  Lines actions;
  int16_t counter = -999;  // checked unless -999
  int32_t rings = -1;      // checked unless -1
};

const Lines kNothing{};

// "else" names the message posted when the operation cannot start.
const Row kRows[] = {
    // MakeCall: a running call's timer goes; only a call made with a flash plays the initial
    // phrase, otherwise its end is posted at once.
    {"MakeCallExternalIgnoresPhrase",
     CallStep::kAnalysis,
     kAsIs,
     {CallInput::kMakeCall, 0, "hello.wav"},
     CallStep::kStart,
     {"StopTimer", "DisableCallProgress", "DisablePulseDetection", "DisableAnswerDetection",
      "Begin", "Post pmPlayStop(0)"}},
    {"MakeCallWithFlashPlaysPhrase",
     CallStep::kStart,
     WithFlash(),
     {CallInput::kMakeCall, 0, "hello.wav"},
     CallStep::kStart,
     {"StopTimer", "DisableCallProgress", "DisablePulseDetection", "DisableAnswerDetection",
      "Begin", "Play(hello.wav) reports csPlayingStartPhrase else pmPlayStop(0)"}},
    {"MakeCallWithFlashNoPhrase",
     CallStep::kStart,
     WithFlash(),
     {CallInput::kMakeCall, 0, ""},
     CallStep::kStart,
     {"StopTimer", "DisableCallProgress", "DisablePulseDetection", "DisableAnswerDetection",
      "Begin", "Post pmPlayStop(0)"}},
    // AbortCall leaves the step where it was.
    {"Abort",
     CallStep::kAnalysis,
     kAsIs,
     {CallInput::kAbort},
     CallStep::kAnalysis,
     {"HangUp", "End", "StopTimer", "DisableCallProgress", "DisableAnswerDetection",
      "DisablePulseDetection", "Post pmCallDone(mkAborted)"}},

    // Step 1: the line is taken by picking up or by the start flashes.
    {"StartExternalPicksUp",
     CallStep::kStart,
     [](CallRecord& r) { r.settings.afterPickUpPause = 300; },
     {CallInput::kPlayStop},
     CallStep::kPickingUp,
     {"Report(csPickingUp)", "PickUp(300)"}},
    {"StartWithFlashFlashes",
     CallStep::kStart,
     WithFlash([](CallRecord& r) {
       r.settings.startFlashCount = 2;
       r.settings.startFlashPause = 200;
       r.settings.flashTime = 500;
     }),
     {CallInput::kPlayStop},
     CallStep::kStartFlash,
     {"Report(csInitialFlash)", "Flash(500,200) else pmCallDone(mkNoDialTone)"},
     2},
    {"StartWithoutFlashesPostsTheirEnd",
     CallStep::kStart,
     WithFlash(),
     {CallInput::kPlayStop, 0},
     CallStep::kStartFlash,
     {"Report(csInitialFlash)", "Post pmAfterFlash(0)"},
     1},
    {"NegativeStartFlashCountFlashesOnce",
     CallStep::kStart,
     WithFlash([](CallRecord& r) { r.settings.startFlashCount = -1; }),
     {CallInput::kPlayStop},
     CallStep::kStartFlash,
     {"Report(csInitialFlash)", "Flash(700,0) else pmCallDone(mkNoDialTone)"},
     -1},
    {"BusyPhraseEnded",
     CallStep::kBusyPhrase,
     kAsIs,
     {CallInput::kPlayStop},
     CallStep::kBusyPhrase,
     {"Post pmCallDone(mkBusy)"}},
    {"NoAnswerPhraseEnded",
     CallStep::kNoAnswerPhrase,
     kAsIs,
     {CallInput::kPlayStop},
     CallStep::kNoAnswerPhrase,
     {"Post pmCallDone(mkNoAnswer)"}},
    {"AnswerPhraseEnded",
     CallStep::kAnswerPhrase,
     kAsIs,
     {CallInput::kPlayStop},
     CallStep::kAnswerPhrase,
     {"Post pmCallDone(mkAnswered)"}},
    {"PlayStopInAnalysisIgnored",
     CallStep::kAnalysis,
     kAsIs,
     {CallInput::kPlayStop},
     CallStep::kAnalysis,
     kNothing},

    // Step 2: the digit after picking up, or its end at once.
    {"AfterPickUpNoDigit",
     CallStep::kPickingUp,
     kAsIs,
     {CallInput::kAfterPickUp},
     CallStep::kPrefix,
     {"Post pmAfterDial(0)"}},
    {"AfterPickUpDialsDigit",
     CallStep::kPickingUp,
     [](CallRecord& r) { r.settings.afterPickUpDigit = "0"; },
     {CallInput::kAfterPickUp},
     CallStep::kPrefix,
     {"Report(csDialingPrefix)", "Dial(0,100,1) else pmCallDone(mkNoDialTone)"}},
    {"AfterPickUpOutsideItsStep",
     CallStep::kWaitingDialTone,
     kAsIs,
     {CallInput::kAfterPickUp},
     CallStep::kWaitingDialTone,
     kNothing},

    // Step 4: start flashes counted down, then the start digit.
    {"StartFlashAgain",
     CallStep::kStartFlash,
     WithFlash([](CallRecord& r) {
       r.callCounter = 2;
       r.settings.startFlashPause = 200;
     }),
     {CallInput::kAfterFlash},
     CallStep::kStartFlash,
     {"Flash(700,200) else pmCallDone(mkNoDialTone)"},
     1},
    {"StartFlashesDoneDialDigit",
     CallStep::kStartFlash,
     WithFlash([](CallRecord& r) {
       r.callCounter = 1;
       r.settings.startDigit = "9";
       r.settings.startDigitPause = 1500;
     }),
     {CallInput::kAfterFlash},
     CallStep::kPrefix,
     {"Report(csDialingPrefix)", "Dial(9,1500,1) else pmCallDone(mkNoDialTone)"},
     0},
    {"StartFlashesDoneNoDigit",
     CallStep::kStartFlash,
     WithFlash([](CallRecord& r) { r.callCounter = 1; }),
     {CallInput::kAfterFlash, 7},
     CallStep::kPrefix,
     {"Post pmAfterDial(7)"},
     0},

    // Steps 8 and 9: return flashes, then the return digit with no pause. A return that cannot
    // be made still ends the call with its outcome.
    {"BusyReturnFlashAgain",
     CallStep::kBusyReturnFlash,
     WithFlash([](CallRecord& r) {
       r.callCounter = 2;
       r.settings.busyReturn.pauseAfter = 300;
     }),
     {CallInput::kAfterFlash},
     CallStep::kBusyReturnFlash,
     {"Flash(700,300) else pmCallDone(mkBusy)"},
     1},
    {"BusyReturnDigit",
     CallStep::kBusyReturnFlash,
     WithFlash([](CallRecord& r) {
       r.callCounter = 1;
       r.settings.busyReturn.digit = "5";
     }),
     {CallInput::kAfterFlash},
     CallStep::kBusyReturnDigit,
     {"Dial(5,0,1) else pmCallDone(mkBusy)"},
     0},
    {"NoAnswerReturnNoDigit",
     CallStep::kNoAnswerReturnFlash,
     WithFlash(),
     {CallInput::kAfterFlash, 3},
     CallStep::kNoAnswerReturnDigit,
     {"Post pmAfterDial(3)"},
     -1},

    // Steps 3 and 6: after the prefix digit and after the number.
    {"PrefixDoneWaitsForDialTone",
     CallStep::kPrefix,
     [](CallRecord& r) { r.settings.waitForDialTone = true; },
     {CallInput::kAfterDial},
     CallStep::kWaitingDialTone,
     {"EnableCallProgress", "Report(csWaitingDialTone)", "Timer(60)"}},
    {"PrefixDoneNoWait",
     CallStep::kPrefix,
     kAsIs,
     {CallInput::kAfterDial},
     CallStep::kWaitingDialTone,
     {"Post pmDialTone(0)"}},
    {"NumberDialledStartsAnalysis",
     CallStep::kDialling,
     kAsIs,
     {CallInput::kAfterDial},
     CallStep::kAnalysis,
     {"EnableCallProgress", "EnableAnswerDetection", "Timer(150)", "Report(csStartAnalysis)"},
     -999,
     6},
    {"NumberDialledWithoutAnalysis",
     CallStep::kDialling,
     [](CallRecord& r) { r.withAnalysis = false; },
     {CallInput::kAfterDial},
     CallStep::kDialling,
     {"DisableCallProgress", "DisableAnswerDetection", "Post pmCallDone(mkDelivered)"}},
    // Steps 10 and 11: the return phrase, or its end at once.
    {"BusyDigitDonePlaysPhrase",
     CallStep::kBusyReturnDigit,
     WithFlash([](CallRecord& r) { r.settings.busyPhrase = "busy.wav"; }),
     {CallInput::kAfterDial},
     CallStep::kBusyPhrase,
     {"Play(busy.wav) reports csPlayingBusyPhrase else pmPlayStop(0)"}},
    {"NoAnswerDigitDoneNoPhrase",
     CallStep::kNoAnswerReturnDigit,
     WithFlash(),
     {CallInput::kAfterDial},
     CallStep::kNoAnswerPhrase,
     {"Post pmPlayStop(0)"}},
    {"NoAnswerDigitDonePlaysPhrase",
     CallStep::kNoAnswerReturnDigit,
     WithFlash([](CallRecord& r) { r.settings.noAnswerPhrase = "later.wav"; }),
     {CallInput::kAfterDial},
     CallStep::kNoAnswerPhrase,
     {"Play(later.wav) reports csPlayingNoAnswerPhrase else pmPlayStop(0)"}},

    // Dial tone: dial the number, or a second dial tone ends the analysis.
    {"DialToneDialsNumber",
     CallStep::kWaitingDialTone,
     kAsIs,
     {CallInput::kDialTone},
     CallStep::kDialling,
     {"StopTimer", "Report(csDialing)", "Dial(123,500,1) else pmCallDone(mkNoDialTone)",
      "Timer(600)"}},
    {"DialToneInAnalysis",
     CallStep::kAnalysis,
     kAsIs,
     {CallInput::kDialTone},
     CallStep::kAnalysis,
     {"DisableAnswerDetection", "DisableCallProgress", "Post pmCallDone(mkDialToneAfterDial)"}},
    {"DialToneWhilePickingUp",
     CallStep::kPickingUp,
     kAsIs,
     {CallInput::kDialTone},
     CallStep::kPickingUp,
     kNothing},

    // Ring-back: counted in the analysis, the end of the call anywhere else.
    {"RingBackCounted",
     CallStep::kAnalysis,
     [](CallRecord& r) { r.ringsLeft = 6; },
     {CallInput::kRingBack},
     CallStep::kAnalysis,
     {"StopTimer", "Report(csCalling)", "Timer(70)"},
     -999,
     5},
    {"LastRingBackExternal",
     CallStep::kAnalysis,
     [](CallRecord& r) { r.ringsLeft = 1; },
     {CallInput::kRingBack},
     CallStep::kAnalysis,
     {"StopTimer", "Report(csCalling)", "Post pmCallDone(mkNoAnswer)"},
     -999,
     0},
    {"LastRingBackWithFlashReturns",
     CallStep::kAnalysis,
     WithFlash([](CallRecord& r) {
       r.ringsLeft = 1;
       r.settings.noAnswerReturn = {2, 400, "1"};
     }),
     {CallInput::kRingBack},
     CallStep::kNoAnswerReturnFlash,
     {"StopTimer", "Report(csCalling)", "Report(csNoAnswerReturn)",
      "Flash(700,400) else pmCallDone(mkNoAnswer)"},
     2,
     0},
    {"LastRingBackWithFlashNoReturnFlash",
     CallStep::kAnalysis,
     WithFlash([](CallRecord& r) { r.ringsLeft = 1; }),
     {CallInput::kRingBack},
     CallStep::kNoAnswerReturnFlash,
     {"StopTimer", "Report(csCalling)", "Report(csNoAnswerReturn)", "Post pmAfterFlash(3)"},
     0},
    {"RingCountZeroWraps",
     CallStep::kAnalysis,
     [](CallRecord& r) { r.ringsLeft = 0; },
     {CallInput::kRingBack},
     CallStep::kAnalysis,
     {"StopTimer", "Report(csCalling)", "Timer(70)"},
     -999,
     65535},
    {"RingBackOutsideAnalysis",
     CallStep::kDialling,
     kAsIs,
     {CallInput::kRingBack},
     CallStep::kDialling,
     {"Post pmCallDone(mkNoAnswer)"}},

    // Busy, fax, answer: the analysis step only.
    {"BusyExternal",
     CallStep::kAnalysis,
     kAsIs,
     {CallInput::kBusy},
     CallStep::kAnalysis,
     {"Post pmCallDone(mkBusy)"}},
    {"BusyWithFlashReturns",
     CallStep::kAnalysis,
     WithFlash([](CallRecord& r) { r.settings.busyReturn.count = 1; }),
     {CallInput::kBusy},
     CallStep::kBusyReturnFlash,
     {"Flash(700,0) else pmCallDone(mkBusy)"},
     1},
    {"BusyWithFlashNoReturnFlash",
     CallStep::kAnalysis,
     WithFlash(),
     {CallInput::kBusy},
     CallStep::kBusyReturnFlash,
     {"Post pmAfterFlash(4)"},
     0},
    {"BusyWhileDialling",
     CallStep::kDialling,
     kAsIs,
     {CallInput::kBusy},
     CallStep::kDialling,
     kNothing},
    {"Fax",
     CallStep::kAnalysis,
     kAsIs,
     {CallInput::kFax},
     CallStep::kAnalysis,
     {"DisableAnswerDetection", "DisableCallProgress", "Post pmCallDone(mkFaxDetected)"}},
    {"FaxBeforeAnalysis",
     CallStep::kWaitingDialTone,
     kAsIs,
     {CallInput::kFax},
     CallStep::kWaitingDialTone,
     kNothing},
    {"AnswerStartsPause",
     CallStep::kAnalysis,
     kAsIs,
     {CallInput::kAnswer, 80},
     CallStep::kPauseAfterAnswer,
     {"StopTimer", "DisableAnswerDetection", "Timer(5)"}},
    {"AnswerShortPauseActsOnFirstTick",
     CallStep::kAnalysis,
     [](CallRecord& r) { r.settings.answerPause = 99; },
     {CallInput::kAnswer},
     CallStep::kPauseAfterAnswer,
     {"StopTimer", "DisableAnswerDetection", "Timer(0)"}},
    {"AnswerNoPause",
     CallStep::kAnalysis,
     [](CallRecord& r) { r.settings.answerPause = 0; },
     {CallInput::kAnswer},
     CallStep::kPauseAfterAnswer,
     {"StopTimer", "DisableAnswerDetection", "Post pmAfterAnswer(5)"}},
    {"AnswerOutsideAnalysis",
     CallStep::kDialling,
     kAsIs,
     {CallInput::kAnswer},
     CallStep::kDialling,
     kNothing},

    // After the answer pause: the answer phrase, whose failure ends the call as answered.
    {"AfterAnswerNoPhrase",
     CallStep::kPauseAfterAnswer,
     kAsIs,
     {CallInput::kAfterAnswer, 5},
     CallStep::kPauseAfterAnswer,
     {"StopTimer", "Post pmCallDone(mkAnswered)"}},
    {"AfterAnswerPlaysPhrase",
     CallStep::kPauseAfterAnswer,
     [](CallRecord& r) { r.settings.answerPhrase = "thanks.wav"; },
     {CallInput::kAfterAnswer, 5},
     CallStep::kAnswerPhrase,
     {"StopTimer", "Play(thanks.wav) else pmCallDone(mkAnswered)"}},
    {"StaleAfterAnswerIgnored",
     CallStep::kAnalysis,
     kAsIs,
     {CallInput::kAfterAnswer, 5},
     CallStep::kAnalysis,
     kNothing},

    // The end of the call.
    {"CallDoneBusyExternalHangsUp",
     CallStep::kAnalysis,
     kAsIs,
     {CallInput::kCallDone, mkBusy},
     CallStep::kStart,
     {"StopTimer", "DisableAnswerDetection", "DisableCallProgress", "HangUp", "End",
      "AfterMakeCall(mkBusy)"}},
    {"CallDoneAnsweredExternalStaysConnected",
     CallStep::kAnswerPhrase,
     kAsIs,
     {CallInput::kCallDone, mkAnswered},
     CallStep::kStart,
     {"StopTimer", "DisableAnswerDetection", "DisableCallProgress", "End",
      "AfterMakeCall(mkAnswered)"}},
    // A call started after an AbortCall hears of that abort and goes on.
    {"AbortReportLeavesNewCall",
     CallStep::kPickingUp,
     kAsIs,
     {CallInput::kCallDone, mkAborted},
     CallStep::kPickingUp,
     {"AfterMakeCall(mkAborted)"}},

    // callTimer ran out.
    {"TimerWaitingDialTone",
     CallStep::kWaitingDialTone,
     kAsIs,
     {CallInput::kTimerRanOut},
     CallStep::kWaitingDialTone,
     {"Post pmCallDone(mkNoDialTone)"}},
    {"TimerDialling",
     CallStep::kDialling,
     kAsIs,
     {CallInput::kTimerRanOut},
     CallStep::kDialling,
     {"Post pmCallDone(mkNoDialTone)"}},
    {"TimerAnalysisCountsAsAnswer",
     CallStep::kAnalysis,
     kAsIs,
     {CallInput::kTimerRanOut},
     CallStep::kAnalysis,
     {"Post pmAnswer(5)"}},
    {"TimerAfterAnswer",
     CallStep::kPauseAfterAnswer,
     kAsIs,
     {CallInput::kTimerRanOut},
     CallStep::kPauseAfterAnswer,
     {"Post pmAfterAnswer(5)"}},
    {"TimerInBusyReturn",
     CallStep::kBusyPhrase,
     kAsIs,
     {CallInput::kTimerRanOut},
     CallStep::kBusyPhrase,
     kNothing},

    // HangUp under a call that has no outcome yet ends it; after that the call plays out.
    {"HungUpWhilePickingUp",
     CallStep::kPickingUp,
     kAsIs,
     {CallInput::kLineHungUp},
     CallStep::kPickingUp,
     {"Post pmCallDone(mkNoDialTone)"}},
    {"HungUpWhileDialling",
     CallStep::kDialling,
     kAsIs,
     {CallInput::kLineHungUp},
     CallStep::kDialling,
     {"Post pmCallDone(mkNoDialTone)"}},
    {"HungUpDuringTheAnalysis",
     CallStep::kAnalysis,
     kAsIs,
     {CallInput::kLineHungUp},
     CallStep::kAnalysis,
     {"Post pmCallDone(mkNoAnswer)"}},
    {"HungUpAfterTheAnswer",
     CallStep::kPauseAfterAnswer,
     kAsIs,
     {CallInput::kLineHungUp},
     CallStep::kPauseAfterAnswer,
     kNothing},
};

TEST(CallTransitions, EveryStepAndMessage) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    CallRecord call = BaseCall(row.step);
    row.edit(call);
    const calls::CallTransition t = calls::NextCallStep(call, row.message);
    EXPECT_EQ(static_cast<int>(t.next), static_cast<int>(row.next));
    EXPECT_EQ(ActionTexts(t.actions), row.actions);
    if (row.counter != -999) {
      EXPECT_EQ(t.callCounter, row.counter);
    }
    if (row.rings >= 0) {
      EXPECT_EQ(t.ringsLeft, row.rings);
    }
  }
}

// Who hangs up at the end of a call: a call made with a flash when it has handed the line over
// or never got it, one made by picking up when nobody took the call.
TEST(CallTransitions, HangUpRuleOfBothCallTypes) {
  struct Case {
    int16_t callType;
    bool withAnalysis;
    bool answerHangUp;
    int16_t outcome;
    bool hangsUp;
  };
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
    SCOPED_TRACE(std::to_string(c.callType) + " analysis " + std::to_string(c.withAnalysis) +
                 " answer hang-up " + std::to_string(c.answerHangUp) + " " +
                 OutcomeName(c.outcome));
    CallRecord call = BaseCall(CallStep::kAnalysis);
    call.callType = c.callType;
    call.withAnalysis = c.withAnalysis;
    call.settings.answerHangUp = c.answerHangUp;
    const calls::CallTransition t = calls::NextCallStep(call, {CallInput::kCallDone, c.outcome});
    Lines expected{"StopTimer", "DisableAnswerDetection", "DisableCallProgress"};
    if (c.hangsUp) expected.push_back("HangUp");
    expected.push_back("End");
    expected.push_back(std::string("AfterMakeCall(") + OutcomeName(c.outcome) + ")");
    EXPECT_EQ(ActionTexts(t.actions), expected);
    EXPECT_EQ(t.next, CallStep::kStart);
  }
}

}  // namespace
}  // namespace tellan::test
