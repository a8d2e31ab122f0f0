#pragma once
// Thread: the stand-in for a Win32 thread created suspended.
//
// The owner builds it with a procedure and a priority, then calls Resume() once to let it run,
// and Join() to wait for the procedure to return. All members are called by the owning thread.
#include <functional>
#include <string>
#include <thread>

namespace tellan {

// The normal priorities a library thread may ask for. Lower priorities only raise the thread's
// nice value (which never needs privileges); they never touch the rest of the process.
enum class ThreadPriority {
  kNormal,       // inherits the creating thread's nice value
  kBelowNormal,  // nice + 1
  kLowest,       // nice + 2 (the event reader thread runs at this one)
};

class Thread {
 public:
  // Nothing runs yet. `name` (at most 15 bytes are kept) shows in debuggers and `top -H`.
  Thread(std::function<void()> proc, ThreadPriority priority, std::string name = {});
  // Joins a running thread: a thread is never left detached or terminated behind our back.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the procedure on its own thread. The thread first lowers its own priority as asked
  // (failures, e.g. EPERM in a container, are ignored: priority is advice). A second call does
  // nothing. Throws std::system_error when no thread can be created.
  void Resume();
  // Waits until the procedure has returned. Does nothing when not resumed or already joined.
  // Must not be called from the thread itself.
  void Join();
  // True between Resume() and Join().
  bool joinable() const { return thread_.joinable(); }
  // Id of the running thread (default id before Resume()).
  std::thread::id id() const { return thread_.get_id(); }

 private:
  std::function<void()> proc_;
  ThreadPriority priority_;
  std::string name_;
  std::thread thread_;
};

}  // namespace tellan
