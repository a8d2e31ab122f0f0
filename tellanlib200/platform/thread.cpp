/*
 * Resume hands the procedure to a std::thread, which sets its own name and nice value before
 * running it. The destructor joins, so destroying a Thread blocks until the procedure returns.
 */
#include "tellanlib200/platform/thread.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tellan {
namespace {

int NiceIncrement(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::kNormal: return 0;
    case ThreadPriority::kBelowNormal: return 1;
    case ThreadPriority::kLowest: return 2;
  }
  return 0;
}

// On Linux the nice value belongs to the thread (its tid), so this changes only the caller.
void LowerOwnPriority(int increment) {
  if (increment == 0) return;
  const auto tid = static_cast<id_t>(gettid());
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from a failure.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (current == -1 && errno != 0) return;
  (void)setpriority(PRIO_PROCESS, tid, std::min(19, current + increment));
}

}  // namespace

Thread::Thread(std::function<void()> proc, ThreadPriority priority, std::string name)
    : proc_(std::move(proc)), priority_(priority), name_(std::move(name)) {}

Thread::~Thread() { Join(); }

void Thread::Resume() {
  if (thread_.joinable() || !proc_) return;
  // The lambda owns its captures, so the new thread reads none of this object's fields. Linux
  // rejects names over 15 bytes outright, hence the cut.
  thread_ = std::thread(
      [proc = std::move(proc_), increment = NiceIncrement(priority_), name = name_.substr(0, 15)] {
        if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
        LowerOwnPriority(increment);
        proc();
      });
}

void Thread::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace tellan
