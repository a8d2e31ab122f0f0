#pragma once
// Raw samples between the application and a port: the SampleBlock the application exchanges
// with GetSamples / PutSamples, and the SampleQueue of 32 blocks that holds them between those
// methods (control's thread) and the event reader's pass (sample_stream.h).
//
// Threads: a queue is used only while holding libraryLock; it has no lock of its own. Its slots
// are allocated once, with the queue, so Put, Get and Clear never allocate.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "tellanlib200/channel/shared_block_layout.h"

namespace tellan {

inline constexpr int kSampleBlockSamples = block::kRecordEntrySamples;  // 160: 20 ms

// A tag and 160 signed 16-bit linear samples (322 bytes). In the queue to the application the
// tag is the stream's running sequence number; in the queue to the card it says what to do
// with the block (kPlaySamplesTag: play it; anything else: drop it).
struct SampleBlock {
  std::int16_t tag = 0;
  std::array<std::int16_t, kSampleBlockSamples> samples{};
};
static_assert(sizeof(SampleBlock) == 322);
static_assert(std::is_trivially_copyable_v<SampleBlock>);

// The tag of a block the card is to play.
inline constexpr std::int16_t kPlaySamplesTag = 0x80;

// A ring of 32 blocks: write and read indices 0..31 and a count 0..32.
class SampleQueue {
 public:
  static constexpr int kBlocks = 32;

  SampleQueue();
  SampleQueue(SampleQueue&&) noexcept = default;
  SampleQueue& operator=(SampleQueue&&) noexcept = default;

  // Copies the block into the next slot; false, changing nothing, when 32 blocks are held.
  bool Put(const SampleBlock& block);
  // Copies the oldest block out and frees its slot; false when the queue is empty.
  bool Get(SampleBlock& block);
  // Every slot zeroed, both indices and the count 0.
  void Clear();
  int Count() const { return count_; }

 private:
  std::unique_ptr<std::array<SampleBlock, kBlocks>> slots_;
  int write_ = 0;
  int read_ = 0;
  int count_ = 0;
};

}  // namespace tellan
