// Wave2Sig's checks and reader on any bytes: a source is refused (4) exactly when its fixed
// header fails the checks; an accepted one converts to the SIG header and one mu-law byte per
// 16-bit sample after byte 46, the last 64 left out, with the count of the source's samples.
#include <algorithm>
#include <limits>

#include "fuzz/fuzz_input.h"
#include "tellanlib200/audiofiles/byte_source.h"
#include "tellanlib200/audiofiles/little_endian.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "tellanlib200/audiofiles/wave_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tellan::fuzz::FuzzInput in(data, size);
  const auto room = in.Take<uint16_t>();  // 0xFFFF: a destination without limit
  const std::span<const uint8_t> wav = in.Rest();

  tellan::WaveHeader header{};
  const size_t got = std::min(wav.size(), header.size());
  std::copy_n(wav.begin(), got, header.begin());
  const bool accepted = tellan::Wave2SigAccepts(header, got);

  tellan::MemorySource source(wav);
  tellan::MemorySink sink(room == 0xFFFF ? std::numeric_limits<size_t>::max() : room);
  const int16_t code = tellan::ConvertWaveToSig(source, wav.size(), sink);
  if (!accepted) {
    FUZZ_CHECK(code == 4);
    return 0;
  }
  const uint64_t samples = (wav.size() - 46) / 2;
  const uint64_t converted = samples >= 64 ? samples - 64 : samples;
  if (code != 0) {
    FUZZ_CHECK(code == 3 && room != 0xFFFF && room < 138 + converted);
    return 0;
  }
  const std::vector<uint8_t>& sig = sink.bytes();
  FUZZ_CHECK(sig.size() == 138 + converted);
  FUZZ_CHECK(std::memcmp(sig.data(), "ASPIFILE", 8) == 0);
  FUZZ_CHECK(tellan::ReadLE32(sig.data() + 8) == (wav.size() > 46 ? samples : 46));
  for (size_t i = 0; i < converted; ++i) {
    const auto sample = static_cast<int16_t>(tellan::ReadLE16(wav.data() + 46 + 2 * i));
    FUZZ_CHECK(sig[138 + i] == tellan::MuLawEncode(sample));
  }
  return 0;
}
