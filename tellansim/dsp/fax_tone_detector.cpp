/*
 * Turns a stream of samples into one yes per burst of fax tone. Hear lets the Goertzel bank cut
 * the samples into blocks, then keeps a separate run, miss count and reported flag for each of the
 * two frequencies. These and a part-filled block carry over between calls.
 */
#include "tellansim/dsp/fax_tone_detector.h"

#include <array>

#include "tellansim/dsp/tone_detector.h"

namespace tellan::sim {

FaxToneDetector::FaxToneDetector() {
  const std::array hz = {settings_.firstHz, settings_.secondHz};
  bank_.SetFrequencies(hz);
}

void FaxToneDetector::Configure(const Settings& settings) {
  if (settings == settings_) return;
  settings_ = settings;
  const std::array hz = {settings_.firstHz, settings_.secondHz};
  bank_.SetFrequencies(hz);
  Reset();
}

void FaxToneDetector::Reset() {
  bank_.Restart();
  for (int i = 0; i < 2; ++i) {
    run_[i] = 0;
    misses_[i] = 0;
    reported_[i] = false;
  }
}

bool FaxToneDetector::Hear(std::span<const std::int16_t> samples) {
  blocks_.clear();
  bank_.Feed(samples, blocks_);
  bool fax = false;
  for (const GoertzelBank::Block& block : blocks_) {
    for (int i = 0; i < 2; ++i) {
      const bool tone = block.levelDbm0 >= kToneFloorDbm0 &&
                        StandsOut(block.share[static_cast<std::size_t>(i)], settings_.twistDb);
      if (tone) {
        // A single missed block is counted into the run once the tone returns. 31 blocks give 395
        // ms and 32 give 408 ms, so the 32nd reports.
        run_[i] += 1 + misses_[i];
        misses_[i] = 0;
        if (!reported_[i] && BlocksToMs(run_[i]) >= kFaxToneMs) {
          reported_[i] = true;
          fax = true;
        }
      } else if (++misses_[i] >= 2) {
        run_[i] = 0;
        misses_[i] = 0;
        reported_[i] = false;
      }
    }
  }
  return fax;
}

}  // namespace tellan::sim
