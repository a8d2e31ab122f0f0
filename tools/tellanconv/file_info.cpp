/*
 * Recognises an audio file as SIG, GSM or WAV and prints its header fields, size and playing time
 * as text lines. DescribeAudioFile opens the path and hands the bytes and their length to
 * DescribeAudio, which reads the start of the file and tries the signatures in a fixed order. The
 * first match picks the describer. Those for SIG and GSM work from the bytes already read, while
 * the one for WAV reads the header again through a counting source to learn where it ends. Playing
 * times follow the real file length, so a cut-off file is not credited with sound it lacks.
 */
#include "tools/tellanconv/file_info.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <string_view>

#include "tellanlib200/audiofiles/file.h"
#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/little_endian.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/audiofiles/wave_reader.h"

namespace tellan::conv {

namespace {

// Text beyond the bytes actually read does not match: with got = 200, a test at offset 256 fails
// before memcmp runs.
bool HasAt(const std::array<uint8_t, kGsmHeaderSize>& head, size_t got, size_t offset,
           std::string_view text) {
  return got >= offset + text.size() &&
         std::memcmp(head.data() + offset, text.data(), text.size()) == 0;
}

bool HasSigName(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // Where char is signed, a byte above 0x7F would reach tolower as a negative int, which is
  // undefined; hence the inner cast.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".sig";
}

// A space-padded text field of a header without its padding, fit to print: a control byte
// (a line break that would forge another line, an escape sequence for the terminal) shows as
// \xHH.
std::string Trimmed(const uint8_t* field, size_t size) {
  std::string text(reinterpret_cast<const char*>(field), size);
  // For a field of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text goes. Only spaces count as padding: a trailing zero byte stays and shows as \x00.
  text.erase(text.find_last_not_of(' ') + 1);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

// Samples at 8000 per second, as seconds with milliseconds.
void Seconds(std::ostream& out, uint64_t samples) {
  // Eight samples make a millisecond and the remainder is dropped: 8043 samples give 1005 ms,
  // printed as 1.005. The fill is set back to a space because it stays set on the stream, unlike
  // the width.
  const uint64_t ms = samples / 8;
  out << "duration: " << ms / 1000 << "." << std::setw(3) << std::setfill('0') << ms % 1000
      << std::setfill(' ') << " s\n";
}

// A source that counts where it is, so that the length of a header read through it is known.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(ByteSource& inner) : inner_(inner) {}
  size_t Read(std::span<uint8_t> out) override {
    const size_t got = inner_.Read(out);
    at_ += got;
    return got;
  }
  bool Seek(uint64_t offset) override {
    if (!inner_.Seek(offset)) return false;
    at_ = offset;
    return true;
  }
  uint64_t at() const { return at_; }

 private:
  ByteSource& inner_;
  // Starts at 0 wherever the wrapped source stands, so it is a file offset only if that source is
  // at its start or after a Seek.
  uint64_t at_ = 0;
};

// Expects a source whose header DescribeAudio has just read with success, so the result of the
// second read is not checked.
void DescribeWave(ByteSource& source, uint64_t length, std::ostream& out) {
  WaveInfo w;
  CountingSource file(source);
  ReadWaveHeader(file, w);
  const uint64_t headerBytes = file.at();
  const uint64_t present = length > headerBytes ? length - headerBytes : 0;
  std::string name = "unknown";
  FormatTagName(w.formatTag, name);
  out << "kind: WAV\n"
      << "riff size: " << w.riffSize << "\n"
      << "fmt chunk size: " << w.fmtSize << "\n"
      << "format tag: " << w.formatTag << " (" << name << ")\n"
      << "channels: " << w.channels << "\n"
      << "samples per second: " << w.samplesPerSec << "\n"
      << "bytes per second: " << w.bytesPerSec << "\n"
      << "block align: " << w.blockAlign << "\n"
      << "bits per sample: " << w.bitsPerSample << "\n"
      << "extra format bytes: " << w.extraBytes << "\n";
  if (w.hasFact) {
    out << "fact chunk: yes, size field " << w.factValue << "\n";
  } else {
    out << "fact chunk: no\n";
  }
  out << "data size: " << w.dataSize << "\n"
      << "file size: " << length << "\n";
  // A file cut off after its header was written (a copy that stopped, a full disk): its sound
  // is what the file holds, not what the header counts.
  const uint64_t sound = std::min<uint64_t>(w.dataSize, present);
  if (present < w.dataSize) {
    out << "warning: cut short: the header counts " << w.dataSize << " bytes of sound, the file "
        << "holds " << present << " after its " << headerBytes << "-byte header\n";
  }
  // Seconds assumes 8000 samples per second, so another rate gets no duration line, and a block
  // align of 0 would divide by zero. 16000 bytes at block align 2 are 8000 samples, or 1.000 s.
  if (w.blockAlign > 0 && w.samplesPerSec == 8000) Seconds(out, sound / w.blockAlign);
}

// How the file was recognised: by ASPIFILE at its start, by RIFF with SIG at byte 8, or by its
// .sig name alone. DescribeSig prints header fields for the first kind only.
enum class SigKind { kConverted, kRecording, kByName };

void DescribeSig(const std::array<uint8_t, kGsmHeaderSize>& head, SigKind kind, uint64_t length,
                 std::ostream& out) {
  // A mu-law sample is one byte, so 8138 bytes are 8000 samples. A recording loses 138 bytes here
  // too, not 46, to match what players sound.
  const uint64_t samples = length > kSigHeaderSize ? length - kSigHeaderSize : 0;
  if (kind == SigKind::kRecording) {
    out << "kind: SIG recording (46-byte header; players skip 138 bytes)\n";
  } else if (kind == SigKind::kByName) {
    // Players take any file of this name as SIG: 138 header bytes, then samples.
    out << "kind: SIG (header not recognised)\n";
  } else {
    float rate;
    const uint32_t bits = ReadLE32(&head[24]);
    std::memcpy(&rate, &bits, sizeof rate);
    out << "kind: SIG\n"
        << "sample count field: " << ReadLE32(&head[8])
        << " (the source WAV's samples; the conversion leaves out its last 64)\n"
        << "rate field: " << rate << "\n"
        << "maker: " << Trimmed(&head[102], 32) << "\n";
  }
  out << "mu-law samples: " << samples << "\n"
      << "file size: " << length << "\n";
  Seconds(out, samples);
}

void DescribeGsm(const std::array<uint8_t, kGsmHeaderSize>& head, uint64_t length,
                 std::ostream& out) {
  // A file cut inside its header has no frames (and no size below zero).
  const uint64_t body = length > kGsmHeaderSize ? length - kGsmHeaderSize : 0;
  // The signature test proves only the first 268 bytes. In a file cut right after them the fields
  // at 272 and 298 print as 0, because head starts zeroed.
  out << "kind: GSM 06.10\n"
      << "riff size: " << ReadLE32(&head[260])
      << " (not this file's: wav2gsm copies its source WAV's, a recording counts half its frame "
         "bytes + 38)\n"
      << "fmt chunk size: " << ReadLE32(&head[272]) << "\n"
      << "data size: " << ReadLE32(&head[298])
      << " (wav2gsm: the source WAV's bytes of 16-bit sound; a recording: half its frame bytes)\n"
      << "frames: " << body / kGsmFrameBytes << "\n";
  if (body % kGsmFrameBytes != 0) {
    out << "trailing partial frame: " << body % kGsmFrameBytes << " bytes (not decoded)\n";
  }
  if (length < kGsmHeaderSize) {
    out << "header cut short: " << length << " of " << kGsmHeaderSize << " bytes\n";
  }
  out << "file size: " << length << "\n";
  // Dividing before multiplying keeps a partial frame out of the duration.
  Seconds(out, body / kGsmFrameBytes * kGsmFrameSamples);
}

}  // namespace

int DescribeAudioFile(const std::string& path, std::ostream& out, std::string& error) {
  File file = File::OpenForReading(path);
  if (!file.IsOpen()) {
    error = IsSpecialFile(path) ? "not a regular file (a folder, device, FIFO or socket)"
                                : std::string("cannot open: ") + std::strerror(errno);
    return 1;
  }
  // An unknown size goes on as 0, which counts no sound and rules out recognition by name alone.
  return DescribeAudio(file, file.Size().value_or(0), path, out, error);
}

int DescribeAudio(ByteSource& file, uint64_t length, const std::string& path, std::ostream& out,
                  std::string& error) {
  std::array<uint8_t, kGsmHeaderSize> head{};
  const size_t got = file.Read(head);

  // The order matters: a SIG recording starts with RIFF as a WAV does, so it is tested before the
  // WAV reader, and the file name counts only when no content matches. A WAV called x.sig is thus
  // described as a WAV.
  if (HasAt(head, got, 0, "ASPIFILE")) {
    out << "file: " << path << "\n";
    DescribeSig(head, SigKind::kConverted, length, out);
  } else if (HasAt(head, got, 0, "RIFF") && HasAt(head, got, 8, "SIG ")) {
    out << "file: " << path << "\n";
    DescribeSig(head, SigKind::kRecording, length, out);
  } else if (HasAt(head, got, 256, "RIFF") && HasAt(head, got, 264, "GSM6")) {
    out << "file: " << path << "\n";
    DescribeGsm(head, length, out);
  } else {
    WaveInfo probe;
    if (ReadWaveHeader(file, probe)) {
      out << "file: " << path << "\n";
      DescribeWave(file, length, out);
    } else if (HasSigName(path) && length >= kSigHeaderSize) {
      out << "file: " << path << "\n";
      DescribeSig(head, SigKind::kByName, length, out);
    } else {
      error = "not a WAV, SIG or GSM file";
      return 3;
    }
  }
  return 0;
}

}  // namespace tellan::conv
