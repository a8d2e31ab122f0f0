#include "tellanlib200/audiofiles/recording_repair.h"

#include <algorithm>
#include <array>
#include <vector>

#include "tellanlib200/audiofiles/file.h"
#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/recording_header.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/audiofiles/wave_header.h"

namespace tellan {

namespace {

bool StartsWith(std::span<const uint8_t> head, std::span<const uint8_t> image) {
  return head.size() >= image.size() && std::equal(image.begin(), image.end(), head.begin());
}

// The sound a recording of `format` holds in `fileSize` bytes: whole samples or whole frames.
uint64_t SoundBytes(int16_t format, uint64_t fileSize, uint64_t headerBytes) {
  const uint64_t after = fileSize > headerBytes ? fileSize - headerBytes : 0;
  switch (format) {
    case kFormatWavePcm: return after - after % 2;
    case kFormatGsm610: return after - after % kGsmFrameBytes;
    default: return after;
  }
}

uint64_t MaxSoundBytes(int16_t format) {
  return format == kFormatGsm610 ? UINT32_MAX : kMaxWaveDataBytes;
}

}  // namespace

RecordingDiagnosis DiagnoseRecording(std::span<const uint8_t> head, uint64_t fileSize) {
  RecordingDiagnosis d;
  const SigRecordingHeader sig = MakeSigRecordingHeader();
  if (StartsWith(head, sig)) {
    d.state = RecordingState::kSig;
    d.format = kFormatSig;
    d.headerBytes = sig.size();
    return d;
  }
  for (const int16_t format : {kFormatWave, kFormatWavePcm, kFormatGsm610}) {
    const std::vector<uint8_t> empty = RecordingHeaderImage(0, format);
    const uint64_t sound = SoundBytes(format, fileSize, empty.size());
    const bool tooLarge = sound > MaxSoundBytes(format);
    const auto counted = static_cast<uint32_t>(std::min(sound, MaxSoundBytes(format)));
    d.format = format;
    d.headerBytes = empty.size();
    d.soundBytes = counted;
    if (StartsWith(head, empty)) {
      d.state = tooLarge     ? RecordingState::kTooLarge
                : sound == 0 ? RecordingState::kComplete
                             : RecordingState::kCutOff;
      return d;
    }
    if (StartsWith(head, RecordingHeaderImage(counted, format)) && !tooLarge) {
      d.state = RecordingState::kComplete;
      return d;
    }
  }
  // Not an empty header nor one that fits the file. A header of one of the recording layouts
  // with other sizes is a finished recording that has been cut or added to since: not ours to
  // change. Recognised by its bytes with the size fields taken from the file.
  for (const int16_t format : {kFormatWave, kFormatWavePcm, kFormatGsm610}) {
    const std::vector<uint8_t> empty = RecordingHeaderImage(0, format);
    if (head.size() < empty.size()) continue;
    std::vector<uint8_t> same(head.begin(),
                              head.begin() + static_cast<std::ptrdiff_t>(empty.size()));
    // The size fields: RIFF size and data size, at their places in each layout.
    const size_t riff = format == kFormatGsm610 ? 260 : 4;
    const size_t data = format == kFormatGsm610 ? 298 : 42;
    std::copy_n(empty.begin() + static_cast<std::ptrdiff_t>(riff), 4,
                same.begin() + static_cast<std::ptrdiff_t>(riff));
    std::copy_n(empty.begin() + static_cast<std::ptrdiff_t>(data), 4,
                same.begin() + static_cast<std::ptrdiff_t>(data));
    if (same == empty) {
      d = RecordingDiagnosis{RecordingState::kOtherSize, format, 0, empty.size()};
      return d;
    }
  }
  return RecordingDiagnosis{};
}

RepairReport RepairRecording(const std::string& path) {
  RepairReport report;
  File file = File::OpenForUpdate(path);
  if (!file.IsOpen()) return report;
  const std::optional<uint64_t> size = file.Size();
  std::array<uint8_t, kGsmHeaderSize> head{};
  const size_t got = file.Read(head);
  report.diagnosis = DiagnoseRecording(std::span(head.data(), got), size.value_or(0));
  if (!size || report.diagnosis.state != RecordingState::kCutOff) {
    report.result = RepairResult::kUnchanged;
    return report;
  }
  const bool written =
      WriteRecordingHeader(file, report.diagnosis.soundBytes, report.diagnosis.format);
  report.result = written && file.Close() ? RepairResult::kRepaired : RepairResult::kCannotWrite;
  return report;
}

}  // namespace tellan
