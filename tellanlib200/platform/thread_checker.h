#pragma once
// Says which thread owns an object and checks it where the object is used: the control's port
// methods and the dispatcher run on the control's thread only (the thread that started the
// library). A check that fails prints where and aborts, in builds with TELLAN_THREAD_CHECKS
// (Debug and the sanitizer builds); elsewhere the checks cost nothing.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tellan {

class ThreadChecker {
 public:
  // The calling thread owns the object from now on.
  void Attach() { owner_.store(std::this_thread::get_id(), std::memory_order_relaxed); }
  // No thread owns it (any thread may use it).
  void Detach() { owner_.store(std::thread::id{}, std::memory_order_relaxed); }

  // True on the owning thread, or while no thread owns it. Relaxed ordering is enough: the
  // owner is set by the thread that then uses the object, and a foreign thread reading a stale
  // value still sees a thread that is not its own.
  bool OnOwnerThread() const {
    const std::thread::id owner = owner_.load(std::memory_order_relaxed);
    return owner == std::thread::id{} || owner == std::this_thread::get_id();
  }

 private:
  std::atomic<std::thread::id> owner_{};
};

[[noreturn]] inline void WrongThread(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: %s called from a thread other than its owner's\n", file, line, what);
  std::abort();
}

}  // namespace tellan

#if defined(TELLAN_THREAD_CHECKS)
#define TELLAN_CHECK_THREAD(checker, what)                                           \
  do {                                                                               \
    if (!(checker).OnOwnerThread()) ::tellan::WrongThread(what, __FILE__, __LINE__); \
  } while (false)
#else
#define TELLAN_CHECK_THREAD(checker, what) \
  do {                                     \
  } while (false)
#endif
