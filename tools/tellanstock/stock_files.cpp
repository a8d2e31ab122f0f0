/*
 * Turns 16-bit speech samples into a phrase's WAV and SIG files. Both writers build the sound
 * bytes in memory first, because the header needs their final size, and share one helper for
 * writing to disk. They return false and fill `error` on failure.
 */
#include "tools/tellanstock/stock_files.h"

#include <vector>

#include "tellanlib200/audiofiles/file.h"
#include "tellanlib200/audiofiles/little_endian.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "tellanlib200/audiofiles/wave_header.h"

namespace tellan::stock {

namespace {

// Mu-law codes zero as 0xFF; a 0x00 byte would be a full-scale negative sample.
constexpr std::uint8_t kMuLawSilence = 0xFF;

bool WriteWhole(const std::string& path, std::span<const std::uint8_t> header,
                std::span<const std::uint8_t> data, std::string* error) {
  File file = File::CreateOrTruncate(path);
  if (!file.IsOpen() || !file.Write(header) || !file.Write(data) || !file.Close()) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

bool WriteStockWav(const std::string& path, std::span<const std::int16_t> speech,
                   std::string* error) {
  // With the 46-byte header this is 92 - 46 = 46 silent bytes, one per sample.
  std::vector<std::uint8_t> data(kWavSoundStart - kWaveHeaderSize, kMuLawSilence);
  for (std::int16_t sample : speech) data.push_back(MuLawEncode(sample));
  const WaveHeader header =
      MakeWaveHeader(WaveSamples::kMuLaw, static_cast<std::uint32_t>(data.size()));
  return WriteWhole(path, header, data, error);
}

bool WriteStockSig(const std::string& path, const std::string& scratch,
                   std::span<const std::int16_t> speech, std::string* error) {
  // The speech, then the silence Wave2Sig drops.
  std::vector<std::uint8_t> data(2 * (speech.size() + kSigDroppedSamples), 0);
  // Fills only the front: 8000 samples give 16128 bytes, the last 128 staying zero.
  StoreSamplesLE(speech, data.data());
  const WaveHeader header =
      MakeWaveHeader(WaveSamples::kLinear, static_cast<std::uint32_t>(data.size()));
  if (!WriteWhole(scratch, header, data, error)) return false;
  // WriteWhole has already closed `scratch`, so Wave2Sig reads a complete file.
  const std::int16_t result = Wave2Sig(scratch, path);
  if (result != 0) {
    *error = "Wave2Sig " + scratch + " " + path + " gave " + std::to_string(result);
    return false;
  }
  return true;
}

}  // namespace tellan::stock
