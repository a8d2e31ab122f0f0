// Prompts end to end: PromptStart, PromptSettings and PromptAbort through the control on a
// simulated board, with the caller's digits from the far end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/calls/dialogue_fixture.h"

namespace tellan::test {
namespace {

using calls::PromptState;

// The tests check both the logged events and the prompt's own state, which shows steps that raise
// no event of their own.
class PromptTest : public DialogueTest {
 protected:
  PromptState State(int port) { return Sequences().prompts.Record(port).state.Get(); }
  // An OnPrompt still in the log ends the wait at once, so take the events between two prompts. A
  // time-out here fails the test but returns only from this helper; the test body goes on.
  void AwaitEnd() {
    ASSERT_TRUE(RunUntil([&] { return LogHas("OnPrompt"); }, 20s));
  }
};

TEST_F(PromptTest, MaxDigitsOneEndsTheEntryAtTheFirstDigit) {
  // The digit over the message is the value; the confirmation follows at once. Its answer is
  // awaited although the report of that digit comes after the confirmation has begun.
  ASSERT_EQ(ctrl->PromptSettings(1, "", Phrase("confirm.wav", 300), "#", "*", ""), 0);
  // With no terminating digits, only the maximum of one digit can end this entry before its
  // time-outs.
  ASSERT_EQ(ctrl->PromptStart(1, Phrase("ask.wav", 3000), 1, 1, 3000, 2000, "", true, false, 1), 0);
  // The press comes 300 ms into a message of 3000 ms, so it falls while the message plays.
  Run(300ms);
  ASSERT_TRUE(FarEnd(1).Digits("5"));
  FarEndDone(1);
  EXPECT_EQ(State(1), PromptState::kConfirmation) << "the message stopped at the digit";
  Answer(1, "*");
  AwaitEnd();
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnDigitDetected(1,'5')", "OnPlayStart(1)",
                             "OnPrompt(1,5,2)"}));
}

TEST_F(PromptTest, TheValueIsSaidBackBetweenThePlaybackPhraseAndTheConfirmation) {
  // A stock of digit phrases, each its own steady sound, in both of the port's codings.
  for (char digit = '0'; digit <= '9'; ++digit) {
    // Each digit's file repeats one byte, '7' giving 0x37, so the sound heard later can be told
    // from the other digits.
    const Bytes sound(1600, static_cast<std::uint8_t>(0x30 + digit - '0'));
    File(std::string(1, digit) + ".wav", MuLawWavFile(sound));
    File(std::string(1, digit) + ".sig", SigFile(sound));
  }
  ctrl->SetStockSigPath(dir.path().string());
  ASSERT_EQ(ctrl->PromptSettings(1, Phrase("you-typed.wav", 300), Phrase("confirm.wav", 300), "#",
                                 "*", ""),
            0);
  ASSERT_EQ(ctrl->PromptStart(1, Phrase("ask.wav", 3000), 1, 1, 3000, 2000, "", true, true, 1), 0);
  Run(300ms);
  // Drops what was heard of the message so far; the search below covers only the sound after this
  // point.
  FarEnd(1).TakeReceived();
  ASSERT_TRUE(FarEnd(1).Digits("7"));
  // Answer waits for the next entry and would pass over this state unnoticed, so the spoken value
  // is awaited first.
  ASSERT_TRUE(RunUntil([&] { return State(1) == PromptState::kSayingValue; }));
  Answer(1, "*");
  AwaitEnd();
  // The spoken value reports its start (value 9) like the phrases; no play reports a stop.
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnDigitDetected(1,'7')", "OnPlayStart(1)",
                             "OnPlayStart(1)", "OnPlayStart(1)", "OnPrompt(1,7,2)"}));
  // The caller heard the phrase of the 7 (its 1600 samples, give or take the entries the card
  // runs into the next sound).
  const Samples heard = FarEnd(1).TakeReceived();
  const int16_t seven = MuLawTable[0x37];
  std::size_t longest = 0;
  std::size_t run = 0;
  // One differing sample resets the run, so only an unbroken stretch of the 7's sound counts, not
  // scattered samples of the same value.
  for (const int16_t sample : heard) {
    run = sample == seven ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_GE(longest, 1500u);
}

