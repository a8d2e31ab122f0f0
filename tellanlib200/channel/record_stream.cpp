#include "tellanlib200/channel/record_stream.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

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

// Writes sound into the file's buffer, counts it, and sends it to the disk once half a second
// waits there. False when the file refused bytes.
bool AppendSound(PortEntry& entry, std::span<const std::uint8_t> bytes) {
  RecordPart& record = entry.record;
  if (!record.file.Write(bytes)) return false;
  record.bytes += static_cast<std::uint32_t>(bytes.size());
  if (record.bytes - record.flushedBytes < FlushEveryBytes(record.format)) return true;
  if (!record.file.Flush()) return false;
  record.flushedBytes = record.bytes;
  return true;
}

// ffGsm610: one entry per pass, one frame. False when the frame could not be written.
bool WriteGsmFrame(SharedBlock& block, PortEntry& entry, int card, int channel) {
  RecordEntry recorded;
  if (!block.GetRecordEntry(card, channel, recorded)) return true;
  if (entry.record.stream.Is(RecordStream::kPaused)) return true;
  if (!entry.record.encoder) return false;  // RecordFile made one; without it nothing can be stored
  GsmFrame frame;
  entry.record.encoder->Encode(recorded, frame);
  return AppendSound(entry, frame);
}

// The other formats: up to 24 entries, in one write. False when the write was refused.
bool WriteEntries(SharedBlock& block, PortEntry& entry, int card, int channel) {
  std::array<RecordEntry, kRecordDrainEntries> taken;
  std::size_t count = 0;
  while (count < taken.size() && block.GetRecordEntry(card, channel, taken[count])) ++count;
  if (count == 0 || entry.record.stream.Is(RecordStream::kPaused)) return true;

  if (entry.record.format == ffWavePCM) {
    // The ring's samples are little-endian, as the file's.
    const auto bytes = std::as_bytes(std::span(taken).first(count));
    return AppendSound(entry, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  std::array<std::uint8_t, kRecordDrainEntries * kSamples> mulaw;
  // The ring's samples are little-endian: the entries, one after another, are the bytes.
  const auto bytes = std::as_bytes(std::span(taken).first(count));
  MuLawEncodeSamplesLE(reinterpret_cast<const std::uint8_t*>(bytes.data()), count * kSamples,
                       mulaw.data());
  return AppendSound(entry, std::span(mulaw).first(count * kSamples));
}

}  // namespace

std::uint32_t RecordingHeaderBytes(std::int16_t format) {
  return format == ffGsm610 ? static_cast<std::uint32_t>(kGsmHeaderSize)
                            : static_cast<std::uint32_t>(kWaveHeaderSize);
}

void DrainRecording(Library& library, PortEntry& entry, int port, int card, int channel) {
  if (!library.block) return;
  SharedBlock& block = *library.block;
  RecordState state = block.GetRecordState(card, channel);
  if (state == RecordState::kStarted) {
    state = RecordState::kRecording;
    block.SetRecordState(card, channel, state);
  }
  if (state != RecordState::kRecording) return;

  const bool stored = entry.record.format == ffGsm610 ? WriteGsmFrame(block, entry, card, channel)
                                                      : WriteEntries(block, entry, card, channel);
  if (!stored) {
    block.SetRecordState(card, channel, RecordState::kNone);
    FinishRecordFile(entry, /*afterFailedWrite=*/true);
    library.Report(port, pmRecordStop, ssAbnormal);
  }
}

bool StoreRecordRing(SharedBlock& block, PortEntry& entry, int card, int channel) {
  if (block.GetRecordState(card, channel) != RecordState::kRecording) return true;
  while (block.RecordRingFill(card, channel) > 0) {
    const bool stored = entry.record.format == ffGsm610 ? WriteGsmFrame(block, entry, card, channel)
                                                        : WriteEntries(block, entry, card, channel);
    if (!stored) return false;
  }
  return true;
}

bool RecordingHasWork(const SharedBlock& block, int card, int channel) {
  switch (block.GetRecordState(card, channel)) {
    case RecordState::kStarted: return true;
    case RecordState::kRecording: return block.RecordRingFill(card, channel) > 0;
    default: return false;
  }
}

void FinishRecordFile(PortEntry& entry, bool afterFailedWrite) {
  File& file = entry.record.file;
  if (!file.IsOpen()) return;
  if (entry.record.format != ffSig) {
    // The last half second may still wait in the buffer: a disk that refuses it leaves the
    // header counting what the disk holds, as after any failed write.
    if (afterFailedWrite || !file.Flush()) {
      entry.record.bytes = SoundBytesOnDisk(file, entry.record.format).value_or(entry.record.bytes);
    }
    WriteRecordingHeader(file, entry.record.bytes, entry.record.format);
  }
  file.Close();
}

}  // namespace tellan
