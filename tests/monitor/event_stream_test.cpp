// A watcher's stream: bounded however far its reader falls behind, and what it lost is counted
// and replaced by one whole state.
#include "monitor/event_stream.h"

#include <gtest/gtest.h>

#include "monitor/monitor_state.h"

namespace tellan::monitor {
namespace {

TEST(EventStream, AReaderThatFallsBehindCostsItsCapacityAndIsResynced) {
  EventStream stream(8);
  for (int i = 0; i < 1000; ++i) stream.Push("message " + std::to_string(i));
  EXPECT_EQ(stream.Waiting(), 8u);

  // What still waits is older than the whole state the reader sends instead: all of it goes.
  EventStream::Taken taken = stream.Take(std::chrono::milliseconds(0));
  EXPECT_TRUE(taken.resync);
  EXPECT_TRUE(taken.messages.empty());
  EXPECT_EQ(stream.Dropped(), 1000u);

  stream.Push("after");
  taken = stream.Take(std::chrono::milliseconds(0));
  EXPECT_FALSE(taken.resync);
  ASSERT_EQ(taken.messages.size(), 1u);
  EXPECT_EQ(*taken.messages[0], "after");
}

TEST(EventStream, CloseWakesTheReaderAndRefusesMore) {
  EventStream stream(8);
  stream.Close();
  stream.Push("late");
  const EventStream::Taken taken = stream.Take(std::chrono::seconds(10));
  EXPECT_TRUE(taken.closed);
  EXPECT_TRUE(taken.messages.empty());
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
  EXPECT_EQ(a->Take(std::chrono::milliseconds(0)).messages.at(0)->rfind("event: state\n", 0), 0u);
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
