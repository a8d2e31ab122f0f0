#pragma once
// The sample buffers of a line, stepped 16 samples at a time: SampleQueue holds sound waiting to
// be heard (first in, first out), CaptureRing the newest sound received, up to a limit. Both keep
// their samples contiguous, so a step copies one run of memory, and neither frees or allocates
// per step. Not thread-safe: the line's lock guards them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tellan::sim {

class SampleQueue {
 public:
  std::size_t size() const { return samples_.size() - head_; }
  bool empty() const { return head_ == samples_.size(); }

  void Append(std::span<const std::int16_t> samples) {
    // Taken samples are dropped once they are half the buffer: each sample moves at most once.
    if (head_ > 0 && head_ >= samples_.size() / 2) {
      samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    samples_.insert(samples_.end(), samples.begin(), samples.end());
  }

  // Moves the oldest samples into `out`, as many as it holds and there are; returns how many.
  std::size_t Take(std::span<std::int16_t> out) {
    const std::size_t n = std::min(out.size(), size());
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(head_), n, out.begin());
    head_ += n;
    if (empty()) clear();
    return n;
  }

  void clear() {
    samples_.clear();
    head_ = 0;
  }

 private:
  std::vector<std::int16_t> samples_;
  std::size_t head_ = 0;  // the oldest sample not taken
};

// The ring's memory: a private anonymous mapping, so the kernel hands out pages only as samples
// reach them and takes them all back when the ring goes. From the heap, a megabyte a line freed
// on the card side's thread stayed with the allocator after its installation was gone.
class MappedSamples {
 public:
  MappedSamples() = default;
  explicit MappedSamples(std::size_t count);
  ~MappedSamples();
  MappedSamples(MappedSamples&& other) noexcept { swap(other); }
  MappedSamples& operator=(MappedSamples&& other) noexcept {
    MappedSamples(std::move(other)).swap(*this);
    return *this;
  }
  MappedSamples(const MappedSamples&) = delete;
  MappedSamples& operator=(const MappedSamples&) = delete;

  std::int16_t* data() const { return data_; }
  std::size_t capacity() const { return count_; }
  void swap(MappedSamples& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
  }

 private:
  std::int16_t* data_ = nullptr;
  std::size_t count_ = 0;
};

class CaptureRing {
 public:
  explicit CaptureRing(std::size_t limit) : limit_(limit) {}

  std::size_t size() const { return size_; }
  std::size_t Limit() const { return limit_; }

  // Keeps the newest `limit` samples, oldest first; frees what a smaller limit no longer needs.
  void SetLimit(std::size_t limit) {
    std::vector<std::int16_t> kept = Contents();
    if (kept.size() > limit)
      kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(limit));
    clear();
    limit_ = limit;
    Append(kept);
  }

  // Adds samples after the newest, dropping the oldest beyond the limit.
  void Append(std::span<const std::int16_t> samples) {
    if (limit_ == 0 || samples.empty()) return;
    if (samples.size() > limit_) samples = samples.last(limit_);
    if (buffer_.capacity() == 0) buffer_ = MappedSamples(limit_);
    std::int16_t* ring = buffer_.data();
    // While filling, `next_` is size_; once full, it is both the oldest sample and where the
    // next one goes.
    while (!samples.empty()) {
      const std::size_t n = std::min(samples.size(), limit_ - next_);
      std::copy_n(samples.begin(), n, ring + next_);
      samples = samples.subspan(n);
      next_ += n;
      size_ = std::max(size_, next_);
      if (next_ == limit_) next_ = 0;
    }
  }

  // The samples kept, oldest first.
  std::vector<std::int16_t> Contents() const {
    std::vector<std::int16_t> out;
    out.reserve(size_);
    const std::int16_t* ring = buffer_.data();
    if (size_ == limit_) out.insert(out.end(), ring + next_, ring + size_);
    out.insert(out.end(), ring, ring + (size_ == limit_ ? next_ : size_));
    return out;
  }

  void clear() {
    buffer_ = MappedSamples();
    size_ = 0;
    next_ = 0;
  }

 private:
  std::size_t limit_;
  MappedSamples buffer_;  // limit_ samples, mapped at the first append
  std::size_t size_ = 0;  // samples kept
  std::size_t next_ = 0;  // where the next sample goes
};

}  // namespace tellan::sim
