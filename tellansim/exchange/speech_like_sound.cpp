/*
 * Synthesises babble with the rhythm of speech from a seeded random sequence. Fill draws samples
 * from a queue and, when it runs dry, has MakeSyllable and MakeGap append more, with a longer gap
 * before each group of syllables. Since each random draw advances the same state, the order of the
 * calls shapes the sound.
 */
#include "tellansim/exchange/speech_like_sound.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {

namespace {

// A two-pole resonator at `hz` with bandwidth `bandwidth`.
struct Resonator {
  Resonator(double hz, double bandwidth) {
    const double r = std::exp(-std::numbers::pi * bandwidth / kSamplesPerSecond);
    a1 = 2.0 * r * std::cos(2.0 * std::numbers::pi * hz / kSamplesPerSecond);
    a2 = -r * r;
    // A narrow resonator rings more strongly, so its input is scaled down: a bandwidth of 90 Hz
    // gives r of about 0.965 and a gain of about 0.035.
    gain = 1.0 - r;
  }
  double Run(double x) {
    const double y = gain * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
  double a1, a2, gain;
  double y1 = 0.0, y2 = 0.0;
};

}  // namespace

SpeechLikeSound::SpeechLikeSound(std::uint64_t seed, double levelDbm0)
    : random_(seed), levelDbm0_(levelDbm0) {}

// splitmix64: small, seedable, the same on every platform.
double SpeechLikeSound::Uniform() {
  std::uint64_t z = (random_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // Keeps the top 53 bits, as many as a double holds exactly, so the result is at least 0 and
  // always below 1.
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

void SpeechLikeSound::MakeGap(double ms) {
  ready_.insert(ready_.end(), static_cast<std::size_t>(ms * 8.0), 0);
}

void SpeechLikeSound::MakeSyllable() {
  const auto n = static_cast<std::size_t>(Between(120.0, 320.0) * 8.0);
  std::vector<double> sound(n);
  if (Uniform() < 0.2) {
    // A fricative: noise through a high, wide resonator.
    Resonator hiss(Between(2500.0, 3500.0), 900.0);
    for (double& s : sound) s = hiss.Run(Uniform() * 2.0 - 1.0);
  } else {
    std::array<Resonator, 3> formants = {Resonator(Between(300.0, 800.0), 90.0),
                                         Resonator(Between(900.0, 2300.0), 120.0),
                                         Resonator(Between(2400.0, 3200.0), 180.0)};
    const std::array<double, 3> weights = {1.0, 0.6, 0.3};
    double pitch = Between(90.0, 220.0);
    // Spreads a change of up to 30 percent of the starting pitch over the whole syllable, whatever
    // its length.
    const double glide = Between(-0.3, 0.3) * pitch / static_cast<double>(n);  // Hz per sample
    // Starting at a full cycle makes the first sample give a pulse.
    double phase = 1.0;
    double tilt = 0.0;
    for (double& s : sound) {
      phase += pitch / kSamplesPerSecond;
      double pulse = 0.0;
      if (phase >= 1.0) {
        phase -= 1.0;
        pulse = 1.0;
      }
      pitch = std::clamp(pitch + glide, 80.0, 240.0);
      tilt += 0.3 * (pulse + 0.02 * (Uniform() - 0.5) - tilt);  // the glottis's low-pass
      for (std::size_t f = 0; f < formants.size(); ++f) s += weights[f] * formants[f].Run(tilt);
    }
  }
  // To the level asked for, with a smooth rise and fall.
  double energy = 0.0;
  for (const double s : sound) energy += s * s;
  const double rms = std::sqrt(energy / static_cast<double>(n));
  // The level is measured before the fades are applied, so they lower the final level a little. A
  // syllable of pure zeros stays silent instead of dividing by zero.
  const double scale = rms > 0.0 ? std::sqrt(SinePower(levelDbm0_)) / rms : 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // Rises from 0 to 1 over the first 240 samples (30 ms) and falls likewise at the end. The
    // shortest syllable, 960 samples, leaves room for both.
    const double edge = std::min<double>({1.0, i / 240.0, (n - i) / 240.0});
    const double window = 0.5 - 0.5 * std::cos(std::numbers::pi * edge);
    ready_.push_back(Saturate(static_cast<std::int32_t>(std::lround(sound[i] * scale * window))));
  }
}

void SpeechLikeSound::Fill(std::span<std::int16_t> out) {
  for (std::int16_t& s : out) {
    // What a syllable leaves over stays queued for the next call, so the sound does not depend on
    // how the caller divides its requests.
    while (ready_.empty()) {
      if (syllablesLeft_ == 0) {
        syllablesLeft_ = static_cast<int>(Between(3.0, 9.0));
        MakeGap(Between(300.0, 700.0));
      }
      MakeSyllable();
      --syllablesLeft_;
      MakeGap(Between(30.0, 120.0));
    }
    s = ready_.front();
    ready_.pop_front();
  }
}

std::vector<std::int16_t> SpeechLikeSound::Make(std::size_t samples, std::uint64_t seed,
                                                double levelDbm0) {
  std::vector<std::int16_t> out(samples);
  SpeechLikeSound sound(seed, levelDbm0);
  sound.Fill(out);
  return out;
}

}  // namespace tellan::sim
