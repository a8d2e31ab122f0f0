/*
 * Builds the header image for a recording's format and writes it over the start of the file.
 */
#include "tellanlib200/audiofiles/recording_header.h"

#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/wave_header.h"

namespace tellan {

std::vector<uint8_t> RecordingHeaderImage(uint32_t n, int16_t format) {
  switch (format) {
    case kFormatWave: {
      const WaveHeader h = MakeWaveHeader(WaveSamples::kMuLaw, n);
      return {h.begin(), h.end()};
    }
    case kFormatWavePcm: {
      const WaveHeader h = MakeWaveHeader(WaveSamples::kLinear, n);
      return {h.begin(), h.end()};
    }
    case kFormatGsm610: {
      // Halving drops the remainder: n = 661 gives a data size of 330 and a RIFF size of 368.
      const GsmHeader h = MakeGsmHeader(kGsmFmtSizeRecorded, n / 2 + 38, n / 2);
      return {h.begin(), h.end()};
    }
    default:  // kFormatSig keeps its starting header; other values are no format
      break;
  }
  return {};
}

bool WriteRecordingHeader(File& file, uint32_t n, int16_t format) {
  const std::vector<uint8_t> image = RecordingHeaderImage(n, format);
  // An empty image leaves the file untouched, which is success only for kFormatSig.
  if (image.empty()) return format == kFormatSig;
  // Leaves the position just behind the header, not at the file's end.
  return file.Rewind() && file.Write(image) && file.Flush();
}

}  // namespace tellan
