#pragma once
// The library-wide recursive lock (a critical section on the original platform).
// Meets the standard Lockable requirements, so std::lock_guard / std::unique_lock work;
// LockGuard is the same scoped lock with clang's thread-safety attributes.
#include <atomic>
#include <mutex>
#include <thread>

#include "tellanlib200/platform/thread_annotations.h"

namespace tellan {

class TELLAN_CAPABILITY("mutex") RecursiveLock {
 public:
  void lock() TELLAN_ACQUIRE() {
    mutex_.lock();
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  bool try_lock() TELLAN_TRY_ACQUIRE(true) {
    if (!mutex_.try_lock()) return false;
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }
  void unlock() TELLAN_RELEASE() {
    if (--depth_ == 0) owner_.store(std::thread::id{}, std::memory_order_relaxed);
    mutex_.unlock();
  }

  // Whether the calling thread holds the lock: work that must not run under it (a file system
  // call) asks, and leaves itself to someone else when it does. Relaxed ordering is enough: only
  // the holder stores its own id, so a thread reads its own id only while it holds the lock.
  bool HeldByThisThread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  std::recursive_mutex mutex_;
  int depth_ = 0;  // the holder's only
  std::atomic<std::thread::id> owner_{};
};

// Holds a RecursiveLock for its scope.
class TELLAN_SCOPED_CAPABILITY LockGuard {
 public:
  explicit LockGuard(RecursiveLock& lock) TELLAN_ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
  ~LockGuard() TELLAN_RELEASE() { lock_.unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  RecursiveLock& lock_;
};

}  // namespace tellan
