#include "tellansim/dsp/goertzel_bank.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {

double FrequencyOfCoefficientWord(std::uint16_t word) {
  // 2 cos(x) x 16384 lies in -32768..32768; its low 16 bits read as a signed word, save that
  // 0x8000 stands for +32768 (k = 0), the only value that does not fit.
  const double value =
      word == 0x8000 ? 32768.0 : static_cast<double>(static_cast<std::int16_t>(word));
  const double cosine = std::clamp(value / 32768.0, -1.0, 1.0);
  return std::acos(cosine) * kSamplesPerSecond / (2.0 * std::numbers::pi);
}

GoertzelBank::GoertzelBank(int blockSamples) : blockSamples_(std::max(1, blockSamples)) {}

void GoertzelBank::SetFrequencies(std::span<const double> hz) {
  filters_ = static_cast<int>(std::min<std::size_t>(hz.size(), kMaxFilters));
  for (int i = 0; i < filters_; ++i) {
    live_[i] = hz[i] > 0.0 && hz[i] < kSamplesPerSecond / 2;
    coefficient_[i] = 2.0 * std::cos(2.0 * std::numbers::pi * hz[i] / kSamplesPerSecond);
  }
  Restart();
}

void GoertzelBank::Restart() {
  s1_.fill(0.0);
  s2_.fill(0.0);
  energy_ = 0.0;
  count_ = 0;
}

void GoertzelBank::Feed(std::span<const std::int16_t> samples, std::vector<Block>& blocks) {
  for (const std::int16_t sample : samples) {
    const double x = sample;
    energy_ += x * x;
    for (int i = 0; i < filters_; ++i) {
      const double s0 = x + coefficient_[i] * s1_[i] - s2_[i];
      s2_[i] = s1_[i];
      s1_[i] = s0;
    }
    if (++count_ < blockSamples_) continue;

    Block block;
    block.levelDbm0 = LevelOfPower(energy_ / blockSamples_);
    for (int i = 0; i < filters_; ++i) {
      // A sine of amplitude A at the filter's frequency gives (N A / 2)^2, and its energy over
      // the block is N A^2 / 2: twice the power over N times the energy is its share, 1.
      const double power = s1_[i] * s1_[i] + s2_[i] * s2_[i] - coefficient_[i] * s1_[i] * s2_[i];
      block.share[i] = live_[i] && energy_ > 0.0
                           ? std::clamp(2.0 * power / (blockSamples_ * energy_), 0.0, 1.0)
                           : 0.0;
    }
    blocks.push_back(block);
    Restart();
  }
}

}  // namespace tellan::sim
