#pragma once
// SharedBlock: the view both parties use on the block of DMA memory they share (layout in
// shared_block_layout.h). The host library and the card side (the simulated card engine here)
// each call their own half of the functions below; each queue has one producer and one
// consumer, and each index one writer:
//
//   queue          producer (writes entries, write index)   consumer (copies, read index)
//   CommandFifo    host: PutCommand (via EnqueueCommand)    card: TakeCommand
//   EventFifo      card: PutCardEvent                       host: ReadCardEvent
//   PlayRing       host: PutPlayEntry                       card: TakePlayEntry
//   RecordRing     card: PutRecordEntry                     host: GetRecordEntry
//
// Host-side writers (the control's thread and the event reader thread) must hold libraryLock,
// so that two host threads never advance the same index at once; the card side runs one thread
// per board. No lock is shared with the card side: the acquire/release order on the indices
// (ring_indices.h) is what makes an entry complete before the other side sees it.
//
// Every function takes a 0-based board `card` and channel `channel`. A board outside the block
// or a channel outside 0..3 is never touched: queue operations then report full / empty / 0 and
// setters do nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tellanlib200/channel/ring_indices.h"
#include "tellanlib200/channel/shared_block_layout.h"

namespace tellan {

class SharedBlock {
 public:
  // What start-up knows about one board in use.
  struct BoardSetup {
    std::uint8_t typeCode = block::kBoxBoardType;  // byte 12
    std::uint8_t channelCount = 4;                 // byte 13: channelsPerCard
    std::uint32_t memoryWindowAddress = 0;         // kernel address of the BAR 2 resource
    std::uint32_t bridgeAddress = 0;               // kernel address of the BAR 0 resource
  };

  // Views `bytes` as a block; it does not own them and keeps no other state, so any number of
  // views of the same bytes agree. Throws std::invalid_argument when the bytes are not 2-byte
  // aligned or too short for the header and one CardArea.
  explicit SharedBlock(std::span<std::byte> bytes);

  std::span<std::byte> Bytes() const { return bytes_; }
  // Boards whose CardArea fits in the bytes, at most ten.
  int BoardCapacity() const { return capacity_; }
  bool HasChannel(int card, int channel) const;

  // ---- Start-up (host) ----

  // Writes the header (kit handle, board count) and, for each board, type code, channel count
  // and the two kernel addresses, then ResetChannelQueues. The heartbeat is left alone. Returns
  // false, writing nothing, when more boards are given than the block holds.
  bool InitSharedBlock(std::uint32_t kitHandle, std::span<const BoardSetup> boards);
  // For each channel of the board (count from byte 13, at most 4): both indices of the four
  // queues and the playState and recordState words to 0. Places beyond the count are untouched.
  void ResetChannelQueues(int card);
  // Stream starts: both indices of one ring to 0. The other party must have stopped using it.
  void ResetPlayRing(int card, int channel);
  void ResetRecordRing(int card, int channel);

  // ---- Header and per-board words ----
  // Written at start-up before any board runs, so plain (non-atomic) accesses.
  std::uint32_t KitHandle() const;
  std::uint32_t CardCount() const;
  std::uint32_t MemoryWindowAddress(int card) const;
  std::uint32_t BridgeAddress(int card) const;
  std::uint8_t BoardTypeCode(int card) const;
  std::uint8_t ChannelCount(int card) const;

  // The card side's liveness counter. The host only reads it (a change is all it looks for).
  std::uint32_t Heartbeat(int card) const;
  // Card side: heartbeat + 1.
  void AdvanceHeartbeat(int card);

  // State words: written by the host, read by the event reader thread and the card side.
  PlayState GetPlayState(int card, int channel) const;
  void SetPlayState(int card, int channel, PlayState state);
  RecordState GetRecordState(int card, int channel) const;
  void SetRecordState(int card, int channel, RecordState state);

  // ---- Host side of the queues ----

  // Fills the next command slot (code, count = data.size(), then the data words; the slot's
  // other words keep what an earlier command left) and publishes it. False, writing nothing,
  // when 14 commands already wait or more than 30 words are given. The host calls this through
  // EnqueueCommand, which holds libraryLock.
  bool PutCommand(int card, int channel, std::uint16_t code, std::span<const std::uint16_t> data);
  // Forgets the commands that wait on the channel. Only while the board's DSP is held: nothing
  // takes commands then. Under libraryLock, like every host write to the FIFO.
  void DropWaitingCommands(int card, int channel);
  // Takes the event at the read index, or nothing when the FIFO is empty.
  std::optional<EventEntry> ReadCardEvent(int card, int channel);
  // Appends one entry; false, changing nothing, when the ring is full (399 waiting).
  bool PutPlayEntry(int card, int channel, const PlayEntry& entry);
  // Entries waiting in the play ring, 0..399.
  int PlayRingFill(int card, int channel) const;
  // Copies the entry at the read index into `out` and frees it; false when the ring is empty.
  bool GetRecordEntry(int card, int channel, RecordEntry& out);

  // ---- Card side of the queues ----

  // Takes the next command (all 30 data words as the slot holds them), or nothing when empty.
  std::optional<CommandSlot> TakeCommand(int card, int channel);
  // Appends one card event; false when 14 events already wait.
  bool PutCardEvent(int card, int channel, const EventEntry& event);
  // Copies the next play entry into `out` and frees it; false when the ring is empty.
  bool TakePlayEntry(int card, int channel, PlayEntry& out);
  // Appends one record entry; false, never overwriting, when the ring is full (119 waiting).
  bool PutRecordEntry(int card, int channel, const RecordEntry& entry);

  // Waiting entries of the other queues, for either side.
  int WaitingCommands(int card, int channel) const;
  int WaitingEvents(int card, int channel) const;
  int RecordRingFill(int card, int channel) const;

 private:
  struct Queue {
    std::byte* base;  // the queue's first byte (its write index)
    RingIndices indices;
    std::size_t entrySize;
    std::byte* Entry(std::uint16_t slot) const {
      return base + block::kQueueEntriesOffset + slot * entrySize;
    }
  };

  std::byte* Area(int card) const;  // nullptr for a board outside the block
  std::optional<Queue> QueueOf(int card, int channel, const block::QueueGeometry& geometry) const;
  // The u16 state word at `offset` of the area, channel `channel`; nullptr when out of range.
  std::uint16_t* StateWord(int card, int channel, std::size_t offset) const;
  // Whole-entry producer and consumer steps; false when the queue is absent, full or empty.
  static bool Produce(const std::optional<Queue>& queue, const void* entry, std::size_t size);
  static bool Consume(const std::optional<Queue>& queue, void* entry, std::size_t size);

  std::span<std::byte> bytes_;
  int capacity_ = 0;
};

}  // namespace tellan
