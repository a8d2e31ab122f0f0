/*
 * Builds the WAV headers by writing little-endian fields at fixed offsets into zeroed arrays, and
 * reads a 46-byte header back at the same offsets. Both final headers share their first 38 bytes,
 * then fill in the RIFF size and add their own chunks. The placeholders are final headers for no
 * data with the RIFF size cleared.
 */
#include "tellanlib200/audiofiles/wave_header.h"

#include "tellanlib200/audiofiles/little_endian.h"

namespace tellan {

namespace {

constexpr uint32_t kSampleRate = 8000;

// RIFF, form type, and an 18-byte fmt chunk for one channel at 8000 samples per second: the
// first 38 bytes shared by every header the library writes.
void PutRiffAndFormat(std::span<uint8_t> out, WaveSamples kind) {
  const bool linear = kind == WaveSamples::kLinear;
  PutTag(out, 0, "RIFF");
  PutTag(out, 8, "WAVE");
  PutTag(out, 12, "fmt ");
  PutLE32(out, 16, 18);
  PutLE16(out, 20, linear ? kFormatTagLinear : kFormatTagMuLaw);
  PutLE16(out, 22, 1);
  PutLE32(out, 24, kSampleRate);
  PutLE32(out, 28, linear ? 2 * kSampleRate : kSampleRate);
  PutLE16(out, 32, linear ? 2 : 1);
  PutLE16(out, 34, linear ? 16 : 8);
  PutLE16(out, 36, 0);
}

}  // namespace

WaveHeader MakeWaveHeader(WaveSamples kind, uint32_t dataBytes) {
  WaveHeader h{};
  PutRiffAndFormat(h, kind);
  // The RIFF size leaves out the first 8 bytes of the file, hence 46 - 8 = 38: 1000 data bytes
  // give 1038. Above kMaxWaveDataBytes the sum wraps, so callers must stay within it.
  PutLE32(h, 4, dataBytes + 38);
  PutTag(h, 38, "data");
  PutLE32(h, 42, dataBytes);
  return h;
}

WaveFactHeader MakeWaveFactHeader(uint32_t dataBytes) {
  WaveFactHeader h{};
  PutRiffAndFormat(h, WaveSamples::kLinear);
  PutLE32(h, 4, dataBytes + 50);
  PutTag(h, 38, "fact");
  PutLE32(h, 42, 4);
  // Two bytes make a sample, so 1000 data bytes count as 500.
  PutLE32(h, 46, dataBytes / 2);
  PutTag(h, 50, "data");
  PutLE32(h, 54, dataBytes);
  return h;
}

WaveHeader MakeWaveHeaderPlaceholder(WaveSamples kind) {
  WaveHeader h = MakeWaveHeader(kind, 0);
  // With no data this field would hold 38, the size of a finished empty file.
  PutLE32(h, 4, 0);
  return h;
}

WaveFactHeader MakeWaveFactHeaderPlaceholder() {
  WaveFactHeader h = MakeWaveFactHeader(0);
  PutLE32(h, 4, 0);
  return h;
}

FixedWaveFields ReadFixedWaveFields(const WaveHeader& h) {
  FixedWaveFields f;
  f.riffSize = ReadLE32(&h[4]);
  f.fmtSize = ReadLE32(&h[16]);
  f.formatTag = ReadLE16(&h[20]);
  f.channels = ReadLE16(&h[22]);
  f.samplesPerSec = ReadLE32(&h[24]);
  f.bytesPerSec = ReadLE32(&h[28]);
  f.blockAlign = ReadLE16(&h[32]);
  f.bitsPerSample = ReadLE16(&h[34]);
  f.dataBytes = ReadLE32(&h[42]);
  return f;
}

}  // namespace tellan
