#pragma once
// The card's fax tone detector: Goertzel filters at the two fax frequencies of 0x128 and 0x129
// (the card's own 1100 Hz, the calling fax's CNG, and 2100 Hz, the answering fax's CED, until
// they come). A tone at either frequency that lasts 400 ms is a fax; it is reported once per
// burst. A block holds the tone as for the programmable tone detector: at least
// kToneFloorDbm0, standing the tone twist above the rest of the block.
#include <cstdint>
#include <span>
#include <vector>

#include "tellansim/dsp/goertzel_bank.h"

namespace tellan::sim {

inline constexpr double kCardFirstFaxHz = 1100.0;
inline constexpr double kCardSecondFaxHz = 2100.0;
inline constexpr int kFaxToneMs = 400;

class FaxToneDetector {
 public:
  struct Settings {
    double firstHz = kCardFirstFaxHz;
    double secondHz = kCardSecondFaxHz;
    int twistDb = 5;
    friend bool operator==(const Settings&, const Settings&) = default;
  };

  FaxToneDetector();
  // Starts afresh when the settings change.
  void Configure(const Settings& settings);
  void Reset();
  // True when a fax tone has just lasted long enough.
  bool Hear(std::span<const std::int16_t> samples);

 private:
  Settings settings_;
  GoertzelBank bank_;
  std::vector<GoertzelBank::Block> blocks_;
  int run_[2] = {0, 0};     // blocks with the tone
  int misses_[2] = {0, 0};  // blocks without it in a row
  bool reported_[2] = {false, false};
};

}  // namespace tellan::sim
