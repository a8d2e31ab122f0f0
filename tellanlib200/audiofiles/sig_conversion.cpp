/*
 * Converts sound in blocks of up to 65536 samples, one way through a 256-entry level table and the
 * replay filter, the other through the mu-law encoder. The path-based functions open and close the
 * files, while the Convert functions work on open bytes and hand back a code. SIG to WAV writes
 * its header twice, first with zero sizes and at the end with the counted bytes, so its output
 * must allow seeking. WAV to SIG writes its header once, from a count derived from the source
 * length.
 */
#include "tellanlib200/audiofiles/sig_conversion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "tellanlib200/audiofiles/conversion_codes.h"
#include "tellanlib200/audiofiles/conversion_files.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/mulaw_block.h"
#include "tellanlib200/audiofiles/replay_filter.h"
#include "tellanlib200/audiofiles/sig_header.h"

namespace tellan {

namespace {
// Samples per block: large reads and writes, few calls, buffers that stay in the cache.
constexpr size_t kSigBlockSamples = 64 * 1024;
// Wave2Sig leaves out the source's last 64 samples.
constexpr uint64_t kUnconvertedTail = 64;

}  // namespace

int16_t ConvertSigToWave(ByteSource& source, uint64_t sourceLength, ByteSink& out, double gain) {
  BoundedSource in(source, sourceLength);
  std::array<uint8_t, kSigHeaderSize> header;
  // A full read also shows that sourceLength is at least 138, so the subtraction below cannot
  // wrap.
  if (in.Read(header) < header.size()) return conversion::kSourceNotOpened;
  if (!out.Write(MakeWaveHeaderPlaceholder(WaveSamples::kLinear)) || !out.Flush()) {
    return conversion::kDestinationNotCreated;
  }
  // Two bytes of WAV data per SIG byte: a source beyond 2 GiB has no WAV header that fits.
  if (sourceLength - kSigHeaderSize > kMaxWaveDataBytes / 2) {
    errno = EFBIG;
    return conversion::kSigNotWritten;
  }

  // Expansion and gain of every byte, as the filter takes them.
  const double factor = GainFactor(gain);
  std::array<double, 256> level;
  // The limit applies before the filter as well as after it: a product of 40000 enters as 30000.
  for (size_t b = 0; b < level.size(); ++b) level[b] = ApplyGain(MuLawTable[b], factor);

  // One filter serves all blocks, so its state carries over and block boundaries leave no trace in
  // the output.
  ReplayFilter filter;
  filter.Reset();
  std::vector<uint8_t> muLaw(kSigBlockSamples);
  std::vector<uint8_t> bytes(2 * kSigBlockSamples);
  uint32_t dataBytes = 0;
  while (const size_t n = in.Read(muLaw)) {
    const uint8_t* codes = muLaw.data();
    uint8_t* le = bytes.data();
    filter.Run(
        n, [&](size_t i) { return level[codes[i]]; },
        [le](size_t i, int16_t y) {
          // Going through unsigned gives the two's complement bytes: -2 becomes 0xFFFE, stored as
          // FE FF.
          const auto u = static_cast<uint16_t>(y);
          le[2 * i] = static_cast<uint8_t>(u);
          le[2 * i + 1] = static_cast<uint8_t>(u >> 8);
        });
    if (!out.Write(std::span(bytes.data(), 2 * n))) return conversion::kSigNotWritten;
    dataBytes += static_cast<uint32_t>(2 * n);
  }
  // Samples still in the write buffer are samples not yet written.
  if (!out.Flush()) return conversion::kSigNotWritten;
  // The final header is as long as the placeholder, 46 bytes, so it replaces it without touching a
  // sample.
  if (!out.Seek(0) || !out.Write(MakeWaveHeader(WaveSamples::kLinear, dataBytes)) || !out.Flush()) {
    return conversion::kDestinationNotCreated;
  }
  return conversion::kDone;
}

bool Wave2SigAccepts(const WaveHeader& header, size_t got) {
  const FixedWaveFields wave = ReadFixedWaveFields(header);
  return got >= header.size() && wave.fmtSize >= 16 && wave.fmtSize <= 18 &&
         wave.formatTag == kFormatTagLinear && wave.bitsPerSample == 16 && wave.channels == 1 &&
         wave.samplesPerSec == 8000;
}

int16_t ConvertWaveToSig(ByteSource& source, uint64_t sourceLength, ByteSink& out) {
  BoundedSource in(source, sourceLength);
  const uint64_t count = std::min<uint64_t>(
      sourceLength > kWaveHeaderSize ? (sourceLength - kWaveHeaderSize) / 2 : sourceLength,
      UINT32_MAX);
  // The result is kept, not returned at once, so a source that is refused below yields
  // kSigNotAccepted even if this write failed.
  bool written = out.Write(MakeSigHeader(static_cast<uint32_t>(count)));

  WaveHeader header{};
  // The header is passed by reference, so the check sees the bytes that Read stores while the
  // arguments are evaluated.
  if (!Wave2SigAccepts(header, in.Read(header))) return conversion::kSigNotAccepted;

  // A 1046-byte source gives count 500 and 436 converted samples. Below 64 there is no limit here,
  // and the loop ends when the source runs out.
  uint64_t left = count >= kUnconvertedTail ? count - kUnconvertedTail : UINT64_MAX;
  std::vector<uint8_t> bytes(2 * kSigBlockSamples);
  std::vector<uint8_t> muLaw(kSigBlockSamples);
  while (written && left > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kSigBlockSamples));
    // A lone last byte is no sample.
    const size_t n = in.Read(std::span(bytes.data(), 2 * want)) / 2;
    if (n == 0) break;
    MuLawEncodeSamplesLE(bytes.data(), n, muLaw.data());
    written = out.Write(std::span(muLaw.data(), n));
    left -= n;
  }
  return written && out.Flush() ? conversion::kDone : conversion::kSigNotWritten;
}

int16_t Sig2Wave(const std::string& source, const std::string& destination, double gain) {
  ConversionFiles files;
  if (const int16_t code = OpenConversionFiles(source, destination, files)) return code;
  const int16_t code = ConvertSigToWave(files.source, files.sourceLength, files.destination, gain);
  if (code != conversion::kDone) return code;
  // Close can still fail after a successful conversion, so its result decides the code.
  return files.destination.Close() ? conversion::kDone : conversion::kDestinationNotCreated;
}

int16_t Wave2Sig(const std::string& source, const std::string& destination) {
  ConversionFiles files;
  if (const int16_t code = OpenConversionFiles(source, destination, files)) return code;
  const int16_t code = ConvertWaveToSig(files.source, files.sourceLength, files.destination);
  if (code == conversion::kSigNotAccepted) {
    files.source.Close();
    files.destination.Close();
    std::remove(destination.c_str());
    return conversion::kSigNotAccepted;
  }
  if (code != conversion::kDone || !files.destination.Close()) return conversion::kSigNotWritten;
  return conversion::kDone;
}

}  // namespace tellan
