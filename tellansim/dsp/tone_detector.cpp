/*
 * Reads call-progress cadences from one Goertzel filter. Hear judges each completed block as tone
 * or no tone, OnBlock joins these into runs while smoothing out odd blocks, and EndRun classes a
 * finished run by its length. Dial tone is reported while its run still lasts, ring-back and busy
 * only when a run ends.
 */
#include "tellansim/dsp/tone_detector.h"

#include <cmath>

namespace tellan::sim {

namespace {

constexpr int kRingBackMinMs = 700;
constexpr int kRingBackMaxMs = 2000;
constexpr int kBusyMinMs = 150;
constexpr int kBusyMaxMs = 450;
constexpr int kBusyHalvesToReport = 4;  // burst, pause, burst, pause

bool BusyLength(int ms) { return ms >= kBusyMinMs && ms <= kBusyMaxMs; }

}  // namespace

bool StandsOut(double share, int twistDb) {
  // share / (1 - share) >= 10^(twist / 10), written without dividing by zero.
  const double ratio = std::pow(10.0, twistDb / 10.0);
  // With a twist of 5 dB the ratio is about 3.16, so the share must be at least about 0.76.
  return share >= ratio * (1.0 - share);
}

ToneDetector::ToneDetector() {
  const double hz = settings_.frequencyHz;
  bank_.SetFrequencies(std::span(&hz, 1));
}

void ToneDetector::Configure(const Settings& settings) {
  if (settings == settings_) return;
  settings_ = settings;
  const double hz = settings_.frequencyHz;
  bank_.SetFrequencies(std::span(&hz, 1));
  Reset();
}

void ToneDetector::Reset() {
  bank_.Restart();
  tone_ = false;
  run_ = 0;
  contrary_ = 0;
  dialReported_ = false;
  busyHalves_ = 0;
  busyReported_ = false;
}

void ToneDetector::Hear(std::span<const std::int16_t> samples, std::vector<ToneReport>& reports) {
  blocks_.clear();
  bank_.Feed(samples, blocks_);
  for (const GoertzelBank::Block& block : blocks_) {
    OnBlock(block.levelDbm0 >= kToneFloorDbm0 && StandsOut(block.share[0], settings_.twistDb),
            reports);
  }
}

void ToneDetector::OnBlock(bool tone, std::vector<ToneReport>& reports) {
  if (tone == tone_) {
    run_ += 1 + contrary_;  // an odd block or two stays part of the run
    contrary_ = 0;
  } else if (++contrary_ >= 2) {
    // The old run is closed without the two contrary blocks, which become the start of the new
    // run.
    EndRun(tone_, run_, reports);
    tone_ = tone;
    run_ = contrary_;
    contrary_ = 0;
  }
  if (tone_ && !dialReported_ && BlocksToMs(run_) >= settings_.dialToneMs) {
    dialReported_ = true;
    reports.push_back(ToneReport::kDialTone);
  }
}

void ToneDetector::EndRun(bool wasTone, int blocks, std::vector<ToneReport>& reports) {
  const int ms = BlocksToMs(blocks);
  if (wasTone && !dialReported_ && ms >= kRingBackMinMs && ms <= kRingBackMaxMs &&
      ms < settings_.dialToneMs) {
    reports.push_back(ToneReport::kRingBack);
  }
  // Cleared only after the ring-back test above, so the end of a reported dial tone does not also
  // count as ring-back.
  if (wasTone) dialReported_ = false;
  if (BusyLength(ms)) {
    // A cadence starts with a burst: a pause before the first one is no half of a cycle.
    if (wasTone || busyHalves_ > 0) ++busyHalves_;
  } else {
    // One run of another length, such as the 4 s pause of ring-back, starts the count again and
    // lets busy be reported anew.
    busyHalves_ = 0;
    busyReported_ = false;
  }
  if (busyHalves_ >= kBusyHalvesToReport && !busyReported_) {
    busyReported_ = true;
    reports.push_back(ToneReport::kBusy);
  }
}

}  // namespace tellan::sim
