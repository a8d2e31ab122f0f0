#include "tellanlib200/channel/record_stream.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/mulaw_block.h"
#include "tellanlib200/audiofiles/recording_header.h"
#include "tellanlib200/audiofiles/wave_header.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan {
namespace {

constexpr std::size_t kSamples = block::kRecordEntrySamples;

// Bytes of one unit of sound of the format: a linear sample, a GSM frame, a mu-law byte.
std::uint32_t SoundUnitBytes(std::int16_t format) {
  switch (format) {
    case ffWavePCM: return 2;
    case ffGsm610: return static_cast<std::uint32_t>(kGsmFrameBytes);
    default: return 1;
  }
}

// Sound that reached the file, or nothing when the file cannot tell. Flushing first lets the
// stream drop what it could not write (a failed flush leaves nothing buffered), so the size is
// the disk's.
std::optional<std::uint32_t> SoundBytesOnDisk(File& file, std::int16_t format) {
  file.Flush();
  const std::optional<std::uint64_t> size = file.Size();
  if (!size) return std::nullopt;
  const std::uint64_t header = RecordingHeaderBytes(format);
  const std::uint64_t sound = *size > header ? *size - header : 0;
  const std::uint64_t unit = SoundUnitBytes(format);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sound / unit * unit, UINT32_MAX));
}

// Sound the file's buffer may hold before it goes to the disk: half a second of the format. A
// write per pass (one entry, 20 ms) cost more than all the rest of a recording's work; this way
// a recording cut off (power, kill -9) loses at most the last half second, and a full disk is
// noticed at the flush that meets it, at most half a second after. Stopping a recording flushes
// everything before its header is written.
std::uint32_t FlushEveryBytes(std::int16_t format) {
  switch (format) {
    case ffWavePCM: return 8000;  // 4000 samples
    case ffGsm610: return 25 * static_cast<std::uint32_t>(kGsmFrameBytes);
    default: return 4000;
  }
}

// Writes the staged sound into the file's buffer, counts it, and sends it to the disk once half
// a second waits there. False when the file refused bytes.
bool AppendStaged(PortFiles& files) TELLAN_REQUIRES(files.lock) {
  if (!files.record.Write(files.staged)) return false;
  files.recordBytes += static_cast<std::uint32_t>(files.staged.size());
  if (files.recordBytes - files.flushedBytes < FlushEveryBytes(files.recordFormat)) return true;
  if (!files.record.Flush()) return false;
  files.flushedBytes = files.recordBytes;
  return true;
}

void Stage(PortFiles& files, std::span<const std::uint8_t> bytes) TELLAN_REQUIRES(files.lock) {
  files.staged.insert(files.staged.end(), bytes.begin(), bytes.end());
}

// ffGsm610: one entry, one frame. False when the entry found no encoder.
bool TakeGsmFrame(SharedBlock& block, PortEntry& entry, PortFiles& files, int card, int channel)
    TELLAN_REQUIRES(files.lock) {
  RecordEntry recorded;
  if (!block.GetRecordEntry(card, channel, recorded)) return true;
  if (entry.record.stream.Is(RecordStream::kPaused)) return true;
  if (!entry.record.encoder) return false;  // RecordFile made one; without it nothing can be stored
  GsmFrame frame;
  entry.record.encoder->Encode(recorded, frame);
  Stage(files, frame);
  return true;
}

// The other formats: up to 24 entries, staged for one write.
void TakeEntries(SharedBlock& block, PortEntry& entry, PortFiles& files, int card, int channel)
    TELLAN_REQUIRES(files.lock) {
  std::array<RecordEntry, kRecordDrainEntries> taken;
  std::size_t count = 0;
  while (count < taken.size() && block.GetRecordEntry(card, channel, taken[count])) ++count;
  if (count == 0 || entry.record.stream.Is(RecordStream::kPaused)) return;

  // The ring's samples are little-endian, as the file's: the entries, one after another, are
  // the bytes.
  const auto bytes = std::as_bytes(std::span(taken).first(count));
  if (files.recordFormat == ffWavePCM) {
    Stage(files, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return;
  }
  std::array<std::uint8_t, kRecordDrainEntries * kSamples> mulaw;
  MuLawEncodeSamplesLE(reinterpret_cast<const std::uint8_t*>(bytes.data()), count * kSamples,
                       mulaw.data());
  Stage(files, std::span(mulaw).first(count * kSamples));
}

}  // namespace

std::uint32_t RecordingHeaderBytes(std::int16_t format) {
  return format == ffGsm610 ? static_cast<std::uint32_t>(kGsmHeaderSize)
                            : static_cast<std::uint32_t>(kWaveHeaderSize);
}

void TakeRecordedSound(Library& library, PortEntry& entry, PortFiles& files, int card, int channel,
                       RecordWrite& write) {
  if (!library.block) return;
  SharedBlock& block = *library.block;
  RecordState state = block.GetRecordState(card, channel);
  if (state == RecordState::kStarted) {
    state = RecordState::kRecording;
    block.SetRecordState(card, channel, state);
  }
  if (state != RecordState::kRecording) return;

  if (files.recordFormat == ffGsm610) {
    if (!TakeGsmFrame(block, entry, files, card, channel)) write.failed = true;
  } else {
    TakeEntries(block, entry, files, card, channel);
  }
}

bool TakeRecordRing(SharedBlock& block, PortEntry& entry, PortFiles& files, int card, int channel) {
  if (block.GetRecordState(card, channel) != RecordState::kRecording) return true;
  while (block.RecordRingFill(card, channel) > 0) {
    if (files.recordFormat == ffGsm610) {
      if (!TakeGsmFrame(block, entry, files, card, channel)) return false;
    } else {
      TakeEntries(block, entry, files, card, channel);
    }
  }
  return true;
}

void WriteRecording(PortFiles& files, RecordWrite& write) {
  if (!write.failed && !files.staged.empty() && !AppendStaged(files)) write.failed = true;
  files.staged.clear();
  if (write.failed) write.finish = true;
  if (write.finish) FinishRecordFile(files, /*afterFailedWrite=*/write.failed);
  write.bytes = files.recordBytes;
}

void ReportRecordingEnd(Library& library, PortEntry& entry, int port, int card, int channel,
                        RecordWrite& write) {
  entry.record.bytes = write.bytes;
  if (write.finish && !write.stop) {
    // The file refused sound: the recording ends here.
    if (library.block) library.block->SetRecordState(card, channel, RecordState::kNone);
    entry.record.fileId.reset();
    write.stop = ssAbnormal;
  }
  if (write.stop) library.Report(port, pmRecordStop, *write.stop);
}

bool RecordingHasWork(const SharedBlock& block, int card, int channel) {
  switch (block.GetRecordState(card, channel)) {
    case RecordState::kStarted: return true;
    case RecordState::kRecording: return block.RecordRingFill(card, channel) > 0;
    default: return false;
  }
}

void FinishRecordFile(PortFiles& files, bool afterFailedWrite) {
  File& file = files.record;
  if (!file.IsOpen()) return;
  if (files.recordFormat != ffSig) {
    // The last half second may still wait in the buffer: a disk that refuses it leaves the
    // header counting what the disk holds, as after any failed write.
    if (afterFailedWrite || !file.Flush()) {
      files.recordBytes = SoundBytesOnDisk(file, files.recordFormat).value_or(files.recordBytes);
    }
    WriteRecordingHeader(file, files.recordBytes, files.recordFormat);
  }
  file.Close();
}

}  // namespace tellan
