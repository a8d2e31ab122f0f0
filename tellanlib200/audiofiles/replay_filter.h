#pragma once
// Gain and the replay band-pass filter that Sig2Wave applies to expanded SIG samples.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tellan {

// The factor a Sig2Wave gain stands for: a negative gain divides (-2 halves the level), zero
// silences, a positive gain multiplies. A NaN gain gives factor 0 (silence).
double GainFactor(double gain);

// x × factor in double precision, clamped to ±30000 and truncated toward zero. A product that is
// not a number (0 × infinity) gives 0.
int16_t ApplyGain(int16_t x, double factor);

namespace replay_filter_detail {

struct Coefficients {
  double a1, a2, b0, b1, b2;
};

// The replay filter's band-pass design; the values are part of the output's exact bytes.
inline constexpr Coefficients kSections[5] = {
    {-0.737313, 0.040882, 0.479585, 0.0, -0.479585},
    {0.90095, 0.644042, 0.67483, 1.117737, 0.674628},
    {-1.877353, 0.90958, 0.926629, -1.843088, 0.926577},
    {1.269384, 0.941173, 0.921128, 1.321423, 0.921079},
    {-1.963545, 0.987641, 1.026367, -2.033121, 1.026356},
};

inline constexpr double kLimit = 30000.0;

// Clamped to ±kLimit, truncated toward zero; not a number gives 0.
inline int16_t ClampAndTruncate(double y) {
  if (std::isnan(y)) return 0;
  if (y > kLimit) y = kLimit;
  if (y < -kLimit) y = -kLimit;
  return static_cast<int16_t>(y);  // conversion truncates toward zero
}

// One direct form II section: the operations and their order are part of the output's bits.
template <size_t k>
inline double Step(double in, double& w1, double& w2) {
  constexpr Coefficients c = kSections[k];
  const double w0 = in - c.a1 * w1 - c.a2 * w2;
  const double y = c.b0 * w0 + c.b1 * w1 + c.b2 * w2;
  w2 = w1;
  w1 = w0;
  return y;
}

}  // namespace replay_filter_detail

// Five second-order sections in cascade (direct form II, double precision): at 8000 samples per
// second flat within ±0.3 dB from 200 Hz to 2900 Hz and about 30 dB down below 180 Hz and above
// 3000 Hz. Each conversion owns one filter, so conversions on several threads do not disturb
// each other. Not thread-safe itself.
class ReplayFilter {
 public:
  // Clears w1 and w2 of every section.
  void Reset() { sections_ = {}; }
  // Filters one sample; the output is clamped to ±30000 and truncated toward zero.
  int16_t operator()(double in) {
    int16_t y = 0;
    Run(
        1, [in](size_t) { return in; }, [&y](size_t, int16_t v) { y = v; });
    return y;
  }
  // Filters `n` samples in turn, exactly as n calls of operator() would: in(i) gives the i-th
  // input, out(i, y) takes the i-th output, in order. The state stays in registers for the whole
  // run, and the sections work skewed: while section 0 takes sample t, section 1 takes sample
  // t - 1 and so on, so the five run side by side instead of waiting for one another. Every
  // section still sees its samples in order, with the same operations: the bits do not change.
  template <typename In, typename Out>
  void Run(size_t n, In in, Out out) {
    using replay_filter_detail::ClampAndTruncate;
    using replay_filter_detail::Step;
    double w10 = sections_[0].w1, w20 = sections_[0].w2;
    double w11 = sections_[1].w1, w21 = sections_[1].w2;
    double w12 = sections_[2].w1, w22 = sections_[2].w2;
    double w13 = sections_[3].w1, w23 = sections_[3].w2;
    double w14 = sections_[4].w1, w24 = sections_[4].w2;
    if (n >= 4) {
      // p0..p3: the outputs of sections 0..3 waiting for the next section.
      double p0 = Step<0>(in(0), w10, w20);
      double p1 = Step<1>(p0, w11, w21);
      p0 = Step<0>(in(1), w10, w20);
      double p2 = Step<2>(p1, w12, w22);
      p1 = Step<1>(p0, w11, w21);
      p0 = Step<0>(in(2), w10, w20);
      double p3 = Step<3>(p2, w13, w23);
      p2 = Step<2>(p1, w12, w22);
      p1 = Step<1>(p0, w11, w21);
      p0 = Step<0>(in(3), w10, w20);
      for (size_t t = 4; t < n; ++t) {
        out(t - 4, ClampAndTruncate(Step<4>(p3, w14, w24)));
        p3 = Step<3>(p2, w13, w23);
        p2 = Step<2>(p1, w12, w22);
        p1 = Step<1>(p0, w11, w21);
        p0 = Step<0>(in(t), w10, w20);
      }
      out(n - 4, ClampAndTruncate(Step<4>(p3, w14, w24)));
      p3 = Step<3>(p2, w13, w23);
      p2 = Step<2>(p1, w12, w22);
      p1 = Step<1>(p0, w11, w21);
      out(n - 3, ClampAndTruncate(Step<4>(p3, w14, w24)));
      p3 = Step<3>(p2, w13, w23);
      p2 = Step<2>(p1, w12, w22);
      out(n - 2, ClampAndTruncate(Step<4>(p3, w14, w24)));
      p3 = Step<3>(p2, w13, w23);
      out(n - 1, ClampAndTruncate(Step<4>(p3, w14, w24)));
    } else {
      for (size_t i = 0; i < n; ++i) {
        double y = Step<0>(in(i), w10, w20);
        y = Step<1>(y, w11, w21);
        y = Step<2>(y, w12, w22);
        y = Step<3>(y, w13, w23);
        out(i, ClampAndTruncate(Step<4>(y, w14, w24)));
      }
    }
    sections_ = {{{w10, w20}, {w11, w21}, {w12, w22}, {w13, w23}, {w14, w24}}};
  }

 private:
  struct Section {
    double w1 = 0;
    double w2 = 0;
  };
  std::array<Section, 5> sections_{};
};

}  // namespace tellan
