// A caller's key in the gaps of a message: the pause between two items of a play list, and the
// moment after the card has played a file to its end but before the library has handled its
// stop. A terminating digit there counts as it does while a file of the message plays: the
// message ends, and a menu or a prompt takes the digit.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "tellanlib200/channel/tx_enums.h"
#include "tests/calls/dialogue_fixture.h"

namespace tellan::test {
namespace {

using phrases::ListState;

class MessageGapsTest : public DialogueTest {
 protected:
  // A list of two files of 300 and 500 ms; `firstPause` before the first, `secondPause` before
  // the second.
  void TwoItems(int firstPause, int secondPause) {
    ctrl->PlayListClear(1);
    ASSERT_TRUE(ctrl->PlayListAdd(1, ptFile, Phrase("one.wav", 300), "", firstPause));
    ASSERT_TRUE(ctrl->PlayListAdd(1, ptFile, Phrase("two.wav", 500), "", secondPause));
  }
  // Waits until the list waits before its item `index`.
  void AwaitPauseBefore(int index) {
    const phrases::ListRecord& r = Sequences().lists.Record(1);
    ASSERT_TRUE(RunUntil([&] {
      std::lock_guard lock(library().libraryLock);
      return r.state.Is(ListState::kPause) && r.list.Index() == index;
    }));
  }
  // Samples of sound the far end has heard since the last look (the files are never silent; a
  // whole 500 ms item is 4000 samples).
  std::size_t SoundHeard() {
    std::size_t n = 0;
    for (std::int16_t s : FarEnd(1).TakeReceived()) n += s != 0;
    return n;
  }
  // Presses `digit` in the pause before item `index` of the running list.
  void PressInPause(int index, const char* digit) {
    AwaitPauseBefore(index);
    ASSERT_TRUE(FarEnd(1).Digits(digit));
  }
};

TEST_F(MessageGapsTest, AMenuTakesAnOptionPressedInAPauseOfItsPlayList) {
  for (const int item : {0, 1}) {
    SCOPED_TRACE(item == 0 ? "before the first item" : "between the two items");
    TwoItems(item == 0 ? 1000 : 0, item == 1 ? 1000 : 0);
    SoundHeard();
    ASSERT_EQ(ctrl->MenuStart(1, "@", "12", 5000), 0);
    const auto start = Now();
    PressInPause(item, "1");
    ASSERT_TRUE(RunUntil([&] { return LogHas("OnMenu"); }, 3s)) << Events().size();
    EXPECT_LT(Now() - start, 1500ms) << "taken at once";
    Run(1000ms);
    // A list that ends before any of its files played reports its start with its end.
    const Lines expected = item == 0
                               ? Lines{"OnDigitDetected(1,'1')", "OnPlayStart(1)", "OnMenu(1,1,3)"}
                               : Lines{"OnPlayStart(1)", "OnDigitDetected(1,'1')", "OnMenu(1,1,3)"};
    EXPECT_EQ(Events(), expected);
    EXPECT_LT(SoundHeard(), item == 0 ? 100u : 2500u) << "the item after the pause never plays";
  }
}

TEST_F(MessageGapsTest, APromptsPlayListStopsAtADigitInItsPause) {
  TwoItems(0, 1000);
  SoundHeard();
  ASSERT_EQ(ctrl->PromptStart(1, "@", 1, 1, 3000, 2000, "", false, false, 1), 0);
  PressInPause(1, "7");
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnPrompt"); }, 3s));
  Run(1000ms);
  // The digit that stopped the message is reported once the prompt has ended, as it is when it
  // stops a file.
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnDigitDetected(1,'7')", "OnPrompt(1,7,2)",
                             "OnDigitsReceived(1,6)"}));
  EXPECT_LT(SoundHeard(), 2500u) << "the second item never plays";
}

