// Sig2Wave's reader on any bytes, with a destination that may fill up: a source shorter than the
// SIG header gives 1; a converted file is the linear WAV header counting two bytes per source byte
// and exactly those samples; a destination that refuses bytes gives 2 or 3, never a success.
#include <cmath>
#include <limits>

#include "fuzz/fuzz_input.h"
#include "tellanlib200/audiofiles/byte_source.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "tellanlib200/audiofiles/wave_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tellan::fuzz::FuzzInput in(data, size);
  const auto room = in.Take<uint16_t>();  // 0xFFFF: a destination without limit
  const auto gainCode = in.Take<int8_t>();
  const auto cut = in.Take<uint16_t>();  // 0xFFFF: read the source whole
  const double gain = gainCode == -128  ? std::numeric_limits<double>::quiet_NaN()
                      : gainCode == 127 ? std::numeric_limits<double>::infinity()
                                        : gainCode / 8.0;
  const std::span<const uint8_t> sig = in.Rest();
  const uint64_t length = cut == 0xFFFF ? sig.size() : std::min<uint64_t>(cut, sig.size());

  tellan::MemorySource source(sig);
  tellan::MemorySink sink(room == 0xFFFF ? std::numeric_limits<size_t>::max() : room);
  const int16_t code = tellan::ConvertSigToWave(source, length, sink, gain);
  if (length < 138) {
    FUZZ_CHECK(code == 1);
    FUZZ_CHECK(sink.bytes().empty());
    return 0;
  }
  const uint64_t dataBytes = 2 * (length - 138);
  const uint64_t whole = tellan::kWaveHeaderSize + dataBytes;
  if (code == 0) {
    FUZZ_CHECK(sink.bytes().size() == whole);
    const tellan::WaveHeader header =
        tellan::MakeWaveHeader(tellan::WaveSamples::kLinear, static_cast<uint32_t>(dataBytes));
    FUZZ_CHECK(std::equal(header.begin(), header.end(), sink.bytes().begin()));
  } else {
    FUZZ_CHECK(code == 2 || code == 3);
    FUZZ_CHECK(room != 0xFFFF && room < whole);
  }
  return 0;
}
