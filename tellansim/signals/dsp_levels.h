#pragma once
// Sound levels of the simulated card side and exchange in dBm0, the telephone network's level
// unit: a sine wave at full scale of 16-bit linear sound (peak 32767) is +3.14 dBm0, the value
// SpanDSP and G.711 use. A power here is the mean square of the samples.
#include <cmath>
#include <cstdint>
#include <span>

namespace tellan::sim {

inline constexpr double kFullScaleSineDbm0 = 3.14;
inline constexpr double kSamplesPerSecond = 8000.0;

// Peak amplitude of a sine wave at `dbm0`.
inline double SineAmplitude(double dbm0) {
  return 32767.0 * std::pow(10.0, (dbm0 - kFullScaleSineDbm0) / 20.0);
}

// Mean square of a sine wave at `dbm0`.
inline double SinePower(double dbm0) {
  const double a = SineAmplitude(dbm0);
  return a * a / 2.0;
}

// Level in dBm0 of sound with mean square `power`; -100 for silence.
inline double LevelOfPower(double power) {
  if (power <= 0.0) return -100.0;
  return kFullScaleSineDbm0 + 10.0 * std::log10(2.0 * power / (32767.0 * 32767.0));
}

inline double SumOfSquares(std::span<const std::int16_t> samples) {
  double sum = 0.0;
  for (const std::int16_t s : samples) sum += static_cast<double>(s) * s;
  return sum;
}

inline std::int16_t Saturate(std::int32_t value) {
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return static_cast<std::int16_t>(value);
}

// Adds `add` into `into` sample by sample, saturating.
inline void MixInto(std::span<std::int16_t> into, std::span<const std::int16_t> add) {
  const std::size_t n = into.size() < add.size() ? into.size() : add.size();
  for (std::size_t i = 0; i < n; ++i) into[i] = Saturate(std::int32_t{into[i]} + add[i]);
}

}  // namespace tellan::sim
