/*
 * Turns a signed gain into one multiplier, then scales samples under the replay filter's own
 * limit.
 */
#include "tellanlib200/audiofiles/replay_filter.h"

#include <cmath>

namespace tellan {

double GainFactor(double gain) {
  if (std::isnan(gain)) return 0.0;
  return gain < 0 ? -1.0 / gain : gain;
}

int16_t ApplyGain(int16_t x, double factor) {
  return replay_filter_detail::ClampAndTruncate(x * factor);
}

}  // namespace tellan
