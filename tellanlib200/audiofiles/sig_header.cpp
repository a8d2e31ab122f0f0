#include "tellanlib200/audiofiles/sig_header.h"

#include <cstring>

#include "tellanlib200/audiofiles/little_endian.h"
#include "tellanlib200/audiofiles/wave_header.h"

namespace tellan {

static_assert(sizeof(kSigMakerText) - 1 <= 32, "the maker banner has 32 bytes");

SigHeader MakeSigHeader(uint32_t sampleCount) {
  SigHeader h{};
  std::memcpy(h.data(), "ASPIFILE", 8);
  PutLE32(h, 8, sampleCount);
  PutLE32(h, 12, 1);
  // 8000.0f: the bytes 00 00 FA 45, written as bytes so the host's float layout plays no part.
  PutLE32(h, 24, 0x45FA0000u);
  std::memset(h.data() + 32, ' ', 70 + 32);
  std::memcpy(h.data() + 102, kSigMakerText, sizeof(kSigMakerText) - 1);
  PutLE32(h, 134, 0xFFFFFFFFu);  // -1, the negation of the 1 at offset 12
  return h;
}

SigRecordingHeader MakeSigRecordingHeader() {
  SigRecordingHeader h = MakeWaveHeader(WaveSamples::kMuLaw, 0);
  PutTag(h, 8, "SIG ");
  return h;
}

}  // namespace tellan
