// Gain and the replay band-pass filter, measured as a filter: response at chosen frequencies,
// DC rejection, clamping, and independence of two filters.
#include "tellanlib200/audiofiles/replay_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "test_files.h"

namespace tellan {
namespace {

TEST(GainTest, FactorAndClamp) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double gain;
    int16_t in;
    int16_t out;
  };
  const Case cases[] = {
      {1, 1234, 1234},     {2, 1000, 2000},       {-2, 1000, 500},  {-2, -1001, -500},
      {0.5, 3, 1},         {0.5, -3, -1},         {0, 32124, 0},    {2, 32124, 30000},
      {2, -32124, -30000}, {-0.25, 10000, 30000}, {kInf, 1, 30000}, {kInf, 0, 0},
      {-kInf, 5000, 0},    {kNaN, 5000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyGain(c.in, GainFactor(c.gain)), c.out) << "gain " << c.gain << " in " << c.in;
  }
}

// Level in dB of a sine of `hz` after the filter, relative to the input, in the steady state.
double ResponseDb(double hz) {
  ReplayFilter filter;
  filter.Reset();
  constexpr int kSettle = 4000, kMeasure = 8000;
  constexpr double kAmplitude = 10000;
  double in2 = 0, out2 = 0;
  for (int i = 0; i < kSettle + kMeasure; ++i) {
    const double x = std::trunc(kAmplitude * std::sin(2 * std::numbers::pi * hz * i / 8000.0));
    const double y = filter(x);
    if (i >= kSettle) {
      in2 += x * x;
      out2 += y * y;
    }
  }
  return 10 * std::log10(out2 / in2);
}

TEST(ReplayFilterTest, PassBandIsFlat) {
  for (double hz : {220.0, 300.0, 500.0, 1000.0, 1500.0, 2000.0, 2500.0, 2850.0}) {
    EXPECT_NEAR(ResponseDb(hz), 0.0, 0.4) << hz << " Hz";
  }
}

TEST(ReplayFilterTest, StopBandsAreDown) {
  for (double hz : {50.0, 100.0, 170.0, 3050.0, 3300.0, 3800.0}) {
    EXPECT_LT(ResponseDb(hz), -25.0) << hz << " Hz";
  }
}

TEST(ReplayFilterTest, DirectCurrentDecaysToZero) {
  ReplayFilter filter;
  filter.Reset();
  int16_t last = 0;
  for (int i = 0; i < 8000; ++i) last = filter(20000);
  EXPECT_EQ(last, 0);
}

TEST(ReplayFilterTest, OutputIsClampedAndResetClearsTheState) {
  ReplayFilter filter;
  filter.Reset();
  int16_t lo = 0, hi = 0;
  for (int i = 0; i < 800; ++i) {
    const int16_t y = filter(i % 8 < 4 ? 30000 : -30000);  // 1 kHz square wave, overshoots
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  EXPECT_EQ(hi, 30000);
  EXPECT_EQ(lo, -30000);

  // After Reset the filter answers like a new one.
  filter.Reset();
  ReplayFilter fresh;
  fresh.Reset();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(filter(i * 97 % 2000), fresh(i * 97 % 2000));
}

// Run over blocks of any length, the state carried from block to block, gives what one call per
// sample gives: the short blocks take the plain path, longer ones the skewed one with its start
// and end.
TEST(ReplayFilterTest, BlocksOfAnyLengthMatchOneSampleAtATime) {
  const std::vector<int16_t> signal = test::TestSignal(3000, 20000);
  ReplayFilter single;
  std::vector<int16_t> expected;
  for (int16_t x : signal) expected.push_back(single(x * 1.5));

  for (const size_t block : {1u, 2u, 3u, 4u, 5u, 7u, 64u, 1000u, 5000u}) {
    SCOPED_TRACE(block);
    ReplayFilter filter;
    std::vector<int16_t> got(signal.size(), -1);
    // Blocks of `block`, with an empty run between some of them.
    for (size_t start = 0; start < signal.size();) {
      const size_t n = std::min(block, signal.size() - start);
      filter.Run(
          n, [&](size_t i) { return signal[start + i] * 1.5; },
          [&](size_t i, int16_t y) { got[start + i] = y; });
      start += n;
      if (start % 3 == 0)
        filter.Run(
            0, [](size_t) { return 0.0; }, [](size_t, int16_t) {});
    }
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace tellan
