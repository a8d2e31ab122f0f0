// A line's sample buffers against the plain deque they replace: random appends, steps, clears and
// limits, the contents compared after every operation.
#include "tellansim/line/sample_queues.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <random>
#include <vector>

namespace tellan::sim {
namespace {

// Gives 0 to 39 samples numbered on from the last call, so a lost, repeated or swapped sample
// shows up as a wrong value. The counter wraps from 32767 to -32768, which does no harm as the
// model holds the same values.
std::vector<std::int16_t> Samples(std::mt19937& random, std::int16_t& next) {
  std::vector<std::int16_t> samples(random() % 40);
  for (std::int16_t& s : samples) s = next++;
  return samples;
}

TEST(SampleQueuesTest, QueueGivesBackWhatWasAppendedInOrder) {
  // A fixed seed makes a failing run repeatable.
  std::mt19937 random(7);
  SampleQueue queue;
  std::deque<std::int16_t> model;
  std::int16_t next = 0;
  for (int round = 0; round < 20000; ++round) {
    // Four rounds in ten append 19.5 samples on average and five take up to 16. That is 7.8 in
    // against 8 out per round, so the queue stays short and often runs dry.
    const unsigned what = random() % 10;
    if (what < 4) {
      const std::vector<std::int16_t> samples = Samples(random, next);
      queue.Append(samples);
      model.insert(model.end(), samples.begin(), samples.end());
    } else if (what < 9) {
      std::array<std::int16_t, 16> step{};
      const std::size_t n = queue.Take(step);
      // A short queue gives what it has and reports the count.
      ASSERT_EQ(n, std::min<std::size_t>(16, model.size()));
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(step[i], model.front());
        model.pop_front();
      }
    } else if (random() % 50 == 0) {
      queue.clear();
      model.clear();
    }
    ASSERT_EQ(queue.size(), model.size());
    ASSERT_EQ(queue.empty(), model.empty());
  }
}

TEST(SampleQueuesTest, RingKeepsTheNewestUpToItsLimitOldestFirst) {
  // The starting limits include 0, where nothing is kept, and 1; a single append of up to 39
  // samples can also overrun the limit of 16.
  for (const std::size_t start :
       {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{100}}) {
    SCOPED_TRACE(start);
    std::mt19937 random(static_cast<unsigned>(start) + 1);
    CaptureRing ring(start);
    std::deque<std::int16_t> model;
    std::size_t limit = start;
    std::int16_t next = 0;
    for (int round = 0; round < 5000; ++round) {
      const unsigned what = random() % 100;
      if (what < 90) {
        const std::vector<std::int16_t> samples = Samples(random, next);
        ring.Append(samples);
        model.insert(model.end(), samples.begin(), samples.end());
      } else if (what < 98) {
        // Limits from 0 to 119 both shrink and grow the ring. Shrinking drops the oldest samples
        // at once, as the model does below.
        limit = random() % 120;
        ring.SetLimit(limit);
      } else {
        // Clearing leaves the limit as it was, which the last check of the round confirms.
        ring.clear();
        model.clear();
      }
      while (model.size() > limit) model.pop_front();
      ASSERT_EQ(ring.Contents(), std::vector<std::int16_t>(model.begin(), model.end()));
      ASSERT_EQ(ring.size(), model.size());
      ASSERT_EQ(ring.Limit(), limit);
    }
  }
}

}  // namespace
}  // namespace tellan::sim
