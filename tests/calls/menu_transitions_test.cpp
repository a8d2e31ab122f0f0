// The menu's transition function as a table: (state and record, message) -> (next state,
// attempt, actions).
#include "tellanlib200/calls/menu_transitions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tellanlib200/channel/tx_enums.h"

namespace tellan::calls {
namespace {

using Kind = MenuMessage::Kind;
using Lines = std::vector<std::string>;

// Valid digits 1 to 3, a time-out of 5000 ms, three attempts with both phrases.
MenuRecord Record(MenuState state, int16_t attempt = 1) {
  // Rows count on these defaults without naming them: the invalid-digit phrase makes the message
  // play with "@" as its stop digits, where without it they are "123", and the time-out of 5000
  // gives GetDigits 5000 and 2500.
  MenuRecord r;
  r.state.Set(state);
  r.attempt = attempt;
  r.message = "menu.wav";
  r.validDigits = "123";
  r.timeOut = 5000;
  r.invalidDigitPhrase = "inv.wav";
  r.timeOutPhrase = "late.wav";
  // The last attempt is number 3: an invalid digit before it plays the phrase and raises the
  // attempt, while at 3 the number stays and pmMenuDone is posted with 2.
  r.invalidDigitRetries = 3;
  return r;
}

// One row: record and message go in, the rest is expected. Rows are filled by position, so a new
// member fits best at the end with a default, as refusal has.
struct Case {
  const char* name;
  MenuRecord record;
  MenuMessage message;
  MenuState next;
  int16_t attempt;
  Lines actions;
  int16_t refusal = 0;
};

// Works on a copy, so the base records can be reused by rows that need one setting changed.
MenuRecord With(MenuRecord r, const std::function<void(MenuRecord&)>& change) {
  change(r);
  return r;
}

// The way the collection ended goes into value as an ed constant. The digits can begin with a
// leftover: "42" is cut to "2" and accepted, "412" to "12", which is still two digits and counts
// as invalid.
MenuMessage Digits(int16_t status, std::string digits) {
  return {.kind = Kind::kDigits, .value = status, .digits = std::move(digits)};
}
// Here the same value member holds a menu result, so kind has to tell the two apart. The digits
// may still begin with a leftover: "52" is reported as option 2.
MenuMessage Done(int16_t status, std::string digits = "") {
  return {.kind = Kind::kDone, .value = status, .digits = std::move(digits)};
}

// Checks single steps; what links them is the posted message. A valid digit leaves the state at
// kOption and posts pmMenuDone with 3, and the kDone step then goes to kNone and reports
// OnMenu(2,3). An abort can come in between, which the last rows cover.
TEST(MenuTransitions, Table) {
  using S = MenuState;
  // Attempt 0 shows that a start sets the number to 1 itself, even when refused. In this state a
  // late result is dropped but msAborted is still reported, because the abort has already gone to
  // kNone when its own pmMenuDone arrives.
  const auto none = Record(S::kNone, 0);
  const auto message = Record(S::kMessage);
  const auto option = Record(S::kOption);
  // clang-format off
  const std::vector<Case> cases = {
      // Start.
      {"a file message, any digit stops it when an invalid-digit phrase is set", none,
       {.kind = Kind::kStart}, S::kMessage, 1, {"Prepare", "PlayFile(menu.wav,@)"}},
      {"without an invalid-digit phrase only a valid digit stops it",
       With(none, [](MenuRecord& r) { r.invalidDigitPhrase.clear(); }), {.kind = Kind::kStart},
       S::kMessage, 1, {"Prepare", "PlayFile(menu.wav,123)"}},
      {"the play list waits for its first item",
       With(none, [](MenuRecord& r) { r.message = "@"; }), {.kind = Kind::kStart},
       S::kListNotStarted, 1, {"Prepare", "PlayList(@)"}},
      {"an empty play list refuses the start with 5",
       With(none, [](MenuRecord& r) { r.message = "@"; }),
       {.kind = Kind::kStart, .listEmpty = true}, S::kNone, 1, {"Prepare"}, 5},
      {"a message that could not play leaves no menu", message, {.kind = Kind::kStartFailed},
       S::kNone, 1, {}},
      // Abort.
      {"abort ends the message, a waiting list too", option, {.kind = Kind::kAbort}, S::kNone, 1,
       {"EndDetections", "StopPlay(list too)", "Post(pmMenuDone,0)"}},
      {"abort without a menu is reported all the same", none, {.kind = Kind::kAbort}, S::kNone, 0,
       {"EndDetections", "StopPlay", "Post(pmMenuDone,0)"}},
      // The list's first item.
      {"the first item makes the message play", Record(S::kListNotStarted),
       {.kind = Kind::kListItemStarting}, S::kMessage, 1, {}},
      {"later items change nothing", option, {.kind = Kind::kListItemStarting}, S::kOption, 1,
       {}},
      // The end of a play.
      {"the message ended: one digit, half the time-out between digits", message,
       {.kind = Kind::kPlayEnded}, S::kOption, 1, {"GetDigits(1,,5000,2500;else pmMenuDone(0))"}},
      {"the invalid-digit phrase ended: collect again", Record(S::kOption, 2),
       {.kind = Kind::kPlayEnded}, S::kOption, 2, {"GetDigits(1,,5000,2500;else pmMenuDone(0))"}},
      {"the time-out phrase ended", Record(S::kTimeOutPhrase), {.kind = Kind::kPlayEnded},
       S::kMessage, 1, {"Post(pmMenuDone,99)"}},
      // Digits.
      {"a valid digit", option, Digits(edMaxDigits, "2"), S::kOption, 1,
       {"DisablePulseDetection", "Post(pmMenuDone,3)"}},
      {"a valid digit over the message", message, Digits(edDigitOverMessage, "3"), S::kMessage, 1,
       {"DisablePulseDetection", "Post(pmMenuDone,3)"}},
      {"a leftover digit first is dropped", message, Digits(edDigitOverMessage, "42"),
       S::kMessage, 1, {"DisablePulseDetection", "KeepDigits(2)", "Post(pmMenuDone,3)"}},
      {"two digits after the leftover are no option", option, Digits(edMaxDigits, "412"),
       S::kOption, 2,
       {"DisablePulseDetection", "KeepDigits(12)", "ClearDigits",
        "PlayFile(inv.wav,@;else pmPlayStop(0))"}},
      {"an invalid digit with attempts left", option, Digits(edMaxDigits, "4"), S::kOption, 2,
       {"DisablePulseDetection", "ClearDigits", "PlayFile(inv.wav,@;else pmPlayStop(0))"}},
      {"an invalid digit at the last attempt", Record(S::kOption, 3), Digits(edMaxDigits, "4"),
       S::kOption, 3, {"DisablePulseDetection", "ClearDigits", "Post(pmMenuDone,2)"}},
      {"no phrase set: the phrase's play fails and posts the stop",
       With(option, [](MenuRecord& r) { r.invalidDigitPhrase.clear(); }),
       Digits(edTermDigit, "9"), S::kOption, 2,
       {"DisablePulseDetection", "ClearDigits", "PlayFile(,@;else pmPlayStop(0))"}},
      {"no digit", option, Digits(edDigitTimeOut, ""), S::kOption, 1,
       {"DisablePulseDetection", "Post(pmMenuDone,1)"}},
      {"no second digit", option, Digits(edInterDigitTimeOut, "7"), S::kOption, 1,
       {"DisablePulseDetection", "Post(pmMenuDone,1)"}},
      {"an end no collection of the menu makes", option, Digits(edWaiting, "1"), S::kOption, 1,
       {"DisablePulseDetection", "Post(pmMenuDone,0)"}},
      {"the list not started yet lets digits go by", Record(S::kListNotStarted),
       Digits(edMaxDigits, "1"), S::kListNotStarted, 1, {}},
      // Results.
      {"a time-out plays the time-out phrase", option, Done(msTimeOut), S::kTimeOutPhrase, 1,
       {"PlayFile(late.wav,;else pmPlayStop(0))"}},
      {"a time-out without phrase moves on at once",
       With(option, [](MenuRecord& r) { r.timeOutPhrase.clear(); }), Done(msTimeOut),
       S::kTimeOutPhrase, 1, {"Post(pmPlayStop,0)"}},
      {"after the time-out phrase: msTimeOut", message, Done(kTimeOutPhraseOver), S::kNone, 1,
       {"OnMenu(,1)"}},
      {"a valid option", option, Done(msValidOptionDetected, "2"), S::kNone, 1, {"OnMenu(2,3)"}},
      {"a valid option after a leftover digit", option, Done(msValidOptionDetected, "52"),
       S::kNone, 1, {"OnMenu(2,3)"}},
      {"retries exceeded", option, Done(msRetriesExceeded, "4"), S::kNone, 1, {"OnMenu(,2)"}},
      {"aborted", none, Done(msAborted), S::kNone, 0, {"OnMenu(,0)"}},
      {"a result on its way when the menu was aborted", none, Done(msValidOptionDetected, "2"),
       S::kNone, 0, {}},
      {"a time-out on its way when the menu was aborted", none, Done(msTimeOut), S::kNone, 0, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MenuStep step = MenuTransition(c.record, c.message);
    EXPECT_EQ(step.next, c.next);
    EXPECT_EQ(step.attempt, c.attempt);
    // An empty list is an expectation too: digits that come before the play list has started must
    // cause no action.
    EXPECT_EQ(Describe(step.actions), c.actions);
    // The start with an empty play list is the one row with a value other than 0; its actions
    // still hold Prepare, but no play.
    EXPECT_EQ(step.refusal, c.refusal);
  }
}

}  // namespace
}  // namespace tellan::calls
