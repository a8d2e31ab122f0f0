#include "tools/tellanctl/stop_signal.h"

#include <csignal>
#include <pthread.h>

namespace tellan::ctl {

namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void BlockStopSignal() {
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignal::StopSignal(std::function<void()> onStop) {
  // The thread inherits the blocked SIGTERM of the thread that made it, so sigwait takes it.
  BlockStopSignal();
  thread_ = std::thread([this, stop = std::move(onStop)] {
    const sigset_t set = StopSet();
    bool stopped = false;
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0 || closing_) return;
      if (!stopped) stop();
      stopped = true;
    }
  });
}

StopSignal::~StopSignal() {
  closing_ = true;
  // A SIGTERM of its own wakes the thread's sigwait; the flag says it is not a request to stop.
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

}  // namespace tellan::ctl