TEST_F(PromptTest, AShortEntryIsAskedAgainUntilNoAttemptIsLeft) {
  ASSERT_EQ(ctrl->PromptStart(1, Phrase("ask.wav", 500), 4, 8, 3000, 2000, "#", false, false, 2),
            0);
  Answer(1, "12");
  // Without this wait the second "12" could join the first entry, and "1212" would reach the
  // minimum of four digits.
  ASSERT_TRUE(RunUntil([&] { return !Collecting(1); })) << "the inter-digit time-out";
  Answer(1, "12");
  AwaitEnd();
  // The message twice; the inter-digit time-out ends each entry.
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnPlayStart(1)", "OnPrompt(1,,1)"}));
}

TEST_F(PromptTest, TheConfirmationAnswers) {
  struct Row {
    const char* name;
    // Counts all attempts, the first included: 1 means the message is never asked again.
    int16_t retries;
    std::string cancelDigit;
    std::vector<std::string> answers;  // each given once the prompt waits for digits
    std::string result;
  };
  // '#' has two roles: it ends the entry, and at the confirmation it asks for a retry. With two
  // attempts, '#' after 1234 leads to a new entry, 5678, and a second '#' gives outcome 1. An
  // answer that is neither digit, such as 77777, keeps 1234 and repeats only the question.
  const std::vector<Row> rows = {
      {"'*' confirms", 1, "", {"1234#", "*"}, "OnPrompt(1,1234,2)"},
      {"confirmAttempt is 2 at the first question: no retry with one attempt",
       1,
       "",
       {"1234#", "#"},
       "OnPrompt(1,,1)"},
      {"with two attempts one retry", 2, "", {"1234#", "#", "5678#", "*"}, "OnPrompt(1,5678,2)"},
      {"and the retry digit at the second question ends it",
       2,
       "",
       {"1234#", "#", "5678#", "#"},
       "OnPrompt(1,,1)"},
      {"another answer asks again", 2, "", {"1234#", "77777", "*"}, "OnPrompt(1,1234,2)"},
      {"without a cancel digit only silence cancels", 1, "", {"1234#"}, "OnPrompt(1,,3)"},
      {"the cancel digit", 1, "0", {"1234#", "0"}, "OnPrompt(1,,3)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Set anew for each row, so that both the switch to false during the prompt and the return to
    // true afterwards can be seen.
    ctrl->SetAutoClearDigits(true);
    // Digits typed before the prompt count (type-ahead); the last row's must not.
    ctrl->ClearDigits(1);
    ASSERT_EQ(ctrl->PromptSettings(1, "", Phrase("confirm.wav", 300), "#", "*", row.cancelDigit),
              0);
    ASSERT_EQ(ctrl->PromptStart(1, Phrase("ask.wav", 300), 1, 8, 3000, 2000, "#", true, false,
                                row.retries),
              0);
    EXPECT_FALSE(ctrl->GetAutoClearDigits()) << "the digit over the message must stay";
    for (const std::string& answer : row.answers) Answer(1, answer);
    AwaitEnd();
    // Leaves time for a second report of the same end, which the count below would catch.
    Run(100ms);
    const Lines events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), row.result);
    EXPECT_EQ(std::count(events.begin(), events.end(), row.result), 1);
    EXPECT_TRUE(ctrl->GetAutoClearDigits()) << "given back";
    EXPECT_EQ(State(1), PromptState::kNone);
  }
}

TEST_F(PromptTest, StartFailuresLeaveNoPromptAndAutoClearDigitsAsItWas) {
  ctrl->SetAutoClearDigits(true);
  // No file is made for this name, and a missing message gives 4; the 2 shows that the time-outs
  // are checked before the message is played.
  EXPECT_EQ(ctrl->PromptStart(1, "ask.wav", 1, 4, -1, 2000, "#", false, false, 1), 2);
  EXPECT_EQ(ctrl->PromptStart(1, "ask.wav", 1, 4, 3000, -1, "#", false, false, 1), 2);
  EXPECT_EQ(ctrl->PromptStart(1, dir / "missing.wav", 1, 4, 3000, 2000, "#", false, false, 1), 4);
  EXPECT_TRUE(ctrl->GetAutoClearDigits());
  EXPECT_EQ(State(1), PromptState::kNone);
  Run(300ms);
  EXPECT_TRUE(Events().empty());
}

