#pragma once
// SIGTERM as a request to stop, for a run on the wall clock whose calls should end before the
// process does (a SIP trunk drains first; see ControlHost::RequestStop).
//
//   BlockStopSignal()  blocks SIGTERM in the calling thread. Call it before any other thread
//                      starts: threads inherit the mask, so the signal then reaches the process
//                      only through StopSignal's sigwait, never by its deadly default.
//   StopSignal         waits for SIGTERM on a thread of its own and runs `onStop` there the first
//                      time it comes; later ones change nothing (SIGINT and SIGKILL still end the
//                      process at once). The destructor ends the thread; destroy it before
//                      whatever `onStop` touches.
#include <atomic>
#include <functional>
#include <thread>

namespace tellan::ctl {

void BlockStopSignal();

class StopSignal {
 public:
  explicit StopSignal(std::function<void()> onStop);
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

 private:
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

}  // namespace tellan::ctl
