#pragma once
// MessageLoop: the stand-in for a Win32 thread's message queue, its hidden windows and its
// window-less thread timers.
//
// A loop belongs to the thread that created it (its owner; loops are made by
// Runtime::CreateMessageLoop, runtime.h). Work reaches the owner in two ways:
//   - messages, posted from any thread to a registered MessageTarget (the NotifyWindow is one);
//   - thread timers, each with an interval and a procedure.
// Work is done one item at a time, on the owner only, and only while the owner pumps: Run(),
// RunFor() or PumpPending(). Posted messages are handled in posting order, and the messages
// already queued go before due timers (timers are the lowest priority, as WM_TIMER). Handlers are
// never called with a lock of the loop held, so they may post, set or kill timers, unregister
// targets, or call Quit().
//
// Fd() is readable exactly while work is due (a message queued or a timer due), so another event
// loop (Qt's QSocketNotifier, asio, poll) can watch it and call PumpPending() when it turns
// readable.
//
// Which thread calls what:
//   any thread:  PostMessage, Quit, Fd
//   owner only:  RegisterTarget, UnregisterTarget, SetTimer, KillTimer, Run, RunFor,
//                PumpPending, and the destructor (std::logic_error when called elsewhere).
// The loop must outlive every thread that posts to it: stop those first.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace tellan {

class Clock;
class MessageLoop;

// Receives the messages posted to it. Called on the loop's owner thread only.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  virtual void HandleMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

// Handle-like ids. They are never reused within one loop, so a stale id never reaches a newer
// target or timer. 0 is never a valid id.
enum class TargetId : std::uint64_t { kNone = 0 };
enum class TimerId : std::uint64_t { kNone = 0 };

// How a loop spends time between its work: the real runtime blocks on the wall clock, the
// simulated runtime advances virtual time and runs its parts meanwhile. Implemented by the
// runtimes (runtime.h); application code never calls it.
class LoopDriver {
 public:
  virtual ~LoopDriver() = default;
  // Pumps `loop` until the driver's clock reaches `until` (inclusive), or, without `until`,
  // until Quit(). Returns early, consuming the request, when Quit() is called.
  virtual void Pump(MessageLoop& loop, std::optional<std::chrono::nanoseconds> until) = 0;
  // Does all that is due now without letting time pass. Returns the number of work items taken.
  virtual std::size_t PumpPending(MessageLoop& loop) = 0;
  virtual void LoopDestroyed(MessageLoop& loop) = 0;
};

class MessageLoop {
 public:
  // At most this many messages wait in the queue; PostMessage fails beyond it, as a full Win32
  // queue does, so a loop nobody pumps cannot eat all memory.
  static constexpr std::size_t kMaxQueuedMessages = 10000;

  // Made by a runtime on the thread that will own the loop. `wall_clock` says that `clock` is
  // the monotonic wall clock, so due timers can be signalled on Fd() by the kernel; otherwise the
  // driver calls OnClockAdvanced() whenever it moves the (virtual) clock.
  MessageLoop(Clock& clock, LoopDriver& driver, bool wall_clock);
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Targets. The loop does not own them. After UnregisterTarget returns, the target is never
  // called again and messages still queued for it are dropped; it may be called from inside the
  // target's own handler.
  TargetId RegisterTarget(MessageTarget& target);
  void UnregisterTarget(TargetId id);

  // Queues a message for `target`. Never blocks beyond a short lock; safe from any thread.
  // False when the target is not registered (never was, or unregistered) or the queue is full.
  bool PostMessage(TargetId target, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);

  // Thread timers. A timer first falls due `interval` after SetTimer, then every `interval` on
  // a fixed schedule. Like WM_TIMER, a timer that fell behind (the owner was not pumping, or a
  // handler ran long) fires once and then keeps its schedule; it never fires a burst. Intervals
  // below 1 ms count as 1 ms. Timers due at the same time fire in the order they were set.
  TimerId SetTimer(std::chrono::milliseconds interval, std::function<void()> proc);
  // Safe from inside any timer's procedure, its own included. False for an unknown id.
  bool KillTimer(TimerId id);

