#pragma once
// The library-wide recursive lock (a critical section on the original platform).
// Meets the standard Lockable requirements, so std::lock_guard / std::unique_lock work;
// LockGuard is the same scoped lock with clang's thread-safety attributes.
#include <mutex>

#include "tellanlib200/platform/thread_annotations.h"

namespace tellan {

class TELLAN_CAPABILITY("mutex") RecursiveLock {
 public:
  void lock() TELLAN_ACQUIRE() { mutex_.lock(); }
  bool try_lock() TELLAN_TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void unlock() TELLAN_RELEASE() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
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
