// A watcher's stream: bounded however far its reader falls behind, and what it lost is counted
// and replaced by one whole state.
#include "monitor/event_stream.h"

#include <gtest/gtest.h>

#include <thread>

#include "monitor/monitor_state.h"

namespace tellan::monitor {
namespace {

using namespace std::chrono_literals;

Journal::Message Text(const std::string& text) { return std::make_shared<const std::string>(text); }

TEST(EventStream, AReaderThatFallsBehindCostsNoMemoryOfItsOwnAndIsResynced) {
  auto journal = std::make_shared<Journal>(8);
  journal->Append("before");  // covered by the state the watcher starts from
  EventStream slow(journal, journal->End(), Text("state"));
  EventStream keeping(journal, journal->End(), Text("state"));
  const auto now = [] { return std::chrono::steady_clock::now(); };
  for (int i = 0; i < 5; ++i) journal->Append("message " + std::to_string(i));
  // A reader that keeps up gets its state, then every message once, in order.
  EventStream::Taken taken = keeping.Take(now());
  ASSERT_EQ(taken.messages.size(), 6u);
  EXPECT_EQ(*taken.messages[0], "state");
  EXPECT_EQ(*taken.messages[5], "message 4");
  EXPECT_TRUE(keeping.Take(now()).messages.empty());

  for (int i = 5; i < 1000; ++i) journal->Append("message " + std::to_string(i));
  // The journal keeps 8 for everyone; the slow one's place has gone.
  EXPECT_EQ(journal->Since(0).kept, 8u);
  EXPECT_EQ(slow.Waiting(), 8u);
  EXPECT_EQ(slow.Dropped(), 993u);  // its first state and the 992 gone
  EXPECT_EQ(keeping.Dropped(), 987u);
  // What still waits is older than the whole state the reader sends instead: all of it goes.
  taken = slow.Take(now());
  EXPECT_TRUE(taken.resync);
  EXPECT_TRUE(taken.messages.empty());
  EXPECT_EQ(slow.Dropped(), 1001u);  // its first state and the 1000 messages

  journal->Append("after");
  taken = slow.Take(now());
  EXPECT_FALSE(taken.resync);
  ASSERT_EQ(taken.messages.size(), 1u);
  EXPECT_EQ(*taken.messages[0], "after");
  EXPECT_EQ(slow.Waiting(), 0u);
}

TEST(EventStream, CloseWakesTheReaderAndRefusesMore) {
  auto journal = std::make_shared<Journal>(8);
  EventStream stream(journal, journal->End(), Text("state"));
  // A reader waiting for its next turn, an hour away: only the close can end its wait.
  std::thread reader([&stream] {
    const EventStream::Taken taken = stream.Take(std::chrono::steady_clock::now() + 1h);
    EXPECT_TRUE(taken.closed);
    EXPECT_TRUE(taken.messages.empty());
  });
  stream.Close();
  journal->Append("late");
  reader.join();
}

TEST(MonitorState, StreamsBeyondTheLimitAreRefusedAndCounted) {
  Limits limits;
  limits.maxStreams = 2;
  MonitorState state(limits);
  auto a = state.OpenStream(), b = state.OpenStream();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(state.OpenStream(), nullptr);
  EXPECT_EQ(state.Read().counters.streamsRefused, 1u);
  // A new watcher starts from the whole state.
  EXPECT_EQ(a->Take(std::chrono::steady_clock::now()).messages.at(0)->rfind("event: state\n", 0),
            0u);
  state.CloseStream(a);
  EXPECT_NE(state.OpenStream(), nullptr);
}

TEST(MonitorState, TheTimelineKeepsTheLastEventsAndTheCountersAllOfThem) {
  MonitorState state;
  for (int i = 0; i < 70; ++i) {
    state.PublishEvent("OnDigitDetected", 1, std::to_string(i), std::chrono::seconds(i));
  }
  state.PublishEvent("OnAfterMakeCall", 5, "busy", std::chrono::seconds(71));
  const View view = state.Read();
  ASSERT_EQ(view.timeline.size(), 50u);
  EXPECT_EQ(view.timeline.front().args, "21");
  EXPECT_EQ(view.timeline.back().name, "OnAfterMakeCall");
  EXPECT_EQ(view.counters.digits, 70u);
  EXPECT_EQ(view.counters.events.at("OnDigitDetected"), 70u);
  EXPECT_EQ(view.counters.callResults.at("busy"), 1u);
}

}  // namespace
}  // namespace tellan::monitor
