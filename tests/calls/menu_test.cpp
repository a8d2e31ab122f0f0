// Menus end to end: MenuStart, MenuErrorSettings and MenuAbort through the control on a simulated
// board, with the caller's digits from the far end.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/calls/dialogue_fixture.h"

namespace tellan::test {
namespace {

using calls::MenuState;

class MenuTest : public DialogueTest {
 protected:
  MenuState State(int port) { return Sequences().menus.Record(port).state.Get(); }
  // Waits until the menu waits for its option.
  void AwaitOption(int port) {
    ASSERT_TRUE(RunUntil([&] { return State(port) == MenuState::kOption && Collecting(port); }));
  }
};

TEST_F(MenuTest, AnInvalidDigitWithOneAttemptEndsTheMenuAtOnce) {
  ASSERT_EQ(ctrl->MenuErrorSettings(1, "", 1, ""), 0);
  ASSERT_EQ(ctrl->MenuStart(1, Phrase("menu.wav", 1000), "123", 5000), 0);
  AwaitOption(1);
  const auto before = Now();
  ASSERT_TRUE(FarEnd(1).Digits("4"));
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnMenu"); }));
  EXPECT_LT(Now() - before, 400ms) << "no waiting for a time-out";
  Run(500ms);
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnMenu(1,,2)"}));
  EXPECT_EQ(State(1), MenuState::kNone);
}

TEST_F(MenuTest, TwoInvalidDigitsThenAValidOption) {
  ASSERT_EQ(ctrl->MenuErrorSettings(1, Phrase("invalid.wav", 400), 3, ""), 0);
  ASSERT_EQ(ctrl->MenuStart(1, Phrase("menu.wav", 1000), "123", 5000), 0);
  for (const char* digit : {"4", "4", "2"}) {
    AwaitOption(1);
    ASSERT_TRUE(FarEnd(1).Digits(digit));
    FarEndDone(1);
  }
  Run(200ms);
  // The message, the invalid-digit phrase twice; neither their stops nor the collections are
  // reported to the application.
  EXPECT_EQ(Events(),
            (Lines{"OnPlayStart(1)", "OnPlayStart(1)", "OnPlayStart(1)", "OnMenu(1,2,3)"}));
}

TEST_F(MenuTest, NoDigitPlaysTheTimeOutPhraseThenEndsWithTimeOut) {
  ASSERT_EQ(ctrl->MenuErrorSettings(1, "", 3, Phrase("late.wav", 500)), 0);
  ASSERT_EQ(ctrl->MenuStart(1, Phrase("menu.wav", 1000), "123", 5000), 0);
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnMenu"); }, 10s));
  const std::vector<long> starts = TimesOf("OnPlayStart");
  const std::vector<long> end = TimesOf("OnMenu");
  ASSERT_EQ(starts.size(), 2u);
  // 5000 ms are 50 ticks of 79 ms: the time-out comes with the 51st tick after the message.
  EXPECT_GT(starts[1], 1000 + 51 * 79 - 100);
  EXPECT_LT(starts[1], 1000 + 51 * 79 + 300);
  EXPECT_GE(end[0] - starts[1], 500) << "after the whole time-out phrase";
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnPlayStart(1)", "OnMenu(1,,1)"}));
}

TEST_F(MenuTest, AValidDigitStopsTheMessageAndIsTakenAtOnce) {
  // Without an invalid-digit phrase only a valid digit stops the message; the 4 waits in the
  // buffer and is dropped as the leftover before the 2.
  ASSERT_EQ(ctrl->MenuErrorSettings(1, "", 1, ""), 0);
  ASSERT_EQ(ctrl->MenuStart(1, Phrase("menu.wav", 3000), "123", 5000), 0);
  Run(300ms);
  ASSERT_TRUE(FarEnd(1).Digits("42"));
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnMenu"); }, 2s));
  EXPECT_FALSE(ctrl->IsPlaying(1));
  Run(200ms);
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnDigitDetected(1,'4')", "OnDigitDetected(1,'2')",
                             "OnMenu(1,2,3)"}));
}

TEST_F(MenuTest, WithAnInvalidDigitPhraseAnyDigitStopsTheMessage) {
  ASSERT_EQ(ctrl->MenuErrorSettings(1, Phrase("invalid.wav", 300), 2, ""), 0);
  ASSERT_EQ(ctrl->MenuStart(1, Phrase("menu.wav", 3000), "123", 5000), 0);
  Run(300ms);
  ASSERT_TRUE(FarEnd(1).Digits("9"));
  AwaitOption(1);
  ASSERT_TRUE(FarEnd(1).Digits("1"));
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnMenu"); }, 2s));
  EXPECT_LT(TimesOf("OnMenu")[0], 2000) << "the message did not play to its end";
  EXPECT_EQ(Events(),
            (Lines{"OnPlayStart(1)", "OnDigitDetected(1,'9')", "OnPlayStart(1)", "OnMenu(1,1,3)"}));
}

TEST_F(MenuTest, TheStopOfAPlayTheMessageReplacedDoesNotEndTheMessage) {
  ctrl->SetForcePlay(true);
  ASSERT_EQ(ctrl->PlayFile(1, Phrase("music.wav", 5000), "", 0), 0);
  Run(200ms);
  ASSERT_EQ(ctrl->MenuStart(1, Phrase("menu.wav", 2000), "123", 5000), 0);
  Run(1000ms);
  EXPECT_EQ(State(1), MenuState::kMessage) << "the option is not awaited before the message ends";
  EXPECT_FALSE(Collecting(1));
  AwaitOption(1);
  ASSERT_TRUE(FarEnd(1).Digits("3"));
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnMenu"); }));
  EXPECT_EQ(Events().back(), "OnMenu(1,3,3)");
}

