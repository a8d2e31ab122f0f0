#include "tellansim/line/hybrid_echo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tellan::sim {

bool ValidHybridEcho(const HybridEchoSettings& settings) {
  return settings.delayMs >= 0 && settings.delayMs <= kMaxEchoDelayMs && settings.lossDb >= 0.0 &&
         settings.lossDb <= kMaxEchoLossDb;
}

bool HybridEcho::Set(const HybridEchoSettings& settings) {
  if (!ValidHybridEcho(settings)) return false;
  settings_ = settings;
  gain_ = std::pow(10.0, -settings.lossDb / 20.0);
  return true;
}

void HybridEcho::Step(const Block& sent, Block& received) {
  const bool silent = std::all_of(sent.begin(), sent.end(), [](std::int16_t s) { return s == 0; });
  if (silent && zeroRun_ >= kHistory) {
    // Everything sent for as long as the history reaches was silence: no echo, and the zeros
    // that would be written are there already.
    next_ = (next_ + sent.size()) % kHistory;
    return;
  }
  const std::size_t delay = static_cast<std::size_t>(settings_.delayMs) * 8;
  // Where the sample sent `delay` samples before the current one lies (the ring's positions
  // move on by one a sample, wrapping without a division).
  std::size_t back0 = next_ + kHistory - delay;
  if (back0 >= kHistory) back0 -= kHistory;
  const auto before = [](std::size_t at) { return at == 0 ? kHistory - 1 : at - 1; };
  for (std::size_t i = 0; i < sent.size(); ++i) {
    zeroRun_ = sent[i] == 0 ? std::min(zeroRun_ + 1, kHistory) : 0;
    history_[next_] = sent[i];
    if (settings_.on) {
      // The sample sent `delay` samples ago and its two predecessors.
      const std::size_t back1 = before(back0);
      const std::size_t back2 = before(back1);
      const double echo = gain_ * (0.25 * static_cast<double>(history_[back0]) +
                                   0.5 * static_cast<double>(history_[back1]) +
                                   0.25 * static_cast<double>(history_[back2]));
      const double sum = std::round(received[i] + echo);
      received[i] = static_cast<std::int16_t>(
          std::clamp(sum, static_cast<double>(std::numeric_limits<std::int16_t>::min()),
                     static_cast<double>(std::numeric_limits<std::int16_t>::max())));
    }
    if (++next_ == kHistory) next_ = 0;
    if (++back0 == kHistory) back0 = 0;
  }
}

}  // namespace tellan::sim
