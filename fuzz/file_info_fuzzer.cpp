// What tellanconv reads of any file: the header dump (`info`) under each kind of name, and the
// recording diagnosis behind `repair`. No count in the dump exceeds what the file can hold (a
// size going below zero shows as a huge one); a cut-off recording diagnosed for repair counts
// only sound the file holds, and once its header is written it is found complete.
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tellanlib200/audiofiles/byte_source.h"
#include "tellanlib200/audiofiles/recording_header.h"
#include "tellanlib200/audiofiles/recording_repair.h"
#include "tools/tellanconv/file_info.h"

namespace {

// The number after `label` on any line of `text`; false when there is none.
bool NumberAfter(const std::string& text, const std::string& label, uint64_t& value) {
  const size_t at = text.find("\n" + label);
  if (at == std::string::npos) return false;
  value = std::stoull(text.substr(at + 1 + label.size()));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tellan::fuzz::FuzzInput in(data, size);
  const auto nameCode = in.Take<uint8_t>();
  const auto claimed = in.Take<uint32_t>();
  const std::span<const uint8_t> file = in.Rest();
  static const char* const kNames[] = {"a.sig", "a.wav", "a.gsm", "a"};
  const std::string name = kNames[nameCode % 4];
  // The length the dump is told: the bytes present, or a claim (a file that changed meanwhile).
  const uint64_t length = nameCode & 4 ? claimed : file.size();

  tellan::MemorySource source(file);
  std::ostringstream out;
  std::string error;
  const int code = tellan::conv::DescribeAudio(source, length, name, out, error);
  FUZZ_CHECK(code == 0 || code == 3);
  const std::string text = out.str();
  uint64_t value = 0;
  if (NumberAfter(text, "frames: ", value)) FUZZ_CHECK(value <= length / 33);
  if (NumberAfter(text, "mu-law samples: ", value)) FUZZ_CHECK(value <= length);
  if (NumberAfter(text, "file size: ", value)) FUZZ_CHECK(value == length);

  const uint64_t fileSize = nameCode & 8 ? uint64_t{claimed} << 8 : file.size();
  const tellan::RecordingDiagnosis d = tellan::DiagnoseRecording(file, fileSize);
  if (d.state == tellan::RecordingState::kCutOff) {
    FUZZ_CHECK(d.soundBytes > 0 && d.headerBytes + d.soundBytes <= fileSize);
    std::vector<uint8_t> repaired(file.begin(), file.end());
    const std::vector<uint8_t> header = tellan::RecordingHeaderImage(d.soundBytes, d.format);
    FUZZ_CHECK(header.size() == d.headerBytes && header.size() <= repaired.size());
    std::copy(header.begin(), header.end(), repaired.begin());
    const tellan::RecordingDiagnosis after = tellan::DiagnoseRecording(repaired, fileSize);
    FUZZ_CHECK(after.state == tellan::RecordingState::kComplete);
    FUZZ_CHECK(after.soundBytes == d.soundBytes && after.format == d.format);
  }
  return 0;
}
