#pragma once
// The ring rules every queue of the SharedBlock follows (command and event FIFOs with N = 15, the
// play ring with N = 400, the record ring with N = 120), and the one-producer / one-consumer
// protocol on its two 16-bit indices.
//
// Rules: empty when read == write; full when the next write index equals read, so one place
// always stays empty and a ring holds at most N - 1 entries; an index that reaches N becomes 0.
// The producer writes the entry at its write index and only then advances the write index; the
// consumer copies the entry at its read index and only then advances the read index.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "tellanlib200/channel/shared_block_layout.h"

namespace tellan {

constexpr std::uint16_t RingNext(std::uint16_t index, std::uint16_t n) {
  return static_cast<std::uint16_t>(index + 1 >= n ? 0 : index + 1);
}
constexpr bool RingEmpty(std::uint16_t write, std::uint16_t read) { return write == read; }
constexpr bool RingFull(std::uint16_t write, std::uint16_t read, std::uint16_t n) {
  return RingNext(write, n) == read;
}
// Entries waiting: write - read when write >= read, else n - read + write.
constexpr int RingCount(std::uint16_t write, std::uint16_t read, std::uint16_t n) {
  return write >= read ? write - read : n - read + write;
}

// A view over the two indices of one queue in the block (u16 write index at byte 0, u16 read
// index at byte 2). The card side is another thread (or a DMA master), so both indices are only
// touched through std::atomic_ref; entries themselves are plain bytes, made safe by the ordering
// of the index accesses described at each function.
//
// The indices live in memory the other party can write, so an index outside 0..n-1 is treated
// as a broken ring: the producer sees it full, the consumer sees it empty, the count is 0. No
// entry is ever addressed outside the ring.
class RingIndices {
 public:
  static_assert(std::atomic_ref<std::uint16_t>::is_always_lock_free,
                "the card side cannot take a lock: the indices must be lock-free atomics");

  // `at` points to the write index (2-aligned); `n` is the number of places.
  RingIndices(std::byte* at, std::uint16_t n) : at_(at), n_(n) {}

  // Producer: the place to fill next, or nothing when the ring is full.
  std::optional<std::uint16_t> ProducerSlot() const {
    // Relaxed: only the producer writes this index (host writers serialise on libraryLock), so
    // it reads back its own last store.
    const std::uint16_t write = WriteIndex().load(std::memory_order_relaxed);
    // Acquire: pairs with the consumer's release in Release(), so the consumer's copy out of the
    // place we are about to overwrite has finished before we write it.
    const std::uint16_t read = ReadIndex().load(std::memory_order_acquire);
    if (write >= n_ || RingFull(write, read, n_)) return std::nullopt;
    return write;
  }
  // Producer: after filling `slot` (from ProducerSlot), hand it to the consumer.
  void Publish(std::uint16_t slot) const {
    // Release: the entry's bytes, written before this store, are visible to a consumer that
    // reads this index with acquire.
    WriteIndex().store(RingNext(slot, n_), std::memory_order_release);
  }

  // Consumer: the place to copy next, or nothing when the ring is empty.
  std::optional<std::uint16_t> ConsumerSlot() const {
    // Relaxed: only the consumer writes this index.
    const std::uint16_t read = ReadIndex().load(std::memory_order_relaxed);
    // Acquire: pairs with the producer's release in Publish(), so the entry's bytes are visible.
    const std::uint16_t write = WriteIndex().load(std::memory_order_acquire);
    if (read >= n_ || RingEmpty(write, read)) return std::nullopt;
    return read;
  }
  // Consumer: after copying `slot` (from ConsumerSlot), give the place back to the producer.
  void Release(std::uint16_t slot) const {
    // Release: our copy out of the entry is complete before the producer may reuse the place.
    ReadIndex().store(RingNext(slot, n_), std::memory_order_release);
  }

  // Entries waiting, 0..n-1; callable from either side.
  int Count() const {
    // Acquire on both: this may be either side's view of the other's index; the count is only
    // a snapshot, but it never runs ahead of the entries it counts.
    const std::uint16_t write = WriteIndex().load(std::memory_order_acquire);
    const std::uint16_t read = ReadIndex().load(std::memory_order_acquire);
    if (write >= n_ || read >= n_) return 0;
    return RingCount(write, read, n_);
  }

  // Both indices to 0. Used when a stream starts and at start-up; the other party must not be
  // using the ring at that moment (the stream it served has been stopped).
  void Reset() const {
    // Release: whatever the resetting side wrote before (state words, entries) is visible to a
    // party that later reads these indices with acquire.
    ReadIndex().store(0, std::memory_order_release);
    WriteIndex().store(0, std::memory_order_release);
  }

  // Producer: forgets the entries that wait, moving the write index back onto the read index.
  // The consumer must not be taking entries at that moment (a held DSP takes no commands).
  void Withdraw() const {
    WriteIndex().store(ReadIndex().load(std::memory_order_acquire), std::memory_order_release);
  }

  std::uint16_t Places() const { return n_; }

 private:
  std::atomic_ref<std::uint16_t> WriteIndex() const { return Word(block::kWriteIndexOffset); }
  std::atomic_ref<std::uint16_t> ReadIndex() const { return Word(block::kReadIndexOffset); }
  std::atomic_ref<std::uint16_t> Word(std::size_t offset) const {
    return std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(at_ + offset));
  }

  std::byte* at_;
  std::uint16_t n_;
};

}  // namespace tellan
