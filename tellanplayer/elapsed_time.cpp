/*
 * Does the player's time arithmetic in integers alone, with one rounding helper behind both
 * conversions from milliseconds.
 */
#include "tellanplayer/elapsed_time.h"

#include <cstdio>

namespace tellan::player {

namespace {

// value / divisor rounded half to even, for value >= 0 and divisor > 0.
int64_t DivideRoundingHalfEven(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  // Comparing twice the remainder with the divisor finds an exact half without fractions: 2500 /
  // 1000 leaves 500, twice that equals 1000, and the even quotient 2 stays, whereas 3500 has the
  // odd quotient 3 and goes up to 4.
  const int64_t twiceRemainder = 2 * (value % divisor);
  if (twiceRemainder > divisor || (twiceRemainder == divisor && quotient % 2 != 0)) {
    return quotient + 1;
  }
  return quotient;
}

}  // namespace

std::string FormatElapsed(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
  return text;
}

int64_t ElapsedSeconds(int64_t milliseconds) {
  return milliseconds < 0 ? 0 : DivideRoundingHalfEven(milliseconds, 1000);
}

int64_t PositionTimerInterval(int64_t lengthMilliseconds) {
  return lengthMilliseconds < 0 ? 0 : DivideRoundingHalfEven(lengthMilliseconds, 1000);
}

}  // namespace tellan::player
