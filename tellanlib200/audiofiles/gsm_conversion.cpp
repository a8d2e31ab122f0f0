#include "tellanlib200/audiofiles/gsm_conversion.h"

#include <cerrno>
#include <cstdio>

#include "tellanlib200/audiofiles/conversion_files.h"
#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/little_endian.h"
#include "tellanlib200/audiofiles/wave_header.h"

namespace tellan {

namespace {

// Runs the caller's report of a refused write, keeping errno for it.
int16_t WriteFailed(const std::function<void()>& report, int16_t code) {
  if (report) report();
  return code;
}

}  // namespace

bool WaveToGsmAccepts(const WaveInfo& info) {
  const bool sixteenBits = info.fmtSize == 14 ? info.blockAlign == 2 : info.bitsPerSample == 16;
  return info.formatTag == kFormatTagLinear && sixteenBits && info.channels == 1 &&
         info.samplesPerSec == 8000;
}

int16_t ConvertWaveToGsm(ByteSource& source, uint64_t sourceLength, ByteSink& out,
                         const std::function<void()>& writeFailed) {
  BoundedSource in(source, sourceLength);
  WaveInfo info;
  if (!ReadWaveHeader(in, info) || !WaveToGsmAccepts(info)) return 3;
  const bool headerWritten =
      out.Write(MakeGsmHeader(kGsmFmtSizeConverted, info.riffSize, info.dataSize));
  std::optional<GsmCodec> codec = GsmCodec::Create();
  if (!codec) return -1;
  if (!headerWritten) return WriteFailed(writeFailed, 3);

  std::array<uint8_t, 2 * kGsmFrameSamples> bytes;
  GsmBlock block;
  GsmFrame frame;
  for (;;) {
    const size_t n = in.Read(bytes) / 2;  // a lone last byte is no sample
    if (n == 0) break;
    block.fill(0);
    LoadSamplesLE(bytes.data(), std::span(block.data(), n));
    codec->Encode(block, frame);
    if (!out.Write(frame)) return WriteFailed(writeFailed, 3);
  }
  if (!out.Flush()) return WriteFailed(writeFailed, 3);
  return 0;
}

int16_t ConvertGsmToWave(ByteSource& source, uint64_t sourceLength, ByteSink& out,
                         const std::function<void()>& writeFailed) {
  BoundedSource in(source, sourceLength);
  std::array<uint8_t, kGsmHeaderSize> header;
  in.Read(header);  // skipped unread: a source shorter than the header gives no samples
  out.Write(MakeWaveFactHeaderPlaceholder());

  std::optional<GsmCodec> codec = GsmCodec::Create();
  if (!codec) return -1;

  // 320 bytes of WAV data per frame: about 440 MB of frames already fill what a WAV header can
  // count.
  const uint64_t frames =
      sourceLength > kGsmHeaderSize ? (sourceLength - kGsmHeaderSize) / kGsmFrameBytes : 0;
  if (frames > kMaxWaveFactDataBytes / (2 * kGsmFrameSamples)) {
    errno = EFBIG;
    return WriteFailed(writeFailed, 4);
  }

  GsmFrame frame;
  GsmBlock block;
  std::array<uint8_t, 2 * kGsmFrameSamples> bytes;
  uint32_t dataBytes = 0;
  // A trailing partial frame is left out: decoding it would mix in the previous frame's bytes.
  while (in.Read(frame) == frame.size()) {
    if (!codec->Decode(frame, block)) return 3;
    StoreSamplesLE(block, bytes.data());
    if (!out.Write(bytes)) return WriteFailed(writeFailed, 4);
    dataBytes += static_cast<uint32_t>(bytes.size());
  }
  codec.reset();
  if (!out.Flush()) return WriteFailed(writeFailed, 4);
  if (!out.Seek(0) || !out.Write(MakeWaveFactHeader(dataBytes)) || !out.Flush()) {
    return WriteFailed(writeFailed, 4);
  }
  return 0;
}

int16_t WaveToGsm(const std::string& source, const std::string& destination) {
  ConversionFiles files;
  if (const int16_t code = OpenConversionFiles(source, destination, files)) return code;
  const auto writeFailed = [&] {
    std::perror(destination.c_str());
    std::printf("Error writing to %s\n", destination.c_str());
    std::fflush(stdout);
  };
  const int16_t code =
      ConvertWaveToGsm(files.source, files.sourceLength, files.destination, writeFailed);
  if (code != 0) return code;
  if (!files.destination.Close()) return WriteFailed(writeFailed, 3);
  return 0;
}

int16_t GsmToWave(const std::string& source, const std::string& destination) {
  ConversionFiles files;
  if (const int16_t code = OpenConversionFiles(source, destination, files)) return code;
  const auto writeFailed = [&] { std::perror(destination.c_str()); };
  const int16_t code =
      ConvertGsmToWave(files.source, files.sourceLength, files.destination, writeFailed);
  if (code != 0) return code;
  if (!files.destination.Close()) return WriteFailed(writeFailed, 4);
  return 0;
}

}  // namespace tellan
