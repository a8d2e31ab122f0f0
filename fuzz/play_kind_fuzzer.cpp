// The play kind tests and the origin arithmetic on any name, file bytes, play format, origin and
// file size: the kind is the port's play format or one the file's bytes name, the kind test reads
// no further than its header, and the start of the sound is one of the fixed origins for origin
// 0, never a position wrapped round from below zero, and never beyond what the origin asks.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tellanlib200/audiofiles/byte_source.h"
#include "tellanlib200/voice/play_file_kind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tellan::fuzz::FuzzInput in(data, size);
  const auto playFormat = in.Take<int16_t>();
  const auto origin = in.Take<int32_t>();
  const auto claimedSize = in.Take<uint64_t>();
  const std::string name(in.TakeText());
  const std::span<const uint8_t> file = in.Rest();

  const std::string tested = tellan::KindTestName(name);
  FUZZ_CHECK(tested.size() == std::min<size_t>(name.size(), 255));
  FUZZ_CHECK(
      std::none_of(tested.begin(), tested.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));

  tellan::MemorySource source(file);
  const tellan::PlayFileKind kind = tellan::DecidePlayFileKind(source, tested, playFormat);
  FUZZ_CHECK(kind.format == playFormat || (kind.format >= 0 && kind.format <= 3));
  FUZZ_CHECK(kind.positionAfterTest <= std::min<uint64_t>(58, file.size()));

  for (const uint64_t fileSize : {claimedSize, static_cast<uint64_t>(file.size())}) {
    const uint64_t start = tellan::SoundStart(kind, origin, fileSize);
    if (origin == 0 || origin < -1) FUZZ_CHECK(start == 92 || start == 138 || start == 302);
    // The furthest any origin reaches: a second of linear audio per unit of a 31-bit origin past
    // a GSM header, or the file's own end.
    const uint64_t furthest = std::max<uint64_t>(std::min<uint64_t>(fileSize, INT64_MAX),
                                                 uint64_t{INT32_MAX} * 16000 + 302);
    FUZZ_CHECK(start <= furthest);
  }
  return 0;
}
