#include "tellansim/hybrid_echo.h"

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
  for (std::size_t i = 0; i < sent.size(); ++i) {
    zeroRun_ = sent[i] == 0 ? std::min(zeroRun_ + 1, kHistory) : 0;
    history_[next_] = sent[i];
    if (settings_.on) {
      // The sample sent `delay` samples ago and its two predecessors.
      const auto at = [this, delay](std::size_t back) {
        return static_cast<double>(history_[(next_ + kHistory - delay - back) % kHistory]);
      };
      const double echo = gain_ * (0.25 * at(0) + 0.5 * at(1) + 0.25 * at(2));
      const double sum = std::round(received[i] + echo);
      received[i] = static_cast<std::int16_t>(
          std::clamp(sum, static_cast<double>(std::numeric_limits<std::int16_t>::min()),
                     static_cast<double>(std::numeric_limits<std::int16_t>::max())));
    }
    next_ = (next_ + 1) % kHistory;
  }
}

}  // namespace tellan::sim
