#include "tellanlib200/channel/shared_block.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

namespace tellan {
namespace {

// The 32-bit fields of a CardArea are only 2-aligned for odd boards (the area is 209094 bytes
// long), so they are copied, not dereferenced.
std::uint32_t LoadU32(const std::byte* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
void StoreU32(std::byte* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

std::atomic_ref<std::uint16_t> U16At(std::byte* at) {
  return std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(at));
}
std::atomic_ref<std::uint8_t> U8At(std::byte* at) {
  return std::atomic_ref<std::uint8_t>(*reinterpret_cast<std::uint8_t*>(at));
}

static_assert(std::atomic_ref<std::uint16_t>::required_alignment <= 2);
static_assert(std::atomic_ref<std::uint8_t>::is_always_lock_free);

}  // namespace

SharedBlock::SharedBlock(std::span<std::byte> bytes) : bytes_(bytes) {
  if (reinterpret_cast<std::uintptr_t>(bytes.data()) % 2 != 0) {
    throw std::invalid_argument("SharedBlock: the bytes must be 2-byte aligned");
  }
  if (bytes.size() < block::CardAreaOffset(1)) {
    throw std::invalid_argument("SharedBlock: too small for one board");
  }
  capacity_ = static_cast<int>(std::min<std::size_t>(
      (bytes.size() - block::kHeaderSize) / block::kCardAreaSize, block::kMaxBoards));
}

bool SharedBlock::HasChannel(int card, int channel) const {
  return card >= 0 && card < capacity_ && channel >= 0 && channel < block::kChannelPlaces;
}

std::byte* SharedBlock::Area(int card) const {
  if (card < 0 || card >= capacity_) return nullptr;
  return bytes_.data() + block::CardAreaOffset(card);
}

std::optional<SharedBlock::Queue> SharedBlock::QueueOf(int card, int channel,
                                                       const block::QueueGeometry& geometry) const {
  if (!HasChannel(card, channel)) return std::nullopt;
  std::byte* base =
      Area(card) + geometry.offset + static_cast<std::size_t>(channel) * geometry.stride;
  return Queue{base, RingIndices(base, geometry.places), geometry.entrySize};
}

std::uint16_t* SharedBlock::StateWord(int card, int channel, std::size_t offset) const {
  if (!HasChannel(card, channel)) return nullptr;
  return reinterpret_cast<std::uint16_t*>(Area(card) + offset +
                                          2 * static_cast<std::size_t>(channel));
}

// ---- Start-up ----

bool SharedBlock::InitSharedBlock(std::uint32_t kitHandle, std::span<const BoardSetup> boards) {
  if (boards.size() > static_cast<std::size_t>(capacity_)) return false;
  StoreU32(bytes_.data() + block::kKitHandleOffset, kitHandle);
  StoreU32(bytes_.data() + block::kCardCountOffset, static_cast<std::uint32_t>(boards.size()));
  for (std::size_t c = 0; c < boards.size(); ++c) {
    const int card = static_cast<int>(c);
    std::byte* area = Area(card);
    // Relaxed: a card side that already polls the area needs no order among these bytes;
    // atomic only so that such polling is not a data race.
    U8At(area + block::kCardTypeOffset).store(boards[c].typeCode, std::memory_order_relaxed);
    U8At(area + block::kChannelCountOffset)
        .store(boards[c].channelCount, std::memory_order_relaxed);
    StoreU32(area + block::kMemoryWindowAddressOffset, boards[c].memoryWindowAddress);
    StoreU32(area + block::kBridgeAddressOffset, boards[c].bridgeAddress);
    ResetChannelQueues(card);
  }
  return true;
}

void SharedBlock::ResetChannelQueues(int card) {
  if (Area(card) == nullptr) return;
  // A corrupt count must not reach beyond the four places.
  const int channels = std::min<int>(ChannelCount(card), block::kChannelPlaces);
  for (int channel = 0; channel < channels; ++channel) {
    SetPlayState(card, channel, PlayState::kNone);
    SetRecordState(card, channel, RecordState::kNone);
    for (const auto* geometry :
         {&block::kCommandFifo, &block::kEventFifo, &block::kPlayRing, &block::kRecordRing}) {
      QueueOf(card, channel, *geometry)->indices.Reset();
    }
  }
}

void SharedBlock::ResetPlayRing(int card, int channel) {
  if (auto queue = QueueOf(card, channel, block::kPlayRing)) queue->indices.Reset();
}

void SharedBlock::ResetRecordRing(int card, int channel) {
  if (auto queue = QueueOf(card, channel, block::kRecordRing)) queue->indices.Reset();
}

// ---- Header and per-board words ----

std::uint32_t SharedBlock::KitHandle() const {
  return LoadU32(bytes_.data() + block::kKitHandleOffset);
}
std::uint32_t SharedBlock::CardCount() const {
  return LoadU32(bytes_.data() + block::kCardCountOffset);
}

std::uint32_t SharedBlock::MemoryWindowAddress(int card) const {
  const std::byte* area = Area(card);
  return area ? LoadU32(area + block::kMemoryWindowAddressOffset) : 0;
}
std::uint32_t SharedBlock::BridgeAddress(int card) const {
  const std::byte* area = Area(card);
  return area ? LoadU32(area + block::kBridgeAddressOffset) : 0;
}

std::uint8_t SharedBlock::BoardTypeCode(int card) const {
  std::byte* area = Area(card);
  // Relaxed: see InitSharedBlock.
  return area ? U8At(area + block::kCardTypeOffset).load(std::memory_order_relaxed) : 0;
}
std::uint8_t SharedBlock::ChannelCount(int card) const {
  std::byte* area = Area(card);
  // Relaxed: see InitSharedBlock.
  return area ? U8At(area + block::kChannelCountOffset).load(std::memory_order_relaxed) : 0;
}

// The heartbeat is a u32 that is only 2-aligned on odd boards, so it travels as two atomic
// 16-bit halves. A read racing an increment may pair halves of two values; the host only asks
// whether the word moved, and a torn value is still a moved one.
std::uint32_t SharedBlock::Heartbeat(int card) const {
  std::byte* area = Area(card);
  if (area == nullptr) return 0;
  // Relaxed: the counter publishes no other data.
  const std::uint32_t low = U16At(area + block::kHeartbeatOffset).load(std::memory_order_relaxed);
  const std::uint32_t high =
      U16At(area + block::kHeartbeatOffset + 2).load(std::memory_order_relaxed);
  return low | high << 16;
}

void SharedBlock::AdvanceHeartbeat(int card) {
  std::byte* area = Area(card);
  if (area == nullptr) return;
  const std::uint32_t next = Heartbeat(card) + 1;
  // Relaxed: as in Heartbeat(); the card side is the only writer.
  U16At(area + block::kHeartbeatOffset)
      .store(static_cast<std::uint16_t>(next), std::memory_order_relaxed);
  U16At(area + block::kHeartbeatOffset + 2)
      .store(static_cast<std::uint16_t>(next >> 16), std::memory_order_relaxed);
}

// State words. Release on store / acquire on load: a party that sees a new state also sees what
// the host did before setting it (for example a ring reset before playState = kStarted).
PlayState SharedBlock::GetPlayState(int card, int channel) const {
  std::uint16_t* word = StateWord(card, channel, block::kPlayStateOffset);
  return word ? PlayState{std::atomic_ref<std::uint16_t>(*word).load(std::memory_order_acquire)}
              : PlayState::kNone;
}
void SharedBlock::SetPlayState(int card, int channel, PlayState state) {
  if (std::uint16_t* word = StateWord(card, channel, block::kPlayStateOffset)) {
    std::atomic_ref<std::uint16_t>(*word).store(static_cast<std::uint16_t>(state),
                                                std::memory_order_release);
  }
}
RecordState SharedBlock::GetRecordState(int card, int channel) const {
  std::uint16_t* word = StateWord(card, channel, block::kRecordStateOffset);
  return word ? RecordState{std::atomic_ref<std::uint16_t>(*word).load(std::memory_order_acquire)}
              : RecordState::kNone;
}
void SharedBlock::SetRecordState(int card, int channel, RecordState state) {
  if (std::uint16_t* word = StateWord(card, channel, block::kRecordStateOffset)) {
    std::atomic_ref<std::uint16_t>(*word).store(static_cast<std::uint16_t>(state),
                                                std::memory_order_release);
  }
}

// ---- Queues ----
// Every producer: find the free place, write the entry, then Publish. Every consumer: find the
// waiting place, copy the entry, then Release. The index orderings are in ring_indices.h.

bool SharedBlock::PutCommand(int card, int channel, std::uint16_t code,
                             std::span<const std::uint16_t> data) {
  if (data.size() > static_cast<std::size_t>(block::kCommandDataWords)) return false;
  auto queue = QueueOf(card, channel, block::kCommandFifo);
  if (!queue) return false;
  const auto slot = queue->indices.ProducerSlot();
  if (!slot) return false;
  // Code, count and the given words only: the rest of the slot keeps an earlier command's words.
  std::byte* entry = queue->Entry(*slot);
  const auto count = static_cast<std::uint16_t>(data.size());
  std::memcpy(entry + block::kCommandCodeOffset, &code, sizeof code);
  std::memcpy(entry + block::kCommandCountOffset, &count, sizeof count);
  if (!data.empty()) std::memcpy(entry + block::kCommandDataOffset, data.data(), data.size_bytes());
  queue->indices.Publish(*slot);
  return true;
}

std::optional<CommandSlot> SharedBlock::TakeCommand(int card, int channel) {
  CommandSlot command;
  if (!Consume(QueueOf(card, channel, block::kCommandFifo), &command, sizeof command)) {
    return std::nullopt;
  }
  return command;
}

bool SharedBlock::Produce(const std::optional<Queue>& queue, const void* entry, std::size_t size) {
  if (!queue) return false;
  const auto slot = queue->indices.ProducerSlot();
  if (!slot) return false;
  std::memcpy(queue->Entry(*slot), entry, size);
  queue->indices.Publish(*slot);
  return true;
}

bool SharedBlock::Consume(const std::optional<Queue>& queue, void* entry, std::size_t size) {
  if (!queue) return false;
  const auto slot = queue->indices.ConsumerSlot();
  if (!slot) return false;
  std::memcpy(entry, queue->Entry(*slot), size);
  queue->indices.Release(*slot);
  return true;
}

bool SharedBlock::PutCardEvent(int card, int channel, const EventEntry& event) {
  return Produce(QueueOf(card, channel, block::kEventFifo), &event, sizeof event);
}

std::optional<EventEntry> SharedBlock::ReadCardEvent(int card, int channel) {
  EventEntry event;
  if (!Consume(QueueOf(card, channel, block::kEventFifo), &event, sizeof event))
    return std::nullopt;
  return event;
}

bool SharedBlock::PutPlayEntry(int card, int channel, const PlayEntry& entry) {
  return Produce(QueueOf(card, channel, block::kPlayRing), entry.data(), sizeof entry);
}

bool SharedBlock::TakePlayEntry(int card, int channel, PlayEntry& out) {
  return Consume(QueueOf(card, channel, block::kPlayRing), out.data(), sizeof out);
}

bool SharedBlock::PutRecordEntry(int card, int channel, const RecordEntry& entry) {
  return Produce(QueueOf(card, channel, block::kRecordRing), entry.data(), sizeof entry);
}

bool SharedBlock::GetRecordEntry(int card, int channel, RecordEntry& out) {
  return Consume(QueueOf(card, channel, block::kRecordRing), out.data(), sizeof out);
}

int SharedBlock::PlayRingFill(int card, int channel) const {
  auto queue = QueueOf(card, channel, block::kPlayRing);
  return queue ? queue->indices.Count() : 0;
}
void SharedBlock::DropWaitingCommands(int card, int channel) {
  if (auto queue = QueueOf(card, channel, block::kCommandFifo)) queue->indices.Withdraw();
}

int SharedBlock::WaitingCommands(int card, int channel) const {
  auto queue = QueueOf(card, channel, block::kCommandFifo);
  return queue ? queue->indices.Count() : 0;
}
int SharedBlock::WaitingEvents(int card, int channel) const {
  auto queue = QueueOf(card, channel, block::kEventFifo);
  return queue ? queue->indices.Count() : 0;
}
int SharedBlock::RecordRingFill(int card, int channel) const {
  auto queue = QueueOf(card, channel, block::kRecordRing);
  return queue ? queue->indices.Count() : 0;
}

}  // namespace tellan
