// GsmToWave's reader on any bytes: the 302 header bytes are skipped, each whole 33-byte frame
// becomes 320 bytes of samples; the first frame without the 0xD signature stops the conversion
// (3) with the frames before it written; a finished file has the fact header that counts them.
#include <limits>

#include "fuzz/fuzz_input.h"
#include "tellanlib200/audiofiles/byte_source.h"
#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/wave_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tellan::fuzz::FuzzInput in(data, size);
  const auto room = in.Take<uint16_t>();  // 0xFFFF: a destination without limit
  const std::span<const uint8_t> gsm = in.Rest();

  const size_t frames =
      gsm.size() > tellan::kGsmHeaderSize ? (gsm.size() - tellan::kGsmHeaderSize) / 33 : 0;
  size_t good = 0;  // frames before the first one without the signature
  while (good < frames && gsm[tellan::kGsmHeaderSize + 33 * good] >> 4 == 0xD) ++good;

  tellan::MemorySource source(gsm);
  tellan::MemorySink sink(room == 0xFFFF ? std::numeric_limits<size_t>::max() : room);
  bool reported = false;
  const int16_t code = tellan::ConvertGsmToWave(source, gsm.size(), sink, [&] { reported = true; });
  const size_t written = tellan::kWaveFactHeaderSize + 320 * good;
  // A full destination shows at the first write of samples or of the final header; a bad first
  // frame comes before any of them (the placeholder's write is not checked).
  const bool full = room != 0xFFFF && room < written;
  if (full && !(good == 0 && good < frames)) {
    FUZZ_CHECK(code == 4 && reported);
    return 0;
  }
  FUZZ_CHECK(!reported);
  if (good < frames) {
    FUZZ_CHECK(code == 3);
    if (full) return 0;
    FUZZ_CHECK(sink.bytes().size() == written);
    const tellan::WaveFactHeader placeholder = tellan::MakeWaveFactHeaderPlaceholder();
    FUZZ_CHECK(std::equal(placeholder.begin(), placeholder.end(), sink.bytes().begin()));
    return 0;
  }
  FUZZ_CHECK(sink.bytes().size() == written);
  FUZZ_CHECK(code == 0);
  const tellan::WaveFactHeader header =
      tellan::MakeWaveFactHeader(static_cast<uint32_t>(320 * frames));
  FUZZ_CHECK(std::equal(header.begin(), header.end(), sink.bytes().begin()));
  return 0;
}