TEST_F(PromptTest, ARefusedSecondStartReportsTheEndOfThePromptItEnded) {
  ctrl->SetAutoClearDigits(true);
  ASSERT_EQ(ctrl->PromptStart(1, Phrase("ask.wav", 3000), 1, 4, 3000, 2000, "#", false, false, 1),
            0);
  Run(300ms);
  // The file exists, so 4 does not mean a missing phrase here. The refused start still ends the
  // running prompt: after a failure the caller has neither the old prompt nor a new one.
  EXPECT_EQ(ctrl->PromptStart(1, Phrase("again.wav", 500), 1, 4, 3000, 2000, "#", false, false, 1),
            4);
  EXPECT_EQ(State(1), PromptState::kNone);
  EXPECT_TRUE(ctrl->GetAutoClearDigits());
  Run(500ms);
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnPlayStop(1,3)", "OnPrompt(1,,0)"}));
  EXPECT_FALSE(ctrl->IsPlaying(1));
}

TEST_F(PromptTest, AbortEndsThePromptAndGivesAutoClearDigitsBack) {
  ctrl->SetAutoClearDigits(true);
  ASSERT_EQ(ctrl->PromptStart(1, Phrase("ask.wav", 3000), 1, 4, 3000, 2000, "#", false, false, 1),
            0);
  Run(200ms);
  EXPECT_EQ(ctrl->PromptAbort(1), 0);
  // Checked before the loop runs again: the setting is back by the time PromptAbort returns.
  EXPECT_TRUE(ctrl->GetAutoClearDigits());
  Run(300ms);
  EXPECT_FALSE(ctrl->IsPlaying(1));
  // An abort without a prompt is reported, and leaves the application's setting alone.
  ctrl->SetAutoClearDigits(false);
  // The setting is false here because a needless give-back of true would otherwise go unnoticed.
  EXPECT_EQ(ctrl->PromptAbort(2), 0);
  Run(300ms);
  EXPECT_FALSE(ctrl->GetAutoClearDigits());
  EXPECT_EQ(Events(),
            (Lines{"OnPlayStart(1)", "OnPlayStop(1,3)", "OnPrompt(1,,0)", "OnPrompt(2,,0)"}));
}

TEST_F(PromptTest, AStartKeepsTheCancelDigitAndTheWatchTypeOnly) {
  // These values and those of the next two calls differ from the start values, so each field shows
  // whether the restart reset it.
  ASSERT_EQ(ctrl->PromptSettings(1, "pb.wav", "conf.wav", "9", "8", "0"), 0);
  ASSERT_EQ(ctrl->PromptStart(1, "", 1, 4, 2000, 1000, "#", true, true, 3), 0);
  ASSERT_EQ(ctrl->IdleSettings(1, true, 3, 500, true, true, wtMFP, 2000, 5, "#"), 0);
  ASSERT_EQ(ctrl->ShutdownTellanLib(), 99);
  ASSERT_EQ(ctrl->StartTellanLib(), 99);
  const calls::PromptRecord& prompt = Sequences().prompts.Record(1);
  EXPECT_EQ(prompt.state.Get(), PromptState::kNone);
  // The cancel digit outlives the restart, while the confirmation and retry digits set in the same
  // call go back to '*' and '#'.
  EXPECT_EQ(prompt.cancelDigit, "0");
  EXPECT_EQ(prompt.confirmationDigit, "*");
  EXPECT_EQ(prompt.retryDigit, "#");
  EXPECT_EQ(prompt.confirmationPhrase, "");
  EXPECT_EQ(prompt.timeOut, 10000);
  EXPECT_EQ(prompt.interDigitTimeOut, 5000);
  EXPECT_EQ(prompt.retries, 1);
  EXPECT_FALSE(prompt.withConfirmation);
  const calls::IdleRecord& idle = Sequences().idle.Record(1);
  // The watch type is the one idle setting checked here that keeps its value from before the
  // shutdown.
  EXPECT_EQ(idle.format, wtMFP);
  EXPECT_FALSE(idle.autoPickUp);
  EXPECT_EQ(idle.ringCount, 1);
  EXPECT_EQ(idle.timeOut, 1000);
  EXPECT_EQ(idle.maxDigits, 99);
  EXPECT_EQ(idle.state.Get(), calls::IdleState::kOff);
}

TEST_F(PromptTest, AnEmptyMessageGoesStraightToTheEntry) {
  ASSERT_EQ(ctrl->PromptStart(1, "", 2, 4, 3000, 2000, "#", false, false, 1), 0);
  // Two digits meet the minimum of two; '#' ends the entry and is not part of the value.
  Answer(1, "42#");
  AwaitEnd();
  EXPECT_EQ(Events(), (Lines{"OnPrompt(1,42,2)"}));
}

}  // namespace
}  // namespace tellan::test
