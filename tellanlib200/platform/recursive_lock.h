#pragma once
// The library-wide recursive lock (a critical section on the original platform).
// Meets the standard Lockable requirements, so std::lock_guard / std::unique_lock work.
#include <mutex>

namespace tellan {

class RecursiveLock {
 public:
  void lock() { mutex_.lock(); }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace tellan