TEST_F(MenuTest, ThePlayListAsTheMessage) {
  // Two files; the first item starts after its pause, and the menu's message plays from then on.
  ctrl->PlayListClear(1);
  ASSERT_TRUE(ctrl->PlayListAdd(1, ptFile, Phrase("one.wav", 500), "", 300));
  ASSERT_TRUE(ctrl->PlayListAdd(1, ptFile, Phrase("two.wav", 500), "", 0));
  const auto start = Now();
  ASSERT_EQ(ctrl->MenuStart(1, "@", "12", 5000), 0);
  EXPECT_EQ(State(1), MenuState::kListNotStarted);
  ASSERT_TRUE(RunUntil([&] { return State(1) == MenuState::kMessage; }));
  AwaitOption(1);
  EXPECT_GE(Now() - start, 1000ms) << "after both items";
  ASSERT_TRUE(FarEnd(1).Digits("1"));
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnMenu"); }));
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnMenu(1,1,3)"}));

  // A valid digit during the first item ends the whole list.
  ASSERT_EQ(ctrl->MenuStart(1, "@", "12", 5000), 0);
  ASSERT_TRUE(RunUntil([&] { return ctrl->IsPlaying(1); }));
  ASSERT_TRUE(FarEnd(1).Digits("2"));
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnMenu"); }));
  Run(1500ms);
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnDigitDetected(1,'2')", "OnMenu(1,2,3)"}));
  EXPECT_EQ(ctrl->PlayListGetCount(1), 2) << "the list keeps its items";
}

TEST_F(MenuTest, StartIsRefusedBeforeAnythingRuns) {
  ctrl->PlayListClear(1);  // a list is kept from one start to the next
  const std::string menu = Phrase("menu.wav", 500);
  EXPECT_EQ(ctrl->MenuStart(1, menu, "", 1000), 1);
  EXPECT_EQ(ctrl->MenuStart(1, menu, "12", -1), 2);
  EXPECT_EQ(ctrl->MenuStart(5, menu, "12", 1000), 3) << "one board has four ports";
  EXPECT_EQ(ctrl->MenuStart(1, "@", "12", 1000), 5) << "the play list is empty";
  EXPECT_EQ(ctrl->MenuStart(1, dir / "missing.wav", "12", 1000), 4);
  EXPECT_EQ(ctrl->MenuErrorSettings(1, "x.wav", 0, ""), 1);
  EXPECT_EQ(State(1), MenuState::kNone);
  Run(500ms);
  EXPECT_TRUE(Events().empty());
}

TEST_F(MenuTest, AbortEndsTheMenuAndItsMessage) {
  ASSERT_EQ(ctrl->MenuStart(1, Phrase("menu.wav", 3000), "123", 5000), 0);
  Run(300ms);
  EXPECT_EQ(ctrl->MenuAbort(1), 0);
  Run(300ms);
  EXPECT_FALSE(ctrl->IsPlaying(1));
  // Without a menu the abort is reported all the same.
  EXPECT_EQ(ctrl->MenuAbort(2), 0);
  Run(300ms);
  // The menu has ended when its message's stop comes: the application hears of it.
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnPlayStop(1,3)", "OnMenu(1,,0)", "OnMenu(2,,0)"}));
}

TEST_F(MenuTest, ARefusedSecondStartReportsTheEndOfTheMenuItEnded) {
  // The second start finds the first menu's message playing (4), or the play list empty (5):
  // no menu runs after it, and the first reports its end as an abort would.
  ctrl->PlayListClear(1);
  for (const char* second : {"other.wav", "@"}) {
    SCOPED_TRACE(second);
    ASSERT_EQ(ctrl->MenuStart(1, Phrase("menu.wav", 3000), "123", 5000), 0);
    Run(300ms);
    const std::string message = second[0] == '@' ? "@" : Phrase(second, 500);
    EXPECT_EQ(ctrl->MenuStart(1, message, "12", 5000), second[0] == '@' ? 5 : 4);
    EXPECT_EQ(State(1), MenuState::kNone);
    Run(500ms);
    EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnPlayStop(1,3)", "OnMenu(1,,0)"}));
    EXPECT_FALSE(ctrl->IsPlaying(1));
  }
}

TEST_F(MenuTest, RestartCardEndsMenusAndPromptsOnItsBoard) {
  ctrl->SetAutoClearDigits(true);
  ASSERT_EQ(ctrl->MenuStart(1, Phrase("menu.wav", 3000), "123", 5000), 0);
  ASSERT_EQ(ctrl->PromptStart(2, Phrase("ask.wav", 3000), 1, 4, 3000, 2000, "#", false, false, 1),
            0);
  Run(300ms);
  Events();
  ASSERT_EQ(ctrl->RestartCard(1), 99);
  Run(500ms);
  const Lines events = Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "OnMenu(1,,0)"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "OnPrompt(2,,0)"), events.end());
  EXPECT_TRUE(ctrl->GetAutoClearDigits());
  EXPECT_EQ(State(1), MenuState::kNone);
}

}  // namespace
}  // namespace tellan::test
