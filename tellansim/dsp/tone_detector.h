#pragma once
// The card's programmable tone detector (call progress): a Goertzel filter at the frequency of
// 0x11A (the card's own 425 Hz, the Brazilian call-progress tone, until one comes) over blocks
// of 12.75 ms, and a cadence reader that tells the exchange's three tones apart by how long the
// tone lasts and pauses:
//   - dial tone: the tone has lasted the frequency duration of 0x88 (ms; 1500 from the library);
//     reported once while it lasts;
//   - ring-back: a burst of 0.7 s to 2 s, shorter than the dial tone duration, ends; reported
//     as it ends, so once per cadence at the same point of every cycle;
//   - busy: bursts and pauses of 150 to 450 ms, two whole cycles (burst, pause, burst, pause:
//     reported as the second pause ends), counted from a burst; reported once until the
//     cadence breaks.
// A block holds the tone when the tone is at least kToneFloorDbm0 and stands at least the tone
// twist (third word of 0x12A, dB) above everything else in the block. A tone or a pause must
// last two blocks to count, so one odd block does not break a cadence.
#include <cstdint>
#include <span>
#include <vector>

#include "tellansim/dsp/goertzel_bank.h"

namespace tellan::sim {

inline constexpr double kCardToneHz = 425.0;
inline constexpr double kToneFloorDbm0 = -40.0;

enum class ToneReport : std::uint8_t { kDialTone, kRingBack, kBusy };

// Whether a filter's share of a block's power stands `twistDb` above the rest of the block.
bool StandsOut(double share, int twistDb);

class ToneDetector {
 public:
  struct Settings {
    double frequencyHz = kCardToneHz;
    int twistDb = 5;
    int dialToneMs = 1500;
    friend bool operator==(const Settings&, const Settings&) = default;
  };

  ToneDetector();
  // Starts afresh when the settings change.
  void Configure(const Settings& settings);
  void Reset();
  void Hear(std::span<const std::int16_t> samples, std::vector<ToneReport>& reports);

 private:
  void OnBlock(bool tone, std::vector<ToneReport>& reports);
  void EndRun(bool wasTone, int blocks, std::vector<ToneReport>& reports);

  Settings settings_;
  GoertzelBank bank_;
  std::vector<GoertzelBank::Block> blocks_;
  bool tone_ = false;  // the state the cadence reader is in
  int run_ = 0;        // blocks in that state
  int contrary_ = 0;   // blocks of the other state in a row
  bool dialReported_ = false;
  int busyHalves_ = 0;  // bursts and pauses in a row of busy length
  bool busyReported_ = false;
};

// Milliseconds of `blocks` tone blocks.
constexpr int BlocksToMs(int blocks) { return blocks * kToneBlockSamples / 8; }

}  // namespace tellan::sim
