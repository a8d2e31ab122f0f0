/*
 * Handles pulse-dialled digits in three independent ways: LoopWatcher reads them from the opening
 * and closing of the loop, PulseClicks adds them to sound as trains of clicks, and
 * ClickPulseDetector recovers them from such sound. Ten pulses stand for digit 0 throughout. Time
 * is counted in samples passed in, so the watcher and the detector place a change no finer than
 * the block that brings it.
 */
#include "tellansim/signals/pulse_dialling.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {

namespace {

constexpr int kClickSamples = 32;  // 4 ms of a decaying 1 kHz burst
constexpr double kClickPeak = 12000.0;
constexpr double kClickFloorDbm0 = -30.0;
constexpr double kClickRiseDb = 15.0;
constexpr std::int64_t kClickOverSamples = 10 * 8;
constexpr std::int64_t kClickSpacingMin = 70 * 8;
constexpr std::int64_t kClickSpacingMax = 140 * 8;
constexpr std::int64_t kDigitOverSamples = 300 * 8;

std::int16_t ClickSample(std::int64_t i) {
  const double t = static_cast<double>(i);
  // The envelope falls to e^-4 after 32 samples, about 220 of 12000, so little is lost by cutting
  // the click off there.
  return static_cast<std::int16_t>(kClickPeak * std::exp(-t / 8.0) *
                                   std::sin(2.0 * std::numbers::pi * 1000.0 * t / 8000.0 + 0.5));
}

}  // namespace

int PulsesOfDigit(std::uint16_t code) {
  if (code == 0) return 10;
  return code <= 9 ? code : 0;
}

// ---- LoopWatcher ----------------------------------------------------------------------------

void LoopWatcher::Step(bool loopClosed, int samples, std::vector<Event>& events) {
  if (loopClosed) {
    if (!offHook_) {
      offHook_ = true;
      openRun_ = closedRun_ = pulses_ = 0;
      events.push_back({Kind::kSeized});
      return;
    }
    if (openRun_ > 0) {
      // A break is judged only when the loop closes again: a short one is a pulse, a longer one a
      // flash that discards the pulses counted so far.
      if (openRun_ < kPulseBreakMaxSamples) {
        ++pulses_;
      } else {
        pulses_ = 0;
        events.push_back({Kind::kFlash});
      }
      openRun_ = 0;
      closedRun_ = 0;
    }
    closedRun_ += samples;
    if (pulses_ > 0 && closedRun_ >= kDigitEndSamples) {
      if (pulses_ <= 10) events.push_back({Kind::kDigit, static_cast<std::uint16_t>(pulses_ % 10)});
      pulses_ = 0;
    }
    return;
  }
  if (!offHook_) return;
  openRun_ += samples;
  if (openRun_ >= kHangUpSamples) {
    offHook_ = false;
    openRun_ = closedRun_ = pulses_ = 0;
    events.push_back({Kind::kHungUp});
  }
}

// ---- PulseClicks ----------------------------------------------------------------------------

void PulseClicks::Key(std::uint16_t code) {
  const int pulses = PulsesOfDigit(code);
  if (pulses == 0) return;
  // A digit keyed while another is going out starts after that one and its pause, so clicks_ stays
  // in time order and AddTo need only look at the front.
  const std::int64_t start = std::max(now_, free_);
  for (int i = 0; i < pulses; ++i)
    clicks_.push_back(start + i * (kPulseBreakSamples + kPulseMakeSamples));
  free_ = start + pulses * (kPulseBreakSamples + kPulseMakeSamples) + kPulseInterDigitSamples;
}

void PulseClicks::Clear() {
  clicks_.clear();
  clickAt_ = -1;
  free_ = now_;
}

void PulseClicks::AddTo(std::span<std::int16_t> out) {
  for (std::int16_t& sample : out) {
    if (!clicks_.empty() && clicks_.front() <= now_) {
      clicks_.pop_front();
      clickAt_ = 0;
    }
    if (clickAt_ >= 0) {
      sample = Saturate(std::int32_t{sample} + ClickSample(clickAt_));
      if (++clickAt_ >= kClickSamples) clickAt_ = -1;
    }
    ++now_;
  }
}

// ---- ClickPulseDetector ---------------------------------------------------------------------

void ClickPulseDetector::Reset() { *this = ClickPulseDetector{}; }

void ClickPulseDetector::Hear(std::span<const std::int16_t> samples,
                              std::vector<std::uint16_t>& codes) {
  const double power = SumOfSquares(samples) / std::max<std::size_t>(1, samples.size());
  static const double floor = SinePower(kClickFloorDbm0);
  static const double rise = std::pow(10.0, kClickRiseDb / 10.0);

  if (power >= floor) lastLoud_ = now_;
  if (riseAt_ >= 0) {
    if (power < floor) {
      // Click() reads riseAt_, so it has to run before riseAt_ is cleared.
      Click();  // over quickly: a click
      riseAt_ = -1;
    } else if (now_ - riseAt_ > kClickOverSamples) {
      // In blocks of 32 samples, a rise at 0 may still be loud at 32 and 64, but at 96 it is past
      // the 80 allowed.
      riseAt_ = -1;  // lasts: not a click
      spoiled_ = true;
    }
  } else if (power >= floor) {
    if (power >= previousPower_ * rise) {
      riseAt_ = now_;
    } else {
      spoiled_ = true;  // sound that does not start as a click
    }
  }
  previousPower_ = power;
  now_ += static_cast<std::int64_t>(samples.size());

  // 300 ms of quiet end the train: a digit, when it was one.
  if (riseAt_ < 0 && (clicks_ > 0 || spoiled_) && now_ - lastLoud_ >= kDigitOverSamples) {
    // A spoiled train yields nothing, yet the quiet must still pass before a new one can count.
    // Ten clicks give 0; eleven or more give no digit.
    if (!spoiled_ && clicks_ <= 10) codes.push_back(static_cast<std::uint16_t>(clicks_ % 10));
    clicks_ = 0;
    spoiled_ = false;
  }
}

void ClickPulseDetector::Click() {
  const std::int64_t spacing = riseAt_ - lastClick_;
  // Pulses at ten a second lie 800 samples apart, inside the 560 to 1120 allowed. One gap outside
  // spoils the whole train; the first click has no gap to test.
  if (clicks_ > 0 && (spacing < kClickSpacingMin || spacing > kClickSpacingMax)) spoiled_ = true;
  ++clicks_;
  lastClick_ = riseAt_;
}

}  // namespace tellan::sim
