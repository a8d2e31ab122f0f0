// The lists' transition function as a table: (running list and items, input) -> (next state,
// positions, pause timer and actions, result). The steps under the dispatcher are in
// list_steps_test.cpp, the methods end to end in play_list_test.cpp.
#include "tellanlib200/phrases/list_transitions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/phrases/phrase_path.h"

namespace tellan::phrases {
namespace {

using In = ListInput;
using S = ListState;
using Lines = std::vector<std::string>;

constexpr uint16_t kGeneration = 7;

// Three items: a file after 500 ms, the number 12 after 300 ms, a file after 200 ms; the list's
// files end on '#'. `at`: the item the list stands on (-1: no list runs).
ListRecord Record(S state, int32_t at = -1, ListStart start = ListStart::kReported) {
  ListRecord r;
  r.playList = {{ptFile, "a.wav", "", "", 500},
                {ptNumber, "12", "", "", 300},
                {ptFile, "b.wav", "", "", 200}};
  r.listTermDigits = "#";
  r.state.Set(state);
  r.start.Set(start);
  if (at >= 0) r.list.MoveTo(at);
  r.playGeneration = kGeneration;
  r.heldFile = at >= 0 ? r.playList[static_cast<std::size_t>(at)].value : "";
  return r;
}

ListRecord With(ListRecord r, const std::function<void(ListRecord&)>& change) {
  change(r);
  return r;
}

ListMessage Stop(int16_t status) { return {.input = In::kPlayStop, .stop = {status, kGeneration}}; }

struct Case {
  const char* name;
  ListRecord record;
  ListMessage message;
  S next;
  int32_t listAt;    // the play list's position after (-1: not running)
  int32_t phraseAt;  // the phrase list's
  Lines actions;     // the pause timer first
  int16_t result = kListStarted;
};

TEST(ListTransitions, Table) {
  const auto idle = Record(S::kIdle);
  const auto pause0 = Record(S::kPause, 0, ListStart::kAwaitingFirstPlay);
  const auto playing0 = Record(S::kPlaying, 0);
  const auto playing2 = Record(S::kPlaying, 2);
  const ListMessage start{.input = In::kStartList, .termDigits = "*"};
  ListMessage forced = start;
  forced.settings.forcePlay = true;
  ListMessage busy = start;
  busy.channelBusy = true;
  ListMessage forcedBusy = forced;
  forcedBusy.channelBusy = true;
  forcedBusy.filePlaying = true;
  // A phrase list on its own, its last phrase playing.
  const auto lastPhrase = With(Record(S::kPlaying), [](ListRecord& r) {
    r.phraseList = {{ptFile, "/s/1.wav", "", "", 0}, {ptFile, "/s/2.wav", "", "", 0}};
    r.phrase.MoveTo(1);
  });
  ListMessage saidStop = Stop(ssNormal);
  saidStop.promptSayingValue = true;
  // clang-format off
  const std::vector<Case> cases = {
      // PlayList.
      {"a start holds the first file for its pause", idle, start, S::kPause, 0, -1,
       {"Pause(500)"}},
      {"an empty list plays nothing", With(idle, [](ListRecord& r) { r.playList.clear(); }),
       start, S::kIdle, -1, -1, {}, kNothingToPlay},
      {"a first item of no known type plays nothing",
       With(idle, [](ListRecord& r) { r.playList[0].itemType = 42; }), start, S::kIdle, -1, -1,
       {}, kNothingToPlay},
      {"a busy channel without ForcePlay", idle, busy, S::kIdle, -1, -1, {}, kPortBusy},
      {"a running list without ForcePlay", playing0, start, S::kPlaying, 0, -1, {}, kPortBusy},
      {"ForcePlay stops the list's file and asks again", playing0, forcedBusy, S::kIdle, -1, -1,
       {"StopPause", "StopFile"}},
      {"ForcePlay ends a list in its pause with its own stop, its start first", pause0, forced,
       S::kIdle, -1, -1,
       {"StopPause", "Post(pmPlayStart,9)", "Post(pmPlayStop,3,0)"}},
      // The pause and the held file.
      {"the pause is over: the held file plays with the list's digits", pause0,
       {.input = In::kPlayItem}, S::kPause, 0, -1, {"Play(a.wav,#)"}},
      {"a pmPlayItem while the pause runs is another list's", pause0,
       {.input = In::kPlayItem, .pauseRunning = true}, S::kPause, 0, -1, {}},
      {"a pmPlayItem while a file plays", playing0, {.input = In::kPlayItem}, S::kPlaying, 0, -1,
       {}},
      {"the held file plays", pause0, {.input = In::kFileStarted, .playGeneration = 9},
       S::kPlaying, 0, -1, {}},
      {"the held file cannot play: the next item", pause0, {.input = In::kFileFailed},
       S::kPause, 1, 0, {"Pause(300)"}},
      {"the last file cannot play and none played: start, then stop",
       Record(S::kPause, 2, ListStart::kAwaitingFirstPlay), {.input = In::kFileFailed}, S::kIdle,
       -1, -1, {"Post(pmPlayStart,9)", "Post(pmPlayStop,0,0)"}},
      {"a file that was started after the list ended is no list's", idle,
       {.input = In::kFileStarted}, S::kIdle, -1, -1, {}},
      // The stop of the list's file.
      {"the spoken item builds its phrases and holds the first", playing0, Stop(ssNormal),
       S::kPause, 1, 0, {"Pause(300)"}},
      {"items that cannot start are passed over",
       With(playing0, [](ListRecord& r) { r.playList[1].itemType = 42; }), Stop(ssNormal),
       S::kPause, 2, -1, {"Pause(200)"}},
      {"the last file's stop ends the list and goes out again", playing2, Stop(ssNormal),
       S::kIdle, -1, -1, {"Post(pmPlayStop,0,7)"}},
      {"a stop by a digit ends the list at once", playing0, Stop(ssDigitReceived), S::kIdle, -1,
       -1, {"Post(pmPlayStop,1,7)"}},
      {"the next phrase", With(lastPhrase, [](ListRecord& r) { r.phrase.MoveTo(0); }),
       Stop(ssNormal), S::kPause, -1, 1, {"Pause(0)"}},
      {"the phrases on their own end", lastPhrase, Stop(ssNormal), S::kIdle, -1, -1,
       {"Post(pmPlayStop,0,7)"}},
      {"a prompt saying its value hears of it first", lastPhrase, saidStop, S::kIdle, -1, -1,
       {"ValueSaid", "Post(pmPlayStop,0,7)"}},
      {"a stop while no file of the list plays", pause0, Stop(ssNormal), S::kPause, 0, -1, {}},
      // Digits between files, other plays.
      {"a terminating digit in the pause ends the list with its own stop", pause0,
       {.input = In::kDigit, .digit = '#'}, S::kIdle, -1, -1,
       {"StopPause", "Post(pmPlayStart,9)", "Post(pmPlayStop,1,0)"}},
      {"another digit lets the list go on", pause0, {.input = In::kDigit, .digit = '5'},
       S::kPause, 0, -1, {}},
      {"a digit while the list's file plays is the play's", playing0,
       {.input = In::kDigit, .digit = '#'}, S::kPlaying, 0, -1, {}},
      {"the application's play ends a list in its pause", Record(S::kPause, 1), 
       {.input = In::kApplicationPlay}, S::kIdle, -1, -1, {"StopPause", "Post(pmPlayStop,3,0)"}},
      {"the application's play drops a list whose file is over", playing0,
       {.input = In::kApplicationPlay}, S::kIdle, -1, -1, {"StopPause"}},
      {"a play ended early abandons the list", playing0, {.input = In::kAbandon}, S::kIdle, -1,
       -1, {"StopPause"}},
      {"a play of the application's ended in the pause leaves the list", pause0,
       {.input = In::kAbandon}, S::kPause, 0, -1, {}},
      {"a restart: nothing runs", playing0, {.input = In::kReset}, S::kIdle, -1, -1, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ListStep step = ListTransition(c.record, c.message);
    EXPECT_EQ(step.next.state.Get(), c.next);
    EXPECT_EQ(step.next.list.Index(), c.listAt);
    EXPECT_EQ(step.next.phrase.Index(), c.phraseAt);
    EXPECT_EQ(Describe(step), c.actions);
    EXPECT_EQ(step.result, c.result);
  }
}

TEST(ListTransitions, WhatTheRunningListHolds) {
  // A start: the list's digits, its start awaited, the first file held.
  ListStep s = ListTransition(Record(S::kIdle), {.input = In::kStartList, .termDigits = "*"});
  EXPECT_EQ(s.next.listTermDigits, "*");
  EXPECT_TRUE(s.next.start.Is(ListStart::kAwaitingFirstPlay));
  EXPECT_EQ(s.next.heldFile, "a.wav");
  EXPECT_FALSE(s.startAgain);
  // The first file plays: its own start reports the list's; the next stop ends that.
  s = ListTransition(Record(S::kPause, 0, ListStart::kAwaitingFirstPlay),
                     {.input = In::kFileStarted, .playGeneration = 9});
  EXPECT_EQ(s.next.playGeneration, 9);
  EXPECT_TRUE(s.next.start.Is(ListStart::kFirstPlayStarted));
  s = ListTransition(Record(S::kPlaying, 0, ListStart::kFirstPlayStarted), Stop(ssNormal));
  EXPECT_TRUE(s.next.start.Is(ListStart::kReported));
  // The spoken item's phrases: the port's stock and format, the item's pause first, the list's
  // digits.
  ListMessage stop = Stop(ssNormal);
  stop.settings.stockSigPath = "/stock/";
  stop.playsSig = true;
  s = ListTransition(Record(S::kPlaying, 0), stop);
  const SpokenPhrases names = SpeakValue(SpokenKind::kNumber, "12", "");
  ASSERT_TRUE(names);
  ASSERT_EQ(s.next.phraseList.size(), names->size());
  EXPECT_EQ(s.next.heldFile, PhraseFilePath("/stock/", names->front(), true));
  EXPECT_EQ(s.next.phraseList.front().pauseBefore, 300);
  EXPECT_EQ(s.next.phraseTermDigits, "#");
  // A speaking method: its own digits, its start posted at once.
  s = ListTransition(Record(S::kIdle), {.input = In::kSpeak,
                                        .termDigits = "9",
                                        .kind = SpokenKind::kNumber,
                                        .value = "12",
                                        .pauseBefore = 400});
  EXPECT_EQ(Describe(s), (Lines{"Pause(400)", "Post(pmPlayStart,9)"}));
  EXPECT_EQ(s.next.phraseTermDigits, "9");
  EXPECT_EQ(s.next.phrase.Index(), 0);
  EXPECT_FALSE(s.next.list.Running());
  // A value that says nothing leaves what runs alone, busy or not.
  s = ListTransition(Record(S::kPlaying, 0),
                     {.input = In::kSpeak, .kind = SpokenKind::kNumber, .value = ""});
  EXPECT_EQ(s.result, kNothingToPlay);
  EXPECT_TRUE(s.next.state.Is(S::kPlaying));
  // ForcePlay asks again.
  ListMessage forced{.input = In::kStartList};
  forced.settings.forcePlay = true;
  forced.channelBusy = true;
  EXPECT_TRUE(ListTransition(Record(S::kIdle), forced).startAgain);
}

}  // namespace
}  // namespace tellan::phrases
