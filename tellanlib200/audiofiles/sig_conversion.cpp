#include "tellanlib200/audiofiles/sig_conversion.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tellanlib200/audiofiles/conversion_files.h"
#include "tellanlib200/audiofiles/little_endian.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/replay_filter.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/audiofiles/wave_header.h"

namespace tellan {

namespace {
constexpr size_t kSigBlockBytes = 8192;
// Wave2Sig leaves out the source's last 64 samples.
constexpr uint64_t kUnconvertedTail = 64;
}  // namespace

int16_t Sig2Wave(const std::string& source, const std::string& destination, double gain) {
  const double factor = GainFactor(gain);
  ConversionFiles files;
  if (const int16_t code = OpenConversionFiles(source, destination, files)) return code;
  File& in = files.source;
  File& out = files.destination;

  std::array<uint8_t, kSigHeaderSize> header;
  if (in.Read(header) < header.size()) return 1;
  if (!out.Write(MakeWaveHeaderPlaceholder(WaveSamples::kLinear)) || !out.Flush()) return 2;

  ReplayFilter filter;
  filter.Reset();
  std::array<uint8_t, kSigBlockBytes> muLaw;
  std::array<int16_t, kSigBlockBytes> linear;
  std::array<uint8_t, 2 * kSigBlockBytes> bytes;
  uint32_t dataBytes = 0;
  while (const size_t n = in.Read(muLaw)) {
    for (size_t i = 0; i < n; ++i) {
      linear[i] = filter(ApplyGain(MuLawTable[muLaw[i]], factor));
    }
    StoreSamplesLE(std::span(linear.data(), n), bytes.data());
    if (!out.Write(std::span(bytes.data(), 2 * n))) return 3;
    dataBytes += static_cast<uint32_t>(2 * n);
  }
  // Samples still in the write buffer are samples not yet written.
  if (!out.Flush()) return 3;
  if (!out.Rewind() || !out.Write(MakeWaveHeader(WaveSamples::kLinear, dataBytes)) ||
      !out.Close()) {
    return 2;
  }
  return 0;
}

int16_t Wave2Sig(const std::string& source, const std::string& destination) {
  ConversionFiles files;
  if (const int16_t code = OpenConversionFiles(source, destination, files)) return code;
  File& in = files.source;
  File& out = files.destination;

  const uint64_t length = in.Size().value_or(0);
  const uint64_t count = length > kWaveHeaderSize ? (length - kWaveHeaderSize) / 2 : length;
  bool written = out.Write(MakeSigHeader(static_cast<uint32_t>(count)));

  WaveHeader header{};
  const size_t got = in.Read(header);
  const FixedWaveFields wave = ReadFixedWaveFields(header);
  if (got < header.size() || wave.fmtSize < 16 || wave.fmtSize > 18 || wave.channels != 1 ||
      wave.samplesPerSec != 8000) {
    const bool removable = out.IsRegularFile();
    in.Close();
    out.Close();
    if (removable) std::remove(destination.c_str());
    return 4;
  }

  uint64_t left = count >= kUnconvertedTail ? count - kUnconvertedTail : UINT64_MAX;
  std::array<uint8_t, 2 * kSigBlockBytes> bytes;
  std::array<int16_t, kSigBlockBytes> linear;
  std::array<uint8_t, kSigBlockBytes> muLaw;
  while (written && left > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kSigBlockBytes));
    // A lone last byte is no sample.
    const size_t n = in.Read(std::span(bytes.data(), 2 * want)) / 2;
    if (n == 0) break;
    LoadSamplesLE(bytes.data(), std::span(linear.data(), n));
    for (size_t i = 0; i < n; ++i) muLaw[i] = MuLawEncode(linear[i]);
    written = out.Write(std::span(muLaw.data(), n));
    left -= n;
  }
  if (!written || !out.Close()) return 3;
  return 0;
}

}  // namespace tellan
