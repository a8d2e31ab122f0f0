#include "monitor/event_stream.h"

namespace tellan::monitor {

void EventStream::Push(Message message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    if (queue_.size() >= capacity_) {
      queue_.pop_front();
      resync_ = true;
      ++dropped_;
    }
    queue_.push_back(std::move(message));
  }
  ready_.notify_one();
}

void EventStream::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

EventStream::Taken EventStream::Take(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, wait, [this] { return closed_ || !queue_.empty(); });
  Taken taken;
  taken.closed = closed_;
  taken.resync = resync_;
  if (resync_) {
    dropped_ += queue_.size();
    queue_.clear();
    resync_ = false;
  }
  taken.messages.assign(std::make_move_iterator(queue_.begin()),
                        std::make_move_iterator(queue_.end()));
  queue_.clear();
  return taken;
}

std::uint64_t EventStream::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::size_t EventStream::Waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace tellan::monitor
