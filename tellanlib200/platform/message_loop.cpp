/*
 * Runs a message queue and a set of timers on one owner thread and shows pending work through file
 * descriptors. PostMessage queues under the mutex and raises ready_fd_; timers belong to the owner
 * alone, are kept without the lock, and raise timer_fd_ or, on a virtual clock, ready_fd_. Run,
 * RunFor and PumpPending hand control to the driver. DispatchBatch delivers the queued messages
 * and then the due timers, and WaitForWork sleeps until a descriptor or a deadline wakes it.
 */
#include "tellanlib200/platform/message_loop.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "tellanlib200/platform/clock.h"

namespace tellan {
namespace {

using std::chrono::nanoseconds;

int CheckedFd(int fd, const char* what) {
  if (fd < 0) throw std::system_error(errno, std::generic_category(), what);
  return fd;
}

void SignalEventFd(int fd) {
  const std::uint64_t one = 1;
  // Cannot fail short of a full counter, which one write per state change never reaches.
  (void)!write(fd, &one, sizeof one);
}

void DrainEventFd(int fd) {
  std::uint64_t count;
  (void)!read(fd, &count, sizeof count);  // non-blocking: EAGAIN when already drained
}

// Expects a time that is not negative, since the remainder would otherwise give a negative
// tv_nsec; both callers ensure it. 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
timespec ToTimespec(nanoseconds t) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(t.count() / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(t.count() % 1'000'000'000);
  return ts;
}

}  // namespace

// The constructing thread becomes the owner that CheckOwner compares against.
MessageLoop::MessageLoop(Clock& clock, LoopDriver& driver, bool wall_clock)
    : clock_(clock), driver_(driver), wall_clock_(wall_clock), owner_(std::this_thread::get_id()) {
  ready_fd_ = CheckedFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), "eventfd");
  wake_fd_ = CheckedFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), "eventfd");
  timer_fd_ =
      CheckedFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC), "timerfd_create");
  epoll_fd_ = CheckedFd(epoll_create1(EPOLL_CLOEXEC), "epoll_create1");
  // wake_fd_ stays out of the epoll set, so epoll_fd_ turns readable for messages and timers only;
  // WaitForWork polls wake_fd_ beside it.
  for (int fd : {ready_fd_, timer_fd_}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      throw std::system_error(errno, std::generic_category(), "epoll_ctl");
    }
  }
}

MessageLoop::~MessageLoop() {
  // The driver is told first, while the descriptors are still open.
  driver_.LoopDestroyed(*this);
  for (int fd : {epoll_fd_, ready_fd_, timer_fd_, wake_fd_}) close(fd);
}

void MessageLoop::CheckOwner(const char* what) const {
  if (std::this_thread::get_id() != owner_) {
    throw std::logic_error(std::string("MessageLoop::") + what +
                           " called off the loop's owner thread");
  }
}

TargetId MessageLoop::RegisterTarget(MessageTarget& target) {
  CheckOwner("RegisterTarget");
  std::lock_guard lock(mutex_);
  // The counter moves on with each registration, so a message still queued for a removed target
  // does not reach a newer one.
  const auto id = static_cast<TargetId>(++last_target_id_);
  targets_.emplace(id, &target);
  return id;
}

void MessageLoop::UnregisterTarget(TargetId id) {
  CheckOwner("UnregisterTarget");
  std::lock_guard lock(mutex_);
  // Messages already queued for this id stay in the queue; DispatchOneMessage takes them out
  // without delivering them.
  targets_.erase(id);
}

bool MessageLoop::PostMessage(TargetId target, std::uint32_t msg, std::uintptr_t wParam,
                              std::intptr_t lParam) {
  std::lock_guard lock(mutex_);
  if (!targets_.contains(target) || queue_.size() >= kMaxQueuedMessages) return false;
  queue_.push_back(Message{target, msg, wParam, lParam});
  SyncReadyFdLocked();  // also wakes a blocked WaitForWork, which polls Fd()
  return true;
}

TimerId MessageLoop::SetTimer(std::chrono::milliseconds interval, std::function<void()> proc) {
  CheckOwner("SetTimer");
  // An interval of zero or less becomes 1 ms; FireTimer divides by it, so it must not be zero.
  const nanoseconds period = std::max<nanoseconds>(interval, std::chrono::milliseconds(1));
  const auto id = static_cast<TimerId>(++last_timer_id_);
  timers_.emplace(id,
                  std::make_shared<Timer>(Timer{period, clock_.Now() + period, std::move(proc)}));
  RefreshTimerSignal();
  return id;
}

bool MessageLoop::KillTimer(TimerId id) {
  CheckOwner("KillTimer");
  const bool found = timers_.erase(id) > 0;
  if (found) RefreshTimerSignal();
  return found;
}

void MessageLoop::Run() {
  CheckOwner("Run");
  driver_.Pump(*this, std::nullopt);
}

void MessageLoop::RunFor(nanoseconds duration) {
  CheckOwner("RunFor");
  // A negative duration counts as zero, giving a deadline of now.
  driver_.Pump(*this, clock_.Now() + std::max(duration, nanoseconds(0)));
}

std::size_t MessageLoop::PumpPending() {
  CheckOwner("PumpPending");
  return driver_.PumpPending(*this);
}

void MessageLoop::Quit() {
  // The flag is stored before the wake-up, so a loop roused by wake_fd_ finds it set. With no
  // owner check, this may be called from other threads; if the owner is not waiting yet, the
  // descriptor stays readable and its next wait returns at once.
  quit_.store(true);
  SignalEventFd(wake_fd_);
}

