/*
 * Detects an answering voice by feeding samples to a Goertzel bank and keeping a count of voiced
 * time over the frames that come out. After a report Hear drops its input until Arm, which
 * Configure also calls when the settings differ.
 */
#include "tellansim/dsp/answer_detector.h"

#include <algorithm>
#include <cmath>

#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {

namespace {

constexpr double kToneShare = 0.5;

}  // namespace

AnswerDetector::Settings AnswerDetector::FromWords(std::uint16_t sensitivityWord,
                                                   std::uint16_t thresholdWord) {
  Settings settings;
  // Out-of-range words are held at the limits: 300 would give 18 dBm0 and becomes 0, and a
  // threshold of 0 counts as 1, that is 50 ms.
  settings.levelDbm0 = std::clamp(sensitivityWord / 4.0 - 57.0, -60.0, 0.0);
  settings.voiceMs = std::clamp<int>(thresholdWord, 1, 200) * 50;
  return settings;
}

AnswerDetector::AnswerDetector() : bank_(kFrameSamples) { bank_.SetFrequencies(settings_.toneHz); }

void AnswerDetector::Configure(const Settings& settings) {
  // Lets a caller pass the same settings every step without losing the count.
  if (settings == settings_) return;
  settings_ = settings;
  bank_.SetFrequencies(settings_.toneHz);
  Arm();
}

void AnswerDetector::Arm() {
  bank_.Restart();
  voicedMs_ = 0;
  reported_ = false;
}

std::optional<std::uint16_t> AnswerDetector::Hear(std::span<const std::int16_t> samples) {
  if (reported_) return std::nullopt;
  blocks_.clear();
  bank_.Feed(samples, blocks_);
  for (const GoertzelBank::Block& frame : blocks_) {
    bool voice = frame.levelDbm0 >= settings_.levelDbm0;
    for (const double share : frame.share) voice = voice && share < kToneShare;
    if (!voice) {
      // Three voice frames and one other leave 60 - 10 = 50 ms.
      voicedMs_ = std::max(0, voicedMs_ - 10);
      continue;
    }
    voicedMs_ += 20;
    if (voicedMs_ >= settings_.voiceMs) {
      reported_ = true;
      // Back from the level to the frame's root mean square, the energy the card reports.
      const double power =
          std::pow(10.0, (frame.levelDbm0 - kFullScaleSineDbm0) / 10.0) * 32767.0 * 32767.0 / 2.0;
      // A frame at kFullScaleSineDbm0 gives 32767 / sqrt(2), about 23170.
      return static_cast<std::uint16_t>(std::min(32767.0, std::sqrt(power)));
    }
  }
  return std::nullopt;
}

}  // namespace tellan::sim
