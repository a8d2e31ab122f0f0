#pragma once
// Test fixture for raw samples, conferences and echo: the voice tests' control, here on two
// simulated box boards (ports 1-8), with the application's side of GetSamples / PutSamples and
// sound makers whose samples are never 0, so sound is told from silence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "tellanlib200/channel/sample_queue.h"
#include "tests/voice/voice_fixture.h"

namespace tellan::test {

// Uniform noise within +-level, seeded; no sample is 0.
inline Samples Noise(std::size_t n, std::uint32_t seed, int level = 8000) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(1, level);
  std::bernoulli_distribution negative(0.5);
  Samples out(n);
  for (std::int16_t& s : out) {
    s = static_cast<std::int16_t>(negative(random) ? -value(random) : value(random));
  }
  return out;
}

// Something like speech: noise coloured by a resonance near 600 Hz, under a 4 Hz syllable
// envelope that never quite closes.
inline Samples SpeechLike(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> white(0.0, 1.0);
  Samples out(n);
  double y1 = 0;
  double y2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double y = 1.3 * y1 - 0.6 * y2 + white(random);
    y2 = y1;
    y1 = y;
    const double envelope = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * 4 * i / 8000.0);
    out[i] =
        static_cast<std::int16_t>(std::clamp(std::lround(y * envelope * 1500), -30000L, 30000L));
  }
  return out;
}

// Mean square of some samples.
inline double Power(std::span<const std::int16_t> samples) {
  double sum = 0;
  for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

class SampleTest : public VoiceTest {
 protected:
  void SetUp() override { Start(2); }

  struct AppBlock {
    std::int16_t tag = 0;
    Samples samples;
  };

  // One GetSamples, checked to be an array of 161 16-bit integers with the bounds 0..160.
  AppBlock Get(int port) {
    const Variant value = ctrl->GetSamples(static_cast<std::int16_t>(port));
    EXPECT_EQ(value.Type(), VT_ARRAY | VT_I2);
    if (value.Type() != (VT_ARRAY | VT_I2)) return {};
    const SafeArray& array = value.Array();
    EXPECT_EQ(array.Bounds(), (std::vector<SafeArrayBound>{{161, 0}}));
    if (array.Count() != 161) return {};
    const auto data = array.Data();
    return {data[0], Samples(data.begin() + 1, data.end())};
  }
  // GetSamples while blocks wait.
  std::vector<AppBlock> TakeAll(int port) {
    std::vector<AppBlock> blocks;
    while (AppWaiting(port) > 0) blocks.push_back(Get(port));
    return blocks;
  }
  // One PutSamples of a tag and 160 samples.
  std::int16_t Put(int port, std::int16_t tag, const Samples& samples) {
    std::vector<std::int16_t> values{tag};
    values.insert(values.end(), samples.begin(), samples.end());
    Variant array(SafeArray::Vector(values));
    return ctrl->PutSamples(static_cast<std::int16_t>(port), &array);
  }

  int AppWaiting(int port) {
    std::lock_guard lock(library().libraryLock);
    return Entry(port).samples.appQueue.Count();
  }
  int CardWaiting(int port) {
    std::lock_guard lock(library().libraryLock);
    return Entry(port).samples.cardQueue.Count();
  }
  // Blocks made for the application since the stream began.
  int BlocksMade(int port) {
    std::lock_guard lock(library().libraryLock);
    return Entry(port).samples.sequence;
  }
  int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& line : log.lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

// Where `part` begins in `whole`, or npos.
inline std::size_t Find(const Samples& whole, const Samples& part) {
  const auto it = std::search(whole.begin(), whole.end(), part.begin(), part.end());
  return it == whole.end() ? std::string::npos : static_cast<std::size_t>(it - whole.begin());
}

inline bool AllZero(std::span<const std::int16_t> samples) {
  return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

}  // namespace tellan::test
