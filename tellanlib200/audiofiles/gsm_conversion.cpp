#include "tellanlib200/audiofiles/gsm_conversion.h"

#include <cstdio>

#include "tellanlib200/audiofiles/conversion_files.h"
#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/little_endian.h"
#include "tellanlib200/audiofiles/wave_header.h"
#include "tellanlib200/audiofiles/wave_reader.h"

namespace tellan {

int16_t WaveToGsm(const std::string& source, const std::string& destination) {
  ConversionFiles files;
  if (const int16_t code = OpenConversionFiles(source, destination, files)) return code;
  File& in = files.source;
  File& out = files.destination;

  WaveInfo info;
  if (!ReadWaveHeader(in, info) || info.formatTag != kFormatTagLinear) return 3;
  // Header write errors surface with the first frames, since both go through the same buffer.
  out.Write(MakeGsmHeader(kGsmFmtSizeConverted, info.riffSize, info.dataSize));

  std::optional<GsmCodec> codec = GsmCodec::Create();
  if (!codec) return -1;

  const auto writeFailed = [&] {
    std::perror(destination.c_str());
    std::printf("Error writing to %s\n", destination.c_str());
    std::fflush(stdout);
    return int16_t{3};
  };
  std::array<uint8_t, 2 * kGsmFrameSamples> bytes;
  GsmBlock block;
  GsmFrame frame;
  for (;;) {
    const size_t n = in.Read(bytes) / 2;  // a lone last byte is no sample
    if (n == 0) break;
    block.fill(0);
    LoadSamplesLE(bytes.data(), std::span(block.data(), n));
    codec->Encode(block, frame);
    if (!out.Write(frame)) return writeFailed();
  }
  if (!out.Close()) return writeFailed();
  return 0;
}

int16_t GsmToWave(const std::string& source, const std::string& destination) {
  ConversionFiles files;
  if (const int16_t code = OpenConversionFiles(source, destination, files)) return code;
  File& in = files.source;
  File& out = files.destination;

  std::array<uint8_t, kGsmHeaderSize> header;
  in.Read(header);  // skipped unread: a source shorter than the header gives no samples
  out.Write(MakeWaveFactHeaderPlaceholder());

  std::optional<GsmCodec> codec = GsmCodec::Create();
  if (!codec) return -1;

  const auto writeFailed = [&] {
    std::perror(destination.c_str());
    return int16_t{4};
  };
  GsmFrame frame;
  GsmBlock block;
  std::array<uint8_t, 2 * kGsmFrameSamples> bytes;
  uint32_t dataBytes = 0;
  // A trailing partial frame is left out: decoding it would mix in the previous frame's bytes.
  while (in.Read(frame) == frame.size()) {
    if (!codec->Decode(frame, block)) return 3;
    StoreSamplesLE(block, bytes.data());
    if (!out.Write(bytes)) return writeFailed();
    dataBytes += static_cast<uint32_t>(bytes.size());
  }
  codec.reset();
  if (!out.Flush()) return writeFailed();
  if (!out.Rewind() || !out.Write(MakeWaveFactHeader(dataBytes)) || !out.Close()) {
    return writeFailed();
  }
  return 0;
}

}  // namespace tellan
