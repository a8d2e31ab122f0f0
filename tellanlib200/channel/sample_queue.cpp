/*
 * A fixed ring in which the count, not the indices, tells full from empty, so all 32 slots are
 * usable.
 */
#include "tellanlib200/channel/sample_queue.h"

namespace tellan {

SampleQueue::SampleQueue() : slots_(std::make_unique<std::array<SampleBlock, kBlocks>>()) {}

bool SampleQueue::Put(const SampleBlock& block) {
  // A moved-from queue keeps its count but has no slots, hence the pointer test.
  if (count_ == kBlocks || !slots_) return false;
  (*slots_)[static_cast<std::size_t>(write_)] = block;
  write_ = (write_ + 1) % kBlocks;
  ++count_;
  return true;
}

bool SampleQueue::Get(SampleBlock& block) {
  if (count_ == 0 || !slots_) return false;
  block = (*slots_)[static_cast<std::size_t>(read_)];
  read_ = (read_ + 1) % kBlocks;
  --count_;
  return true;
}

void SampleQueue::Clear() {
  if (slots_) slots_->fill(SampleBlock{});
  write_ = 0;
  read_ = 0;
  count_ = 0;
}

}  // namespace tellan
