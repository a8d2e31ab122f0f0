#pragma once
// The card's answer detector (0x97): a voice on the line once the call is answered. It measures
// the sound in frames of 20 ms; a frame is voice when it is loud enough and is not one of the
// call's tones (the call-progress frequency or either fax frequency does not hold half its
// power). Voice frames add 20 ms, other frames take 10 ms off (never below 0), so short
// pauses between words do not start the count again; once the count reaches the needed time the
// answer is reported, once until the detector is armed again.
//
// The two words of 0x97: [160 - 12 x sensitivity, threshold]. The first sets the level a voice
// frame must reach, 3 dB per step of sensitivity: word / 4 - 57 dBm0 (-35 dBm0 for the
// library's sensitivity 6, -47 for 10, -20 for 1). The second is the voice time needed, in
// steps of 50 ms (200 ms for the library's threshold 4).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tellansim/dsp/goertzel_bank.h"

namespace tellan::sim {

class AnswerDetector {
 public:
  static constexpr int kFrameSamples = 160;

  struct Settings {
    double levelDbm0 = -35.0;
    int voiceMs = 200;
    std::array<double, 3> toneHz{425.0, 1100.0, 2100.0};  // call progress, fax, fax
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  // The level and voice time of the two words of 0x97.
  static Settings FromWords(std::uint16_t sensitivityWord, std::uint16_t thresholdWord);

  AnswerDetector();
  // Starts afresh (armed) when the settings change.
  void Configure(const Settings& settings);
  // Armed again: the next answer is reported.
  void Arm();
  // The energy measured (the root mean square of the voice frame that completed the count) when
  // the answer is heard.
  std::optional<std::uint16_t> Hear(std::span<const std::int16_t> samples);

 private:
  Settings settings_;
  GoertzelBank bank_;
  std::vector<GoertzelBank::Block> blocks_;
  int voicedMs_ = 0;
  bool reported_ = false;
};

}  // namespace tellan::sim