  // Pumps until Quit(). (Simulated runtime: virtual time runs on until Quit; std::logic_error
  // when nothing at all is left that could ever happen.)
  void Run();
  // Pumps for `duration` of the runtime's time: real time, or virtual time in the simulated
  // runtime (work due exactly at the end is done). Returns early on Quit().
  void RunFor(std::chrono::nanoseconds duration);
  // Does everything that is due now, including what handlers post meanwhile, then returns
  // without waiting: afterwards nothing is due (save what other threads post meanwhile). Not
  // ended by Quit(). Returns the number of messages and timer calls taken (messages for a
  // target that is gone count as taken).
  std::size_t PumpPending();
  // Makes the innermost Run()/RunFor() return after the current message; if none is running,
  // the next one returns at once. Safe from any thread.
  void Quit();

  // Readable exactly while work is due. Level-triggered; PumpPending() makes it unreadable
  // again. (An epoll descriptor gathering an eventfd for queued messages and a timerfd for the
  // next timer; the loop keeps the ownership.)
  int Fd() const { return epoll_fd_; }

  // --- For the runtimes (LoopDriver implementations), on the owner thread. ---

  // Takes one batch of work: the messages queued when it starts, in order, then each timer due
  // by then, once, in order of due time. With `stop_on_quit`, takes no further item once Quit()
  // has been requested. Returns the number of items taken.
  std::size_t DispatchBatch(bool stop_on_quit);
  // When the earliest timer falls due, if any timer is set.
  std::optional<std::chrono::nanoseconds> NextTimerDue() const;
  // Consumes a pending Quit() request.
  bool TakeQuit() { return quit_.exchange(false); }
  bool QuitRequested() const { return quit_.load(); }
  // Wall-clock loops: blocks until work may be due, `until` passes, or Quit() is requested.
  void WaitForWork(std::optional<std::chrono::nanoseconds> until);
  // Virtual-clock loops: the clock moved, so timers may have fallen due; refreshes Fd().
  void OnClockAdvanced() { RefreshTimerSignal(); }
  void CheckOwner(const char* what) const;

 private:
  struct Message {
    TargetId target;
    std::uint32_t msg;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  struct Timer {
    std::chrono::nanoseconds interval;
    std::chrono::nanoseconds due;
    std::function<void()> proc;
  };

  bool DispatchOneMessage();
  void FireTimer(TimerId id);
  // Brings the eventfd in line with "a message is queued or a (virtual) timer is due".
  void SyncReadyFdLocked();
  // Re-arms the timerfd (wall clock) or recomputes the virtual timer flag (virtual clock).
  void RefreshTimerSignal();

  Clock& clock_;
  LoopDriver& driver_;
  const bool wall_clock_;
  const std::thread::id owner_;

  int epoll_fd_ = -1;
  int ready_fd_ = -1;  // eventfd: readable while a message is queued or a virtual timer is due
  int timer_fd_ = -1;  // timerfd: armed at the earliest timer's due time (wall clock only)
  int wake_fd_ = -1;   // eventfd: wakes a blocked WaitForWork on Quit(); not part of Fd()

  // Shared with posting threads.
  mutable std::mutex mutex_;
  std::deque<Message> queue_;
  std::unordered_map<TargetId, MessageTarget*> targets_;
  std::uint64_t last_target_id_ = 0;
  bool virtual_timer_due_ = false;
  bool ready_fd_signalled_ = false;

  // Seq-cst for simplicity: set by any thread, read by the owner between work items.
  std::atomic<bool> quit_{false};

  // Owner thread only. Ordered by id, which is the order timers were set.
  std::map<TimerId, std::shared_ptr<Timer>> timers_;
  std::uint64_t last_timer_id_ = 0;
};

}  // namespace tellan
