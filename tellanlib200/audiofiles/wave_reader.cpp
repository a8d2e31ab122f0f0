#include "tellanlib200/audiofiles/wave_reader.h"

#include <array>
#include <cstring>

#include "tellanlib200/audiofiles/little_endian.h"

namespace tellan {

bool FindTag(ByteSource& file, const char (&tag)[5]) {
  if (!file.Seek(0)) return false;
  // The scan is byte by byte; reading in blocks only saves calls on long files.
  std::array<uint8_t, 16 * 1024> block;
  uint64_t blockStart = 0;
  size_t count = 0;
  for (;;) {
    const size_t n = file.Read(block);
    if (n == 0) return false;
    for (size_t i = 0; i < n; ++i) {
      const char c = static_cast<char>(block[i]);
      if (c == tag[count]) {
        if (++count == 4) return file.Seek(blockStart + i + 1);
      } else {
        count = c == tag[0] ? 1 : 0;
      }
    }
    blockStart += n;
  }
}

namespace {

// Sequential field reads; a field the source does not fully hold is left as it was.
class FieldReader {
 public:
  explicit FieldReader(ByteSource& file) : file_(file) {}
  bool Tag(const char (&tag)[5]) {
    uint8_t b[4];
    return file_.Read(b) == 4 && std::memcmp(b, tag, 4) == 0;
  }
  void U32(uint32_t& field) {
    uint8_t b[4];
    if (file_.Read(b) == 4) field = ReadLE32(b);
  }
  void U16(uint16_t& field) {
    uint8_t b[2];
    if (file_.Read(b) == 2) field = ReadLE16(b);
  }
  void Skip(size_t n) {
    uint8_t b[8];
    file_.Read(std::span(b, n));
  }

 private:
  ByteSource& file_;
};

}  // namespace

bool ReadWaveHeader(ByteSource& file, WaveInfo& info) {
  info = WaveInfo{};
  if (!file.Seek(0)) return false;
  FieldReader r(file);
  if (!r.Tag("RIFF")) return false;
  r.U32(info.riffSize);
  if (!r.Tag("WAVE")) return false;
  if (!r.Tag("fmt ")) return false;
  r.U32(info.fmtSize);
  if (info.fmtSize >= 14) {
    r.U16(info.formatTag);
    r.U16(info.channels);
    r.U32(info.samplesPerSec);
    r.U32(info.bytesPerSec);
    r.U16(info.blockAlign);
  }
  if (info.fmtSize > 14) {
    r.U16(info.bitsPerSample);
    r.U16(info.extraBytes);
    // A 16-byte fmt chunk has no extra-bytes field: the two bytes read begin the next chunk.
    if (info.fmtSize == 16) info.extraBytes = 0;
    if (info.extraBytes > 0) r.Skip(4);
  }
  // Both tags are searched from the start of the file, so where the fmt reads stopped does not
  // matter.
  if (FindTag(file, "fact")) {
    info.hasFact = true;
    r.U32(info.factValue);
  }
  if (!FindTag(file, "data")) return false;
  r.U32(info.dataSize);
  return true;
}

bool FormatTagName(uint16_t tag, std::string& text) {
  struct Known {
    uint16_t tag;
    const char* name;
  };
  static constexpr Known kNames[] = {
      {1, "PCM Linear"},
      {3, "IEEE float"},
      {6, "8-bit ITU-T G.711 A-law"},
      {7, "8-bit ITU-T G.711 ulaw"},
      {0xFFFF, "EXTENSIBLE"},
  };
  for (const Known& k : kNames) {
    if (k.tag == tag) {
      text = k.name;
      return true;
    }
  }
  return false;
}

}  // namespace tellan
