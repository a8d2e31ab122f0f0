/*
 * Lays out the GSM file header at fixed byte offsets and recognizes such a header by its form tag
 * alone.
 */
#include "tellanlib200/audiofiles/gsm_header.h"

#include <cstring>

#include "tellanlib200/audiofiles/little_endian.h"

namespace tellan {

GsmHeader MakeGsmHeader(uint32_t fmtSize, uint32_t riffSize, uint32_t dataSize) {
  GsmHeader h{};
  std::memset(h.data(), ' ', 256);
  PutTag(h, 256, "RIFF");
  PutLE32(h, 260, riffSize);
  PutTag(h, 264, "GSM6");
  PutTag(h, 268, "fmt ");
  PutLE32(h, 272, fmtSize);
  PutLE16(h, 276, 1);
  PutLE16(h, 278, 1);
  PutLE32(h, 280, 8000);
  PutLE32(h, 284, 16000);
  PutLE16(h, 288, 2);
  PutLE16(h, 290, 16);
  PutLE16(h, 292, 0);
  // The tag stays at 276 + 18 = 294 even when fmtSize says 14.
  PutTag(h, 294, "data");
  PutLE32(h, 298, dataSize);
  return h;
}

bool HasGsmSignature(const GsmHeader& header) {
  return std::memcmp(header.data() + 264, "GSM6", 4) == 0;
}

}  // namespace tellan
