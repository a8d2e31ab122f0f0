// The WAV header readers on any bytes: FindTag finds the first occurrence of each tag the library
// looks for and leaves the source just after it; ReadWaveHeader answers true only for a file that
// starts "RIFF" .... "WAVEfmt " and holds "data", and leaves the source at the sample bytes after
// the first "data" and its size; the fixed-offset view and the format names take any value.
#include <algorithm>
#include <array>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tellanlib200/audiofiles/byte_source.h"
#include "tellanlib200/audiofiles/little_endian.h"
#include "tellanlib200/audiofiles/wave_header.h"
#include "tellanlib200/audiofiles/wave_reader.h"

namespace {

using tellan::MemorySource;

// Where the first occurrence of `tag` ends in `bytes`, or npos. FindTag's restart rule is a
// plain search for tags whose first letter does not come back inside them, as all of ours.
size_t EndOfFirst(std::span<const uint8_t> bytes, const char* tag) {
  const auto at = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
  return at == bytes.end() ? std::string::npos : static_cast<size_t>(at - bytes.begin()) + 4;
}

// The next `n` bytes of the source agree with the input at `offset`.
bool NextBytesAre(MemorySource& source, std::span<const uint8_t> bytes, size_t offset) {
  std::array<uint8_t, 8> next{};
  const size_t got = source.Read(next);
  const size_t expected = std::min(next.size(), bytes.size() - std::min(offset, bytes.size()));
  return got == expected && std::equal(next.begin(), next.begin() + got, bytes.begin() + offset);
}

template <size_t N>
void CheckTag(std::span<const uint8_t> bytes, const char (&tag)[N]) {
  MemorySource source(bytes);
  const size_t end = EndOfFirst(bytes, tag);
  const bool found = tellan::FindTag(source, tag);
  FUZZ_CHECK(found == (end != std::string::npos));
  if (found) FUZZ_CHECK(NextBytesAre(source, bytes, end));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  CheckTag(bytes, "data");
  CheckTag(bytes, "fact");
  CheckTag(bytes, "RIFF");
  CheckTag(bytes, "fmt ");

  MemorySource source(bytes);
  tellan::WaveInfo info;
  if (tellan::ReadWaveHeader(source, info)) {
    FUZZ_CHECK(size >= 16 && std::memcmp(data, "RIFF", 4) == 0 &&
               std::memcmp(data + 8, "WAVEfmt ", 8) == 0);
    const size_t dataEnd = EndOfFirst(bytes, "data");
    FUZZ_CHECK(dataEnd != std::string::npos);
    if (dataEnd + 4 <= size) FUZZ_CHECK(info.dataSize == tellan::ReadLE32(data + dataEnd));
    FUZZ_CHECK(info.hasFact == (EndOfFirst(bytes, "fact") != std::string::npos));
    FUZZ_CHECK(NextBytesAre(source, bytes, dataEnd + 4));
    if (info.fmtSize < 14) FUZZ_CHECK(info.formatTag == 0 && info.channels == 0);
    if (info.fmtSize <= 14) FUZZ_CHECK(info.bitsPerSample == 0 && info.extraBytes == 0);
    if (info.fmtSize == 16) FUZZ_CHECK(info.extraBytes == 0);
  }
  std::string name = "unchanged";
  if (!tellan::FormatTagName(info.formatTag, name)) FUZZ_CHECK(name == "unchanged");

  tellan::WaveHeader header{};
  std::copy_n(data, std::min(size, header.size()), header.begin());
  const tellan::FixedWaveFields fields = tellan::ReadFixedWaveFields(header);
  if (size >= header.size()) FUZZ_CHECK(fields.dataBytes == tellan::ReadLE32(data + 42));
  return 0;
}
