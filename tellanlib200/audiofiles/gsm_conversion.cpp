/*
 * Converts between WAV and GSM in blocks of 256 frames. The functions that take paths open both
 * files, hand them to the stream converters with a callback that reports refused writes, then
 * close the destination so that a failure there is reported too. WAV to GSM writes its final
 * header first, from the sizes the source states. GSM to WAV starts with a placeholder and
 * replaces it once the decoded byte count is known, so its sink must be able to seek.
 */
#include "tellanlib200/audiofiles/gsm_conversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "tellanlib200/audiofiles/conversion_codes.h"
#include "tellanlib200/audiofiles/conversion_files.h"
#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/little_endian.h"
#include "tellanlib200/audiofiles/wave_header.h"

namespace tellan {

namespace {

// Runs the caller's report of a refused write, keeping errno for it.
int16_t WriteFailed(const std::function<void()>& report, int16_t code) {
  // The converters default to an empty report, and calling an empty std::function would throw.
  if (report) report();
  return code;
}

// Frames per block: large reads and writes, few calls.
constexpr size_t kFramesPerBlock = 256;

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
  if (!ReadWaveHeader(in, info) || !WaveToGsmAccepts(info)) {
    return conversion::kGsmRefusedOrNotWritten;
  }
  const bool headerWritten =
      out.Write(MakeGsmHeader(kGsmFmtSizeConverted, info.riffSize, info.dataSize));
  std::optional<GsmCodec> codec = GsmCodec::Create();
  if (!codec) return conversion::kCodecNotCreated;
  // Looked at only after the codec exists: when both fail, the caller gets kCodecNotCreated and no
  // write report.
  if (!headerWritten) return WriteFailed(writeFailed, conversion::kGsmRefusedOrNotWritten);

