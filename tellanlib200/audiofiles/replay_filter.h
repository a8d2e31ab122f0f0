#pragma once
// Gain and the replay band-pass filter that Sig2Wave applies to expanded SIG samples.
#include <array>
#include <cstdint>

namespace tellan {

// The factor a Sig2Wave gain stands for: a negative gain divides (-2 halves the level), zero
// silences, a positive gain multiplies. A NaN gain gives factor 0 (silence).
double GainFactor(double gain);

// x × factor in double precision, clamped to ±30000 and truncated toward zero. A product that is
// not a number (0 × infinity) gives 0.
int16_t ApplyGain(int16_t x, double factor);

// Five second-order sections in cascade (direct form II, double precision): at 8000 samples per
// second flat within ±0.3 dB from 200 Hz to 2900 Hz and about 30 dB down below 180 Hz and above
// 3000 Hz. Each conversion owns one filter, so conversions on several threads do not disturb
// each other. Not thread-safe itself.
class ReplayFilter {
 public:
  // Clears w1 and w2 of every section.
  void Reset();
  // Filters one sample; the output is clamped to ±30000 and truncated toward zero.
  int16_t operator()(double in);

 private:
  struct Section {
    double w1 = 0;
    double w2 = 0;
  };
  std::array<Section, 5> sections_{};
};

}  // namespace tellan
