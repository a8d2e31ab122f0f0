// The prompt's transition function as a table: (state and record, message) -> (next state,
// attempts, value, actions).
#include "tellanlib200/calls/prompt_transitions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tellanlib200/channel/tx_enums.h"

namespace tellan::calls {
namespace {

using Kind = PromptMessage::Kind;
using Lines = std::vector<std::string>;

// Two to four digits ended by '#', 3000 / 2000 ms, two attempts; the default answers ('*'
// confirms, '#' retries, no cancel digit).
PromptRecord Record(PromptState state, int16_t attempt = 1, int16_t confirmAttempt = 1,
                    std::string value = "") {
  // The name of each case states only what differs from these defaults, so changing one here
  // changes the meaning of most rows below.
  PromptRecord r;
  r.state.Set(state);
  r.attempt = attempt;
  r.confirmAttempt = confirmAttempt;
  r.value = std::move(value);
  r.message = "ask.wav";
  // These digits, maxDigits and the two time-outs appear again as plain text in kEntry and
  // kAnswer, so a change here must be made there too.
  r.termDigits = "#";
  r.minDigits = 2;
  r.maxDigits = 4;
  r.timeOut = 3000;
  r.interDigitTimeOut = 2000;
  // With two attempts, a too short entry at attempt 1 moves to attempt 2 and plays the message
  // again; at attempt 2 it posts pmPromptDone with 1. The confirmation counter goes up as its
  // phrase is played, so it reads 2 while the first answer is awaited and 3 during the second,
  // where a wrong answer ends the prompt.
  r.retries = 2;
  // Both phrases are filled in for every record, while withPlayback and withConfirmation are left
  // alone, so a case turns a step on by its flag and needs no phrase of its own.
  r.playbackPhrase = "you-typed.wav";
  r.confirmationPhrase = "confirm.wav";
  return r;
}

// Takes the record by value and returns the changed copy, so the shared bases in the table (none,
// entry, confirmation) stay as they are for the rows that follow.
PromptRecord With(PromptRecord r, const std::function<void(PromptRecord&)>& change) {
  change(r);
  return r;
}
// Plain functions rather than lambdas, so they can be handed to With by name or called inside
// another change, as the row with max digits 1 and playback does.
void Confirming(PromptRecord& r) { r.withConfirmation = true; }
void PlayingBack(PromptRecord& r) { r.withPlayback = true; }

// Leaves listEmpty at its default; a row about an empty play list has to spell out its message
// instead of using these helpers.
PromptMessage Played(int16_t status, std::string digits = "") {
  return {.kind = Kind::kPlayEnded, .value = status, .digits = std::move(digits)};
}
// The status says why collecting ended and the string what was collected. In the entry row ended
// by a terminating digit the string is "12", without the '#'; in the confirmation rows the
// answering digit is in the string, last in "5*".
PromptMessage Digits(int16_t status, std::string digits) {
  return {.kind = Kind::kDigits, .value = status, .digits = std::move(digits)};
}
// The result passed here is the number that the Post(pmPromptDone,n) rows carry: mpOk shows up as
// 2, mpCanceled as 3 and mpAborted as 0 in the OnPrompt lines.
PromptMessage Done(int16_t status) { return {.kind = Kind::kDone, .value = status}; }

// One row of the table: record and message go in, and the fields from next onwards are the whole
// expected outcome. A field that the step should leave alone must still be given, with its old
// value.
struct Case {
  const char* name;
  PromptRecord record;
  PromptMessage message;
  PromptState next;
  int16_t attempt;
  int16_t confirmAttempt;
  // The digits kept after the step, not just those in the message: a '#' answer still leaves
  // "1234" here, while a too short entry and a cancelled prompt leave it empty.
  std::string value;
  // Compared as a whole list, so order, repeats and extra actions all count; {} demands that the
  // step does nothing.
  Lines actions;
};

// Maximum digits, terminating digits, first time-out and inter-digit time-out of Record, then the
// message to post if the call fails. The row with max digits 1 can't use it and writes its own
// text with 1 in place of 4.
constexpr const char* kEntry = "GetDigits(4,#,3000,2000;else pmPromptDone(0))";
// Both answers, '#' and '*', are terminators here, so either one ends the collection at once.
// Other digits can run up to five, which is what the "55555" row reports with edMaxDigits.
constexpr const char* kAnswer = "GetDigits(5,#*,3000,2000;else pmPromptDone(0))";
// Differs from the first playing of the message by its else part: a failure at the start comes
// back as a kStartFailed message, but a failed repeat posts pmPromptDone with 0. The '@' is the
// set of stopping digits here, whereas as the message itself it selects the play list.
constexpr const char* kAskAgain = "PlayFile(ask.wav,@;else pmPromptDone(0))";

// Rows follow a prompt from start to end, but none depends on the one before it. For example,
// entry with "12" ended by edTermDigit and confirmation on gives kConfirmation, raises
// confirmAttempt from 1 to 2, keeps "12" and plays confirm.wav.
TEST(PromptTransitions, Table) {
  using S = PromptState;
  // No prompt is running, hence zero attempts. A start must set both counters to 1, while an
  // abort, a late speak or a late result must leave them at 0.
  const auto none = Record(S::kNone, 0, 0);
  const auto entry = Record(S::kEntry);
  // Has confirmAttempt 2 because playing the phrase has already counted it up from 1, as the rows
  // entering kConfirmation show.
  const auto confirmation = With(Record(S::kConfirmation, 1, 2, "1234"), Confirming);
  // clang-format off
  const std::vector<Case> cases = {
      // Start.
      {"a file message, any digit stops it", none, {.kind = Kind::kStart}, S::kMessage, 1, 1, "",
       {"HoldAutoClear", "Prepare", "PlayFile(ask.wav,@)"}},
      {"the play list", With(none, [](PromptRecord& r) { r.message = "@"; }),
       {.kind = Kind::kStart}, S::kMessage, 1, 1, "", {"HoldAutoClear", "Prepare", "PlayList(@)"}},
      {"an empty play list is passed over",
       With(none, [](PromptRecord& r) { r.message = "@"; }),
       {.kind = Kind::kStart, .listEmpty = true}, S::kMessage, 1, 1, "",
       {"HoldAutoClear", "Prepare", "Post(pmPlayStop,0)"}},
      {"no message", With(none, [](PromptRecord& r) { r.message.clear(); }),
       {.kind = Kind::kStart}, S::kMessage, 1, 1, "",
       {"HoldAutoClear", "Prepare", "Post(pmPlayStop,0)"}},
      {"a message that could not play", Record(S::kMessage), {.kind = Kind::kStartFailed},
       S::kNone, 1, 1, "", {"RestoreAutoClear"}},
      // Abort.
      {"abort", entry, {.kind = Kind::kAbort}, S::kNone, 1, 1, "",
       {"EndDetections", "StopPlay(list too)", "RestoreAutoClear", "Post(pmPromptDone,0)"}},
      {"abort without a prompt", none, {.kind = Kind::kAbort}, S::kNone, 0, 0, "",
       {"EndDetections", "StopPlay", "RestoreAutoClear", "Post(pmPromptDone,0)"}},
      // The end of the message.
      {"the message ended: the entry", Record(S::kMessage), Played(ssNormal), S::kEntry, 1, 1, "",
       {kEntry}},
      {"a digit over the message starts the entry", Record(S::kMessage),
       Played(ssDigitReceived, "5"), S::kEntry, 1, 1, "5", {kEntry}},
      {"with max digits 1 that digit is the value",
       With(Record(S::kMessage), [](PromptRecord& r) { r.maxDigits = 1; }),
       Played(ssDigitReceived, "5"), S::kMessage, 1, 1, "5",
       {"ClearDigits", "Post(pmPromptDone,2)"}},
      {"with max digits 1 and playback: the playback phrase",
       With(Record(S::kMessage), [](PromptRecord& r) { r.maxDigits = 1; PlayingBack(r); }),
       Played(ssDigitReceived, "5"), S::kPlayback, 1, 1, "5",
       {"ClearDigits", "PlayFile(you-typed.wav,;else pmPlayStop(0))"}},
      {"with max digits 1 and no digit yet: the entry",
       With(Record(S::kMessage), [](PromptRecord& r) { r.maxDigits = 1; }), Played(ssNormal),
       S::kEntry, 1, 1, "", {"GetDigits(1,#,3000,2000;else pmPromptDone(0))"}},
      // Entry.
      {"the maximum: after the entry", entry, Digits(edMaxDigits, "1234"), S::kEntry, 1, 1,
       "1234", {"DisablePulseDetection", "ClearDigits", "Post(pmPromptDone,2)"}},
      {"a terminating digit, with confirmation", With(entry, Confirming),
       Digits(edTermDigit, "12"), S::kConfirmation, 1, 2, "12",
       {"DisablePulseDetection", "ClearDigits", "ClearDigits",
        "PlayFile(confirm.wav,#*;else pmPlayStop(0))"}},
      {"a time-out with enough digits", entry, Digits(edInterDigitTimeOut, "12"), S::kEntry, 1, 1,
       "12", {"DisablePulseDetection", "ClearDigits", "Post(pmPromptDone,2)"}},
      {"too short: the message again", entry, Digits(edInterDigitTimeOut, "1"), S::kMessage, 2, 1,
       "", {"DisablePulseDetection", "Prepare", "ClearDigits", kAskAgain}},
      {"too short at the last attempt", Record(S::kEntry, 2), Digits(edDigitTimeOut, ""),
       S::kEntry, 2, 1, "", {"DisablePulseDetection", "Post(pmPromptDone,1)"}},
      {"too short, the empty play list again",
       With(entry, [](PromptRecord& r) { r.message = "@"; }),
       {.kind = Kind::kDigits, .value = edDigitTimeOut, .digits = "", .listEmpty = true},
       S::kMessage, 2, 1, "",
       {"DisablePulseDetection", "Prepare", "ClearDigits", "Post(pmPlayStop,0)"}},
      {"the digit over the message: the entry runs on", entry, Digits(edDigitOverMessage, "5"),
       S::kEntry, 1, 1, "", {"DisablePulseDetection"}},
      // Playback and the value said.
      {"the playback phrase ended", With(Record(S::kPlayback, 1, 1, "12"), PlayingBack),
       Played(ssNormal), S::kPlayback, 1, 1, "12", {"Post(pmPromptSpeak,0)"}},
      {"speak", Record(S::kPlayback, 1, 1, "12"), {.kind = Kind::kSpeak}, S::kSayingValue, 1, 1,
       "12", {"SayNumber(12,400)"}},
      {"nothing to speak", Record(S::kPlayback), {.kind = Kind::kSpeak}, S::kValueSaid, 1, 1, "",
       {"Post(pmPlayStop,0)"}},
      {"speak after an abort", none, {.kind = Kind::kSpeak}, S::kNone, 0, 0, "", {}},
      {"said", Record(S::kSayingValue, 1, 1, "12"), {.kind = Kind::kValueSaid}, S::kValueSaid, 1,
       1, "12", {}},
      {"not said: the stop comes from here", Record(S::kSayingValue, 1, 1, "12"),
       {.kind = Kind::kValueNotSaid}, S::kValueSaid, 1, 1, "12", {"Post(pmPlayStop,0)"}},
      {"said, no confirmation", Record(S::kValueSaid, 1, 1, "12"), Played(ssNormal), S::kValueSaid,
       1, 1, "12", {"Post(pmPromptDone,2)"}},
      {"said, confirmation", With(Record(S::kValueSaid, 1, 1, "12"), Confirming), Played(ssNormal),
       S::kConfirmation, 1, 2, "12",
       {"ClearDigits", "PlayFile(confirm.wav,#*;else pmPlayStop(0))"}},
      {"the phrases were stopped: said", Record(S::kSayingValue, 1, 1, "12"), Played(ssStopped),
       S::kValueSaid, 1, 1, "12", {"Post(pmPromptDone,2)"}},
      // Confirmation.
      {"the confirmation phrase ended", confirmation, Played(ssNormal), S::kConfirmation, 1, 2,
       "1234", {kAnswer}},
      {"the confirmation phrase stopped by the answer", confirmation, Played(ssDigitReceived, "*"),
       S::kConfirmation, 1, 2, "1234", {}},
      {"'*' confirms", confirmation, Digits(edTermDigit, "*"), S::kConfirmation, 1, 2, "1234",
       {"DisablePulseDetection", "Post(pmPromptDone,2)"}},
      {"'*' after a leftover digit confirms", confirmation, Digits(edTermDigit, "5*"),
       S::kConfirmation, 1, 2, "1234", {"DisablePulseDetection", "Post(pmPromptDone,2)"}},
      {"no answer cancels", confirmation, Digits(edDigitTimeOut, ""), S::kConfirmation, 1, 2,
       "1234", {"DisablePulseDetection", "Post(pmPromptDone,3)"}},
      {"the cancel digit cancels",
       With(confirmation, [](PromptRecord& r) { r.cancelDigit = "0"; }),
       Digits(edDigitOverMessage, "0"), S::kConfirmation, 1, 2, "1234",
       {"DisablePulseDetection", "Post(pmPromptDone,3)"}},
      {"'#' retries: the entry from the first attempt again", confirmation,
       Digits(edTermDigit, "#"), S::kMessage, 2, 2, "1234",
       {"DisablePulseDetection", "Prepare", "ClearDigits", kAskAgain}},
      {"'#' with no confirmation attempt left", Record(S::kConfirmation, 1, 3, "1234"),
       Digits(edTermDigit, "#"), S::kConfirmation, 1, 3, "1234",
       {"DisablePulseDetection", "Post(pmPromptDone,1)"}},
      {"another answer: asked again", confirmation, Digits(edMaxDigits, "55555"),
       S::kConfirmation, 1, 3, "1234",
       {"DisablePulseDetection", "ClearDigits", "PlayFile(confirm.wav,#*;else pmPlayStop(0))"}},
      {"another answer with no attempt left", Record(S::kConfirmation, 1, 3, "1234"),
       Digits(edMaxDigits, "7"), S::kConfirmation, 1, 3, "1234",
       {"DisablePulseDetection", "Post(pmPromptDone,1)"}},
      {"the report of a digit over an earlier message is no answer", confirmation,
       Digits(edDigitOverMessage, ""), S::kConfirmation, 1, 2, "1234", {"DisablePulseDetection"}},
      // The end.
      {"ok", Record(S::kEntry, 1, 1, "1234"), Done(mpOk), S::kNone, 1, 1, "1234",
       {"EndDetections", "RestoreAutoClear", "OnPrompt(1234,2)"}},
      {"cancelled: no value", Record(S::kConfirmation, 1, 2, "1234"), Done(mpCanceled), S::kNone,
       1, 2, "", {"EndDetections", "RestoreAutoClear", "OnPrompt(,3)"}},
      {"aborted, without a prompt too", none, Done(mpAborted), S::kNone, 0, 0, "",
       {"EndDetections", "RestoreAutoClear", "OnPrompt(,0)"}},
      {"a result on its way when the prompt was aborted", none, Done(mpOk), S::kNone, 0, 0, "",
       {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Names the row in every failure message below; without it a mismatch would show only the
    // values, as all rows share the same five checks.
    SCOPED_TRACE(c.name);
    // The record is const here and the new state comes back in the step, so the row's inputs can't
    // be altered by the call.
    const PromptStep step = PromptTransition(c.record, c.message);
    // EXPECT rather than ASSERT, so one run shows every wrong field of a row and still goes on to
    // the remaining rows.
    EXPECT_EQ(step.next, c.next);
    EXPECT_EQ(step.attempt, c.attempt);
    EXPECT_EQ(step.confirmAttempt, c.confirmAttempt);
    EXPECT_EQ(step.value, c.value);
    // Actions are compared as text, so a change in the wording of Describe breaks rows even where
    // the transition itself is unchanged.
    EXPECT_EQ(Describe(step.actions), c.actions);
  }
}

}  // namespace
}  // namespace tellan::calls
