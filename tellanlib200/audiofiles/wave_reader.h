#pragma once
// Reading WAV headers by scanning for tags. This is not a RIFF chunk walker: FindTag takes the
// first occurrence of a tag anywhere in the file, so a "data" inside an earlier chunk (a text
// chunk, say) is taken for the data chunk. Conversions that need the file's format use it.
// All readers are safe on any bytes: a short or garbage file gives false or zero fields.
#include <cstdint>
#include <string>

#include "tellanlib200/audiofiles/byte_source.h"

namespace tellan {

// What ReadWaveHeader found. A field the file does not reach (it ends early, or its fmt chunk is
// shorter than 14 bytes) stays 0.
struct WaveInfo {
  uint32_t riffSize = 0;
  uint16_t formatTag = 0;
  uint32_t fmtSize = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t bytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;  // only when the fmt chunk is longer than 14 bytes
  uint16_t extraBytes = 0;     // idem; taken as 0 for a 16-byte fmt chunk
  bool hasFact = false;
  uint32_t factValue = 0;  // the 4 bytes after the "fact" tag: the fact chunk's size field
  uint32_t dataSize = 0;   // the 4 bytes after the "data" tag
};

// Rewinds, then reads one byte at a time until the 4-character `tag` has been seen. A byte that
// breaks a partial match restarts the match at 1 when it equals the tag's first character, else
// at 0 (so "ddata" holds "data"). True with the source just after the tag; false at the end.
bool FindTag(ByteSource& file, const char (&tag)[5]);

// Checks "RIFF", "WAVE" and "fmt " at offsets 0, 8 and 12, reads the fmt fields, then finds
// "fact" (optional) and "data" (required) by FindTag. True with the source at the first sample
// byte. Accepts any fmt chunk size: 14 reads five fields, more than 14 also bits and extra bytes.
bool ReadWaveHeader(ByteSource& file, WaveInfo& info);

// Copies the name of a known format tag ("PCM Linear", "8-bit ITU-T G.711 ulaw", ...) into
// `text` and returns true; for any other tag leaves `text` unchanged and returns false.
bool FormatTagName(uint16_t tag, std::string& text);

}  // namespace tellan