  std::vector<uint8_t> bytes(kFramesPerBlock * 2 * kGsmFrameSamples);
  std::vector<uint8_t> frames(kFramesPerBlock * kGsmFrameBytes);
  GsmBlock block;
  GsmFrame frame;
  for (;;) {
    const size_t samples = in.Read(bytes) / 2;  // a lone last byte is no sample
    size_t count = 0;
    for (size_t first = 0; first < samples; first += kGsmFrameSamples) {
      // With 200 samples left, the first frame takes 160 and the second 40 followed by 120 zeros,
      // which makes 66 bytes of output.
      const size_t n = std::min(samples - first, kGsmFrameSamples);
      block.fill(0);
      LoadSamplesLE(bytes.data() + 2 * first, std::span(block.data(), n));
      codec->Encode(block, frame);
      std::copy(frame.begin(), frame.end(), frames.begin() + count++ * kGsmFrameBytes);
    }
    if (!out.Write(std::span(frames.data(), count * kGsmFrameBytes))) {
      return WriteFailed(writeFailed, conversion::kGsmRefusedOrNotWritten);
    }
    // Fewer than 40960 samples means the source has ended. A source that ends exactly on a block
    // boundary takes one more pass, which reads and writes nothing.
    if (samples < kFramesPerBlock * kGsmFrameSamples) break;
  }
  if (!out.Flush()) return WriteFailed(writeFailed, conversion::kGsmRefusedOrNotWritten);
  return conversion::kDone;
}

int16_t ConvertGsmToWave(ByteSource& source, uint64_t sourceLength, ByteSink& out,
                         const std::function<void()>& writeFailed) {
  BoundedSource in(source, sourceLength);
  std::array<uint8_t, kGsmHeaderSize> header;
  in.Read(header);  // skipped unread: a source shorter than the header gives no samples
  out.Write(MakeWaveFactHeaderPlaceholder());

  std::optional<GsmCodec> codec = GsmCodec::Create();
  if (!codec) return conversion::kCodecNotCreated;

  // 320 bytes of WAV data per frame: about 440 MB of frames already fill what a WAV header can
  // count.
  const uint64_t frames =
      sourceLength > kGsmHeaderSize ? (sourceLength - kGsmHeaderSize) / kGsmFrameBytes : 0;
  // Checked before any frame is decoded, so the 32-bit dataBytes cannot outgrow what the header
  // can state. A sourceLength of 1000 gives (1000 - 302) / 33 = 21 frames, or 6720 bytes of
  // samples, with 5 bytes left over.
  if (frames > kMaxWaveFactDataBytes / (2 * kGsmFrameSamples)) {
    // No system call has failed here, so errno is set by hand to give the report a reason.
    errno = EFBIG;
    return WriteFailed(writeFailed, conversion::kGsmWaveNotWritten);
  }

  std::vector<uint8_t> frameBytes(kFramesPerBlock * kGsmFrameBytes);
  std::vector<uint8_t> bytes(kFramesPerBlock * 2 * kGsmFrameSamples);
  GsmFrame frame;
  GsmBlock block;
  uint32_t dataBytes = 0;
  for (;;) {
    const size_t got = in.Read(frameBytes);
    // A trailing partial frame is left out: decoding it would mix in the previous frame's bytes.
    const size_t count = got / kGsmFrameBytes;
    size_t decoded = 0;
    while (decoded < count) {
      std::copy_n(frameBytes.begin() + decoded * kGsmFrameBytes, kGsmFrameBytes, frame.begin());
      // Stopping here leaves decoded below count, which is how the code after the write knows that
      // a frame failed. If the third frame of a block fails, two frames (640 bytes) are still
      // written.
      if (!codec->Decode(frame, block)) break;
      StoreSamplesLE(block, bytes.data() + decoded * 2 * kGsmFrameSamples);
      ++decoded;
    }
    // The frames before one that does not decode are kept, as if written one by one.
    if (!out.Write(std::span(bytes.data(), decoded * 2 * kGsmFrameSamples))) {
      return WriteFailed(writeFailed, conversion::kGsmWaveNotWritten);
    }
    dataBytes += static_cast<uint32_t>(decoded * 2 * kGsmFrameSamples);
    if (decoded < count) return conversion::kGsmFrameNotDecoded;
    if (got < frameBytes.size()) break;
  }
  codec.reset();
  if (!out.Flush()) return WriteFailed(writeFailed, conversion::kGsmWaveNotWritten);
  // Comes after the samples are flushed, so the header never states sizes for samples that were
  // refused. It must be exactly as long as the placeholder, or it would overwrite samples or leave
  // a gap.
  if (!out.Seek(0) || !out.Write(MakeWaveFactHeader(dataBytes)) || !out.Flush()) {
    return WriteFailed(writeFailed, conversion::kGsmWaveNotWritten);
  }
  return conversion::kDone;
}

int16_t WaveToGsm(const std::string& source, const std::string& destination) {
  ConversionFiles files;
  // kDone is 0, so a nonzero code is a failure to open and is returned without a write report.
  if (const int16_t code = OpenConversionFiles(source, destination, files)) return code;
  const auto writeFailed = [&] {
    // Must come first: the output calls after it may change errno, and the system's reason would
    // be lost.
    std::perror(destination.c_str());
    std::printf("Error writing to %s\n", destination.c_str());
    std::fflush(stdout);
  };
  const int16_t code =
      ConvertWaveToGsm(files.source, files.sourceLength, files.destination, writeFailed);
  if (code != conversion::kDone) return code;
  // Closed explicitly because the destructor would close the file too, but drop the result.
  if (!files.destination.Close())
    return WriteFailed(writeFailed, conversion::kGsmRefusedOrNotWritten);
  return conversion::kDone;
}

int16_t GsmToWave(const std::string& source, const std::string& destination) {
  ConversionFiles files;
  if (const int16_t code = OpenConversionFiles(source, destination, files)) return code;
  const auto writeFailed = [&] { std::perror(destination.c_str()); };
  const int16_t code =
      ConvertGsmToWave(files.source, files.sourceLength, files.destination, writeFailed);
  if (code != conversion::kDone) return code;
  if (!files.destination.Close()) return WriteFailed(writeFailed, conversion::kGsmWaveNotWritten);
  return conversion::kDone;
}

}  // namespace tellan
