#include "tellanlib200/audiofiles/replay_filter.h"

#include <cmath>

namespace tellan {

namespace {

struct Coefficients {
  double a1, a2, b0, b1, b2;
};

// The replay filter's band-pass design; the values are part of the output's exact bytes.
constexpr Coefficients kSections[5] = {
    {-0.737313, 0.040882, 0.479585, 0.0, -0.479585},
    {0.90095, 0.644042, 0.67483, 1.117737, 0.674628},
    {-1.877353, 0.90958, 0.926629, -1.843088, 0.926577},
    {1.269384, 0.941173, 0.921128, 1.321423, 0.921079},
    {-1.963545, 0.987641, 1.026367, -2.033121, 1.026356},
};

constexpr double kLimit = 30000.0;

int16_t ClampAndTruncate(double y) {
  if (std::isnan(y)) return 0;
  if (y > kLimit) y = kLimit;
  if (y < -kLimit) y = -kLimit;
  return static_cast<int16_t>(y);  // conversion truncates toward zero
}

}  // namespace

double GainFactor(double gain) {
  if (std::isnan(gain)) return 0.0;
  return gain < 0 ? -1.0 / gain : gain;
}

int16_t ApplyGain(int16_t x, double factor) { return ClampAndTruncate(x * factor); }

void ReplayFilter::Reset() { sections_ = {}; }

int16_t ReplayFilter::operator()(double in) {
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Coefficients& c = kSections[i];
    Section& s = sections_[i];
    const double w0 = in - c.a1 * s.w1 - c.a2 * s.w2;
    in = c.b0 * w0 + c.b1 * s.w1 + c.b2 * s.w2;
    s.w2 = s.w1;
    s.w1 = w0;
  }
  return ClampAndTruncate(in);
}

}  // namespace tellan
