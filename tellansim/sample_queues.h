#pragma once
// The sample buffers of a line, stepped 16 samples at a time: SampleQueue holds sound waiting to
// be heard (first in, first out), CaptureRing the newest sound received, up to a limit. Both keep
// their samples contiguous, so a step copies one run of memory, and neither frees or allocates
// per step. Not thread-safe: the line's lock guards them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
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

class CaptureRing {
 public:
  explicit CaptureRing(std::size_t limit) : limit_(limit) {}

  std::size_t size() const { return samples_.size(); }
  std::size_t Limit() const { return limit_; }

  // Keeps the newest `limit` samples, oldest first; frees what a smaller limit no longer needs.
  void SetLimit(std::size_t limit) {
    std::vector<std::int16_t> kept = Contents();
    if (kept.size() > limit)
      kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(limit));
    kept.shrink_to_fit();
    samples_ = std::move(kept);
    next_ = 0;
    limit_ = limit;
  }

  // Adds samples after the newest, dropping the oldest beyond the limit.
  void Append(std::span<const std::int16_t> samples) {
    if (limit_ == 0) return;
    if (samples.size() > limit_) samples = samples.last(limit_);
    const std::size_t grow = std::min(samples.size(), limit_ - samples_.size());
    // One allocation of the whole ring: growing by doubling would leave the freed steps behind
    // in the heap (a megabyte a line at the default limit).
    if (samples_.size() + grow > samples_.capacity()) samples_.reserve(limit_);
    samples_.insert(samples_.end(), samples.begin(),
                    samples.begin() + static_cast<std::ptrdiff_t>(grow));
    // The ring is full from here on: `next_` is both the oldest sample and where the next goes.
    for (std::size_t i = grow; i < samples.size(); ++i) {
      samples_[next_] = samples[i];
      if (++next_ == limit_) next_ = 0;
    }
  }

  // The samples kept, oldest first.
  std::vector<std::int16_t> Contents() const {
    std::vector<std::int16_t> out;
    out.reserve(samples_.size());
    out.insert(out.end(), samples_.begin() + static_cast<std::ptrdiff_t>(next_), samples_.end());
    out.insert(out.end(), samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(next_));
    return out;
  }

  void clear() {
    samples_.clear();
    next_ = 0;
  }

 private:
  std::size_t limit_;
  std::vector<std::int16_t> samples_;  // grows to limit_, then wraps
  std::size_t next_ = 0;               // while full: the oldest sample, overwritten next
};

}  // namespace tellan::sim
