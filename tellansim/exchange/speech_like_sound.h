#pragma once
// Speech-like sound for the far ends of the exchange and for tests: syllables of 120 to 320 ms
// with short gaps between them and longer pauses between phrases; a syllable is voiced (a
// glottal pulse train at a wandering pitch of 90 to 220 Hz through three formant resonators
// whose frequencies change from syllable to syllable) or, now and then, a fricative (noise
// through a high resonator). Each syllable is brought to the level asked for. Everything comes
// from a seeded generator, so a seed gives the same sound every time.
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace tellan::sim {

class SpeechLikeSound {
 public:
  explicit SpeechLikeSound(std::uint64_t seed = 1, double levelDbm0 = -20.0);

  void Fill(std::span<std::int16_t> out);

  // `samples` of it from a fresh generator.
  static std::vector<std::int16_t> Make(std::size_t samples, std::uint64_t seed = 1,
                                        double levelDbm0 = -20.0);

 private:
  double Uniform();  // 0..1
  double Between(double low, double high) { return low + (high - low) * Uniform(); }
  void MakeSyllable();
  void MakeGap(double ms);

  std::uint64_t random_;
  double levelDbm0_;
  int syllablesLeft_ = 0;  // in the phrase
  std::deque<std::int16_t> ready_;
};

}  // namespace tellan::sim