TEST_F(MessageGapsTest, APlayListEndsOnATerminatingDigitInItsPauseAndOnlyThen) {
  // '#' ends the list in its pause as during a file; '5' is no terminating digit of it.
  TwoItems(0, 1000);
  SoundHeard();
  ASSERT_EQ(ctrl->PlayList(1, "#"), 0);
  PressInPause(1, "5");
  Run(1500ms);
  EXPECT_GT(SoundHeard(), 6000u) << "a digit that ends nothing leaves the list going on";
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnPlayStop"); }));
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnDigitDetected(1,'5')", "OnPlayStop(1,0)"}));

  ASSERT_EQ(ctrl->PlayList(1, "#"), 0);
  PressInPause(1, "#");
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnDigitsReceived"); }, 2s));
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnDigitDetected(1,'#')", "OnPlayStop(1,1)",
                             "OnDigitsReceived(1,6)"}));
  EXPECT_EQ(ctrl->ReadDigits(1), "#");
  Run(1000ms);
  EXPECT_LT(SoundHeard(), 2500u) << "the second item of the second run never plays";
  EXPECT_TRUE(Events().empty());
}

// The card has played the file to its end and the event reader has posted its stop; the digit
// comes before the control's thread handles that stop (the loop is not pumped meanwhile).
class DigitBeforeTheStopIsHandled : public MessageGapsTest {
 protected:
  // Lets time pass without pumping the control's loop until `done` holds.
  bool AdvanceUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) simulated->AdvanceBy(1ms);
    return done();
  }
  bool Finished() {
    std::lock_guard lock(library().libraryLock);
    return Entry(1).play.stream.Is(PlayStream::kFinished);
  }
  // Runs until the port's file has played to its end, then presses `digit` before the stop is
  // handled.
  void PressAfterTheSound(const char* digit) {
    ASSERT_TRUE(RunUntil([&] { return PlayStateOf(1) == PlayState::kEndOfFile; }));
    ASSERT_TRUE(AdvanceUntil([&] { return Finished(); }));
    ASSERT_TRUE(FarEnd(1).Digits(digit));
    ASSERT_TRUE(AdvanceUntil([&] { return ctrl->ReadDigits(1) == digit; }));
  }
};

TEST_F(DigitBeforeTheStopIsHandled, ItEndsAPlayAsADigitDuringIt) {
  ASSERT_EQ(ctrl->PlayFile(1, Phrase("one.wav", 300), "#", 0), 0);
  PressAfterTheSound("#");
  Run(200ms);
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnPlayStop(1,1)", "OnDigitDetected(1,'#')",
                             "OnDigitsReceived(1,6)"}));
}

TEST_F(DigitBeforeTheStopIsHandled, AMenuTakesItAsTheOption) {
  ASSERT_EQ(ctrl->MenuStart(1, Phrase("menu.wav", 300), "12", 5000), 0);
  PressAfterTheSound("2");
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnMenu"); }, 1s));
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnDigitDetected(1,'2')", "OnMenu(1,2,3)"}));
}

TEST_F(DigitBeforeTheStopIsHandled, ItEndsAPlayListOnItsFile) {
  // The list's advance on a stop by a digit: no item after it plays.
  TwoItems(0, 0);
  SoundHeard();
  ASSERT_EQ(ctrl->PlayList(1, "@"), 0);
  PressAfterTheSound("3");
  Run(1000ms);
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnDigitDetected(1,'3')", "OnPlayStop(1,1)",
                             "OnDigitsReceived(1,6)"}));
  EXPECT_LT(SoundHeard(), 2500u);
}

TEST_F(DigitBeforeTheStopIsHandled, APromptsConfirmationTakesItAsTheAnswer) {
  ASSERT_EQ(ctrl->PromptSettings(1, "", Phrase("confirm.wav", 300), "#", "*", ""), 0);
  ASSERT_EQ(ctrl->PromptStart(1, "", 1, 1, 3000, 2000, "", true, false, 1), 0);
  Answer(1, "5");
  PressAfterTheSound("*");
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnPrompt"); }, 1s));
  EXPECT_EQ(Events().back(), "OnPrompt(1,5,2)");
}

}  // namespace
}  // namespace tellan::test
