// The lists' steps under the dispatcher, message by message: a prompt saying its value back hears
// of the end of the phrases before the stop that follows, and a pmPlayItem that is not the
// running list's plays nothing. The phrase files are missing, so every pause ends in a skip.
#include <gtest/gtest.h>

#include "tellanlib200/calls/prompt.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/dispatch/dispatcher.h"
#include "tellanlib200/dispatch/notify_window.h"
#include "tellanlib200/phrases/play_lists.h"
#include "tests/channel/simulated_library.h"
#include "tests/dispatch/event_log.h"

namespace tellan::test {
namespace {

using calls::PromptState;
using phrases::ListState;

// A prompt that moves on when its value has been said, and logs.
struct SayingPrompt final : calls::Prompts {
  explicit SayingPrompt(EventLog& l) : log(l) {}
  void ValueSaid(const StepContext& c) override {
    log.Add("prompts.ValueSaid", c.port);
    Record(c.port).state.Set(PromptState::kValueSaid);
  }
  void AfterPlay(const StepContext& c, int16_t s) override {
    log.Add("prompts.AfterPlay", c.port, s);
  }
  EventLog& log;
};

class ListStepsTest : public ::testing::Test {
 protected:
  ListStepsTest() {
    lists.SetPromptSteps(&prompts);
    sim.library.hooks.lists = &lists;
    dispatcher.SetSequenceSteps({nullptr, nullptr, &prompts, nullptr, &lists});
    host.stockSigPath = "/nonexistent/";
  }

  void Pump() { sim.loop->PumpPending(); }
  // The pause before the held file runs out, as the periodic timer reports it.
  void PauseEnds(int port) {
    sim.Port(port).itemTimer.Stop();
    ASSERT_TRUE(sim.library.Report(port, pmPlayItem, 0));
    Pump();
  }
  PortContext Port1() { return ContextOf(sim.library, 1); }

  SimulatedLibrary sim{1, 4};
  EventLog log;
  LoggedEvents events{log};
  FakeHost host;
  phrases::PlayLists lists;
  SayingPrompt prompts{log};
  Dispatcher dispatcher{sim.library, events, host};
  NotifyWindow window{sim.library, *sim.loop, dispatcher};
};

TEST_F(ListStepsTest, APromptSayingItsValueHearsOfTheEndBeforeTheStopThatFollows) {
  struct Row {
    PromptState prompt;
    std::vector<std::string> end;
  };
  const Row rows[] = {
      {PromptState::kSayingValue, {"prompts.ValueSaid(1)", "prompts.AfterPlay(1,0)"}},
      // The application's own value: the end is reported.
      {PromptState::kNone, {"OnPlayStop(1,0)"}},
  };
  for (const Row& row : rows) {
    prompts.Record(1).state.Set(row.prompt);
    ASSERT_EQ(lists.Speak(Port1(), phrases::SpokenKind::kNumber, "12", "", "", 400,
                          phrases::SettingsOf(host)),
              phrases::kListStarted);
    Pump();
    EXPECT_EQ(log.Take(), std::vector<std::string>{"OnPlayStart(1)"});
    EXPECT_EQ(sim.Port(1).itemTimer.period, 4) << "the caller's pause before the first phrase";
    PauseEnds(1);  // "1" cannot play: the next phrase waits
    EXPECT_EQ(log.Take(), std::vector<std::string>{});
    EXPECT_EQ(sim.Port(1).itemTimer.period, 0);
    EXPECT_TRUE(lists.Record(1).state.Is(ListState::kPause));
    PauseEnds(1);  // "2" neither: the end
    EXPECT_EQ(log.Take(), row.end);
    EXPECT_TRUE(lists.Record(1).state.Is(ListState::kIdle));
    EXPECT_FALSE(lists.Record(1).phrase.Running());
  }
}

TEST_F(ListStepsTest, APlayItemWhileTheListsPauseStillRunsIsNotTheLists) {
  ASSERT_TRUE(lists.Add(1, ptFile, "/nonexistent/a.sig", "", 500));
  ASSERT_TRUE(lists.Add(1, ptFile, "/nonexistent/b.sig", "", 500));
  ASSERT_EQ(lists.StartPlayList(Port1(), "", phrases::SettingsOf(host)), phrases::kListStarted);
  // One left over from a list this one replaced.
  ASSERT_TRUE(sim.library.Report(1, pmPlayItem, 0));
  Pump();
  EXPECT_EQ(lists.Record(1).list.Index(), 0);
  EXPECT_TRUE(sim.Port(1).itemTimer.Running());
  PauseEnds(1);
  EXPECT_EQ(lists.Record(1).list.Index(), 1);
  PauseEnds(1);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"OnPlayStart(1)", "OnPlayStop(1,0)"}));
}

}  // namespace
}  // namespace tellan::test
