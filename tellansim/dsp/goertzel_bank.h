#pragma once
// The card's tone filters: Goertzel filters at up to three frequencies over blocks of a fixed
// number of samples, with each block's power. The library gives the card its tone and fax
// frequencies as the coefficient of a 205-point Goertzel filter in Q14 (2 cos(2 pi k / 205) x
// 16384); the card reads the frequency back from that word and runs the same recurrence over
// its own blocks.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tellan::sim {

// The block of the card's tone detectors: 102 samples (12.75 ms), half the 205 points the
// coefficient words are given for. The library rounds a frequency to the nearest of those 205
// points, so a tone can lie half a point (19.5 Hz) off the filter's frequency: over 205 samples
// that would cost it 4 dB, over 102 samples it costs 1 dB.
inline constexpr int kToneBlockSamples = 102;

// The frequency (Hz) of a detector coefficient word: the Q14 value read back into k / 205 x 8000.
// The word 0x8000 (k = 0) is 0 Hz, which no tone has.
double FrequencyOfCoefficientWord(std::uint16_t word);

// The frequency of an optional word, `fallback` when there is none.
inline double FrequencyOr(const std::optional<std::uint16_t>& word, double fallback) {
  return word ? FrequencyOfCoefficientWord(*word) : fallback;
}

class GoertzelBank {
 public:
  static constexpr int kMaxFilters = 3;

  struct Block {
    double levelDbm0 = -100.0;                // the block's power
    std::array<double, kMaxFilters> share{};  // part of that power at each frequency, 0..1
  };

  explicit GoertzelBank(int blockSamples = kToneBlockSamples);

  // Filters at these frequencies (at most kMaxFilters; 0 Hz or below gives a filter that never
  // sees anything). Starts a new block.
  void SetFrequencies(std::span<const double> hz);
  void Restart();
  int BlockSamples() const { return blockSamples_; }

  // Feeds samples; appends a Block for every block they complete.
  void Feed(std::span<const std::int16_t> samples, std::vector<Block>& blocks);

 private:
  int blockSamples_;
  int filters_ = 0;
  std::array<double, kMaxFilters> coefficient_{};  // 2 cos(w)
  std::array<bool, kMaxFilters> live_{};
  std::array<double, kMaxFilters> s1_{};
  std::array<double, kMaxFilters> s2_{};
  double energy_ = 0.0;
  int count_ = 0;
};

}  // namespace tellan::sim
