// WaveToGsm's reader on any bytes: refused (3) exactly when ReadWaveHeader fails or the format is
// not 16-bit linear mono at 8000 Hz; otherwise the GSM header and one 33-byte frame per 160
// samples (the last padded) from the first sample byte to the end of the source.
#include <algorithm>
#include <limits>

#include "fuzz/fuzz_input.h"
#include "tellanlib200/audiofiles/byte_source.h"
#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/wave_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tellan::fuzz::FuzzInput in(data, size);
  const auto room = in.Take<uint16_t>();  // 0xFFFF: a destination without limit
  const std::span<const uint8_t> wav = in.Rest();

  tellan::MemorySource probe(wav);
  tellan::WaveInfo info;
  const bool accepted = tellan::ReadWaveHeader(probe, info) && tellan::WaveToGsmAccepts(info);

  tellan::MemorySource source(wav);
  tellan::MemorySink sink(room == 0xFFFF ? std::numeric_limits<size_t>::max() : room);
  bool reported = false;
  const int16_t code = tellan::ConvertWaveToGsm(source, wav.size(), sink, [&] { reported = true; });
  if (!accepted) {
    FUZZ_CHECK(code == 3 && !reported);
    return 0;
  }
  // The samples begin after the first "data" tag and its size.
  const char tag[] = "data";
  const size_t first =
      static_cast<size_t>(std::search(wav.begin(), wav.end(), tag, tag + 4) - wav.begin());
  const size_t start = std::min(wav.size(), first + 8);
  const size_t samples = (wav.size() - start) / 2;
  const size_t frames = (samples + tellan::kGsmFrameSamples - 1) / tellan::kGsmFrameSamples;
  const size_t whole = tellan::kGsmHeaderSize + tellan::kGsmFrameBytes * frames;
  if (code != 0) {
    FUZZ_CHECK(code == 3 && reported && room != 0xFFFF && room < whole);
    return 0;
  }
  FUZZ_CHECK(!reported && sink.bytes().size() == whole);
  const tellan::GsmHeader header =
      tellan::MakeGsmHeader(tellan::kGsmFmtSizeConverted, info.riffSize, info.dataSize);
  FUZZ_CHECK(std::equal(header.begin(), header.end(), sink.bytes().begin()));
  for (size_t f = 0; f < frames; ++f) {
    FUZZ_CHECK(sink.bytes()[tellan::kGsmHeaderSize + tellan::kGsmFrameBytes * f] >> 4 == 0xD);
  }
  return 0;
}