// Returns the messages taken, including those whose target is gone, plus the timers fired.
std::size_t MessageLoop::DispatchBatch(bool stop_on_quit) {
  std::size_t taken = 0;
  std::size_t messages;
  {
    std::lock_guard lock(mutex_);
    messages = queue_.size();
  }
  // Messages posted while this batch runs wait for the next batch, so a batch always ends.
  for (; messages > 0; --messages) {
    if (stop_on_quit && QuitRequested()) return taken;
    // The queue can hold fewer messages than were counted if a handler pumped the loop itself.
    if (!DispatchOneMessage()) break;
    ++taken;
  }
  // Timers due when the timers' turn comes, earliest first (ties: the order they were set).
  const nanoseconds now = clock_.Now();
  // Ids are collected first because a timer procedure may set or kill timers, which would disturb
  // a walk over timers_.
  std::vector<std::pair<nanoseconds, TimerId>> due;
  for (const auto& [id, timer] : timers_) {
    if (timer->due <= now) due.emplace_back(timer->due, id);
  }
  std::stable_sort(due.begin(), due.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : due) {
    // Leaves the loop rather than the method, so the timer signal is still refreshed for the
    // timers already fired.
    if (stop_on_quit && QuitRequested()) break;
    if (!timers_.contains(entry.second)) continue;  // killed by an earlier procedure
    FireTimer(entry.second);
    ++taken;
  }
  if (!due.empty()) RefreshTimerSignal();
  return taken;
}

bool MessageLoop::DispatchOneMessage() {
  Message m;
  MessageTarget* target = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    // Copied out so the lock is released before the handler runs; the handler may call
    // PostMessage, which takes the same mutex.
    m = queue_.front();
    queue_.pop_front();
    SyncReadyFdLocked();
    // Only the owner unregisters, and this is the owner: the pointer stays good for the call.
    if (auto it = targets_.find(m.target); it != targets_.end()) target = it->second;
  }
  if (target != nullptr) target->HandleMessage(m.msg, m.wParam, m.lParam);
  return true;
}

void MessageLoop::FireTimer(TimerId id) {
  // Held here so KillTimer from inside the procedure cannot destroy the running std::function.
  const std::shared_ptr<Timer> timer = timers_.at(id);
  const nanoseconds now = clock_.Now();
  // Next point of the fixed schedule after now: missed periods collapse into this one call.
  const auto missed = (now - timer->due) / timer->interval;
  timer->due += (missed + 1) * timer->interval;
  // Called after the due time has moved, so a procedure that pumps the loop does not find this
  // timer still due at its old time.
  timer->proc();
}

std::optional<nanoseconds> MessageLoop::NextTimerDue() const {
  std::optional<nanoseconds> next;
  for (const auto& [id, timer] : timers_) {
    if (!next || timer->due < *next) next = timer->due;
  }
  return next;
}

void MessageLoop::WaitForWork(std::optional<nanoseconds> until) {
  std::optional<nanoseconds> deadline = until;
  // The earlier of the caller's limit and the next timer wins; with neither, the null timeout lets
  // ppoll block until a descriptor is readable.
  if (const auto timer = NextTimerDue(); timer && (!deadline || *timer < *deadline)) {
    deadline = timer;
  }
  timespec timeout{};
  timespec* timeout_ptr = nullptr;
  if (deadline) {
    const nanoseconds left = *deadline - clock_.Now();
    if (left <= nanoseconds(0)) return;
    timeout = ToTimespec(left);
    timeout_ptr = &timeout;
  }
  pollfd fds[2] = {{epoll_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  // Only the wake signal is consumed here; queued messages and timers keep their descriptors
  // readable until dispatched. An interrupted or timed-out wait simply returns, so the caller must
  // check again what there is to do.
  if (ppoll(fds, 2, timeout_ptr, nullptr) > 0 && (fds[1].revents & POLLIN)) {
    DrainEventFd(wake_fd_);
  }
}

void MessageLoop::SyncReadyFdLocked() {
  // Call with mutex_ held. The queue and the virtual timers share ready_fd_, so it is drained only
  // when neither has work. Writing on changes alone keeps the counter at 0 or 1.
  const bool want = !queue_.empty() || virtual_timer_due_;
  if (want == ready_fd_signalled_) return;
  if (want) {
    SignalEventFd(ready_fd_);
  } else {
    DrainEventFd(ready_fd_);
  }
  ready_fd_signalled_ = want;
}

void MessageLoop::RefreshTimerSignal() {
  const std::optional<nanoseconds> next = NextTimerDue();
  if (wall_clock_) {
    // RealClock reads CLOCK_MONOTONIC, so its readings are absolute times for the timerfd.
    // Setting the timer also clears an expiry already counted: readable only while due.
    itimerspec spec{};
    if (next) {
      // A zero it_value would disarm the timerfd, so the earliest time is 1 ns; a time already
      // past expires at once. With no timers, spec stays zero and disarms it.
      spec.it_value = ToTimespec(std::max(*next, nanoseconds(1)));
    }
    timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    return;
  }
  // A timerfd cannot follow a virtual clock, so due timers are signalled through a flag that feeds
  // ready_fd_; the lock is needed because PostMessage updates the same state.
  std::lock_guard lock(mutex_);
  virtual_timer_due_ = next && *next <= clock_.Now();
  SyncReadyFdLocked();
}

}  // namespace tellan
