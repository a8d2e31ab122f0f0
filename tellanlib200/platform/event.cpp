/*
 * Keeps one flag under a mutex: Set() raises it, and a successful Wait() or TryWait() lowers it,
 * so several Set() calls before a wait count as one.
 */
#include "tellanlib200/platform/event.h"

namespace tellan {

void Event::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  // Notified after unlocking, so the woken thread need not block on the mutex.
  cv_.notify_one();
}

bool Event::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate covers a signal set before the wait began and ignores spurious wake-ups.
  if (!cv_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
  signalled_ = false;
  return true;
}

bool Event::TryWait() {
  std::lock_guard lock(mutex_);
  const bool was = signalled_;
  signalled_ = false;
  return was;
}

bool Event::IsSet() const {
  std::lock_guard lock(mutex_);
  return signalled_;
}

}  // namespace tellan
