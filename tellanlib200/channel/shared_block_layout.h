#pragma once
// Byte layout of the SharedBlock, the one block of DMA memory through which the library and the
// card side (kernel plug-in and DSP firmware) exchange commands, card events, audio and the
// heartbeat. The card side reads the same bytes, so every number here is fixed: all multi-byte
// fields are little-endian, offsets are bytes.
//
//   block    = header (8 bytes) + one CardArea per board
//   CardArea = addresses, heartbeat, type, channel count, state words,
//              then four places each of CommandFifo, EventFifo, PlayRing, RecordRing
//   queue    = u16 write index, u16 read index, then its fixed entries
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tellan {

// The block is read and written in place with native 16-bit accesses (the ring indices must be
// atomics), so the host has to share the card side's byte order.
static_assert(std::endian::native == std::endian::little, "the SharedBlock is little-endian");

namespace block {

// Header.
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kKitHandleOffset = 0;  // u32: value of the opened kit device handle
inline constexpr std::size_t kCardCountOffset = 4;  // u32: number of boards in use

// CardArea, offsets relative to the start of the board's area.
inline constexpr std::size_t kCardAreaSize = 209094;
inline constexpr std::size_t kMemoryWindowAddressOffset = 0;  // u32: kernel address of BAR 2
inline constexpr std::size_t kBridgeAddressOffset = 4;        // u32: kernel address of BAR 0
inline constexpr std::size_t kHeartbeatOffset = 8;            // u32: advanced by the card side
inline constexpr std::size_t kCardTypeOffset = 12;            // u8: 1 box model, 2 single-line
inline constexpr std::size_t kChannelCountOffset = 13;        // u8: 4 or 1
inline constexpr std::size_t kRecordStateOffset = 14;         // u16 x 4
inline constexpr std::size_t kPlayStateOffset = 22;           // u16 x 4
inline constexpr std::size_t kCommandFifoOffset = 30;
inline constexpr std::size_t kCommandFifoSize = 964;
inline constexpr std::size_t kEventFifoOffset = 3886;
inline constexpr std::size_t kEventFifoSize = 94;
inline constexpr std::size_t kPlayRingOffset = 4262;
inline constexpr std::size_t kPlayRingSize = 12804;
inline constexpr std::size_t kRecordRingOffset = 55478;
inline constexpr std::size_t kRecordRingSize = 38404;
// Every per-channel array has four places whatever the board's channel count.
inline constexpr int kChannelPlaces = 4;

// Every queue starts with its two indices; each index has exactly one writer.
inline constexpr std::size_t kWriteIndexOffset = 0;  // u16, written by the producer
inline constexpr std::size_t kReadIndexOffset = 2;   // u16, written by the consumer
inline constexpr std::size_t kQueueEntriesOffset = 4;

// CommandFifo: host produces, card side consumes.
inline constexpr std::uint16_t kCommandSlots = 15;
inline constexpr std::size_t kCommandSlotSize = 64;
inline constexpr std::size_t kCommandCodeOffset = 0;   // u16
inline constexpr std::size_t kCommandCountOffset = 2;  // u16
inline constexpr std::size_t kCommandDataOffset = 4;   // u16 x 30
inline constexpr int kCommandDataWords = 30;

// EventFifo: card side produces, host consumes.
inline constexpr std::uint16_t kEventEntries = 15;
inline constexpr std::size_t kEventEntrySize = 6;
inline constexpr std::size_t kEventTagOffset = 0;   // u16, the card side's own; the host ignores it
inline constexpr std::size_t kEventCodeOffset = 2;  // u16
inline constexpr std::size_t kEventDataOffset = 4;  // u16

// PlayRing: host produces 2 ms entries, card side plays them.
inline constexpr std::uint16_t kPlayEntries = 400;
inline constexpr int kPlayEntrySamples = 16;
inline constexpr std::size_t kPlayEntrySize = 32;

// RecordRing: card side produces 20 ms entries, host drains them.
inline constexpr std::uint16_t kRecordEntries = 120;
inline constexpr int kRecordEntrySamples = 160;
inline constexpr std::size_t kRecordEntrySize = 320;

// Where each per-channel queue kind sits in a CardArea and how its entries are laid out.
struct QueueGeometry {
  std::size_t offset;     // of channel 0's queue, from the start of the CardArea
  std::size_t stride;     // from one channel's queue to the next
  std::uint16_t places;   // N of the ring rules
  std::size_t entrySize;  // bytes per entry
};
inline constexpr QueueGeometry kCommandFifo{kCommandFifoOffset, kCommandFifoSize, kCommandSlots,
                                            kCommandSlotSize};
inline constexpr QueueGeometry kEventFifo{kEventFifoOffset, kEventFifoSize, kEventEntries,
                                          kEventEntrySize};
inline constexpr QueueGeometry kPlayRing{kPlayRingOffset, kPlayRingSize, kPlayEntries,
                                         kPlayEntrySize};
inline constexpr QueueGeometry kRecordRing{kRecordRingOffset, kRecordRingSize, kRecordEntries,
                                           kRecordEntrySize};

// Board type codes of byte 12.
inline constexpr std::uint8_t kBoxBoardType = 1;         // box PCI model, 4 channels
inline constexpr std::uint8_t kSingleLineBoardType = 2;  // single-line PCI model, 1 channel

// The block has room for ten boards at most; that is the most the library serves.
inline constexpr int kMaxBoards = 10;

constexpr std::size_t CardAreaOffset(int card) {
  return kHeaderSize + static_cast<std::size_t>(card) * kCardAreaSize;
}

// The block is allocated for two boards when fewer than three are in use, else for ten.
constexpr std::size_t SharedBlockSize(int cardCount) {
  return CardAreaOffset(cardCount < 3 ? 2 : kMaxBoards);
}

static_assert(kCommandSlotSize == kCommandDataOffset + 2 * kCommandDataWords);
static_assert(kCommandFifoSize == kQueueEntriesOffset + kCommandSlots * kCommandSlotSize);
static_assert(kEventFifoSize == kQueueEntriesOffset + kEventEntries * kEventEntrySize);
static_assert(kPlayEntrySize == 2 * kPlayEntrySamples);
static_assert(kPlayRingSize == kQueueEntriesOffset + kPlayEntries * kPlayEntrySize);
static_assert(kRecordEntrySize == 2 * kRecordEntrySamples);
static_assert(kRecordRingSize == kQueueEntriesOffset + kRecordEntries * kRecordEntrySize);
static_assert(kPlayStateOffset == kRecordStateOffset + 2 * kChannelPlaces);
static_assert(kCommandFifoOffset == kPlayStateOffset + 2 * kChannelPlaces);
static_assert(kEventFifoOffset == kCommandFifoOffset + kChannelPlaces * kCommandFifoSize);
static_assert(kPlayRingOffset == kEventFifoOffset + kChannelPlaces * kEventFifoSize);
static_assert(kRecordRingOffset == kPlayRingOffset + kChannelPlaces * kPlayRingSize);
static_assert(kCardAreaSize == kRecordRingOffset + kChannelPlaces * kRecordRingSize);
static_assert(SharedBlockSize(2) == 418196 && SharedBlockSize(3) == 2090948);
// Every 16-bit word of every board sits at an even offset, so a 2-aligned block suffices for the
// atomic index accesses.
static_assert(kCardAreaSize % 2 == 0 && kHeaderSize % 2 == 0);

}  // namespace block

// One command as it sits in a CommandFifo slot. Only the first `count` data words belong to the
// command; the others keep whatever an earlier command left in the slot.
struct CommandSlot {
  std::uint16_t code = 0;
  std::uint16_t count = 0;
  std::array<std::uint16_t, block::kCommandDataWords> data{};
};

// One card event as it sits in an EventFifo entry.
struct EventEntry {
  std::uint16_t tag = 0;  // the card side's first word; the host never reads it
  std::uint16_t code = 0;
  std::uint16_t data = 0;
};

// 16 samples (2 ms) of 16-bit linear audio to the card.
using PlayEntry = std::array<std::int16_t, block::kPlayEntrySamples>;
// 160 samples (20 ms) of 16-bit linear audio from the card.
using RecordEntry = std::array<std::int16_t, block::kRecordEntrySamples>;

// The entry types are copied byte for byte into and out of the block.
static_assert(sizeof(CommandSlot) == block::kCommandSlotSize);
static_assert(sizeof(EventEntry) == block::kEventEntrySize);
static_assert(sizeof(PlayEntry) == block::kPlayEntrySize);
static_assert(sizeof(RecordEntry) == block::kRecordEntrySize);
static_assert(std::is_trivially_copyable_v<CommandSlot> && std::is_standard_layout_v<CommandSlot>);
static_assert(std::is_trivially_copyable_v<EventEntry> && std::is_standard_layout_v<EventEntry>);

// `playState` word of a channel: written by the host (file play, sample streams, digit stops, the
// play-finished event), read by the event reader thread and, as it likes, by the card side.
enum class PlayState : std::uint16_t {
  kNone = 0,         // no playing on the channel
  kChunkQueued = 1,  // the last chunk of file data is queued completely; read the next chunk
  kEndOfFile = 2,    // closing silence queued and file closed; waiting for the card's event
  kRingWasFull = 3,  // the ring was full; resume at the saved position of the current chunk
  kStarted = 4,      // a play or a sample stream to the card just started; read data
};

// `recordState` word of a channel: written by the host only. Recording starts and stops through
// this word alone; no command accompanies it.
enum class RecordState : std::uint16_t {
  kNone = 0,         // no recording
  kRecording = 1,    // file recording in progress; the reader drains the ring into the file
  kStarted = 2,      // a file recording was just started; the reader turns it into kRecording
  kStreamToApp = 4,  // samples are streamed to the application
};

}  // namespace tellan
