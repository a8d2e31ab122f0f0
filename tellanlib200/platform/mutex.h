#pragma once
// A plain (not recursive) lock with clang's thread-safety attributes, and its scoped holder.
// Meets the standard Lockable requirements; MutexLock is the annotated std::lock_guard.
#include <mutex>

#include "tellanlib200/platform/thread_annotations.h"

namespace tellan {

class TELLAN_CAPABILITY("mutex") Mutex {
 public:
  void lock() TELLAN_ACQUIRE() { mutex_.lock(); }
  bool try_lock() TELLAN_TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void unlock() TELLAN_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds a Mutex for its scope.
class TELLAN_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) TELLAN_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() TELLAN_RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace tellan
