#pragma once
// Stopwatch: how long card events take to reach the application, for the event benchmarks
// (bench_events, bench_python_events). The card side's event observer calls Written(port) as it
// writes an event; the application calls Seen(port) when the event reaches it; a port's events
// are seen in the order they were written. Thread-safe.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace tellan::bench {

// Times of the digits written by the cards and not yet seen by the application, per port.
class Stopwatch {
 public:
  using WallClock = std::chrono::steady_clock;

  void Written(int port) {
    std::lock_guard lock(mutex_);
    pending_[port].push_back(WallClock::now());
    ++written_;
  }
  void Seen(int port) {
    const WallClock::time_point now = WallClock::now();
    std::lock_guard lock(mutex_);
    std::deque<WallClock::time_point>& times = pending_[port];
    if (times.empty()) {
      ++unexpected_;
      return;
    }
    delays_.push_back(std::chrono::duration<double, std::milli>(now - times.front()).count());
    times.pop_front();
  }
  struct Figures {
    double median = 0, p99 = 0, max = 0;
    std::size_t written = 0, seen = 0, lost = 0, unexpected = 0;
  };
  Figures Take() {
    std::lock_guard lock(mutex_);
    Figures f;
    std::vector<double> d = std::move(delays_);
    std::sort(d.begin(), d.end());
    if (!d.empty()) {
      f.median = d[d.size() / 2];
      f.p99 = d[std::min(d.size() - 1, d.size() * 99 / 100)];
      f.max = d.back();
    }
    f.written = written_;
    f.seen = d.size();
    for (const auto& [port, times] : pending_) f.lost += times.size();
    f.unexpected = unexpected_;
    pending_.clear();
    written_ = unexpected_ = 0;
    return f;
  }

 private:
  std::mutex mutex_;
  std::map<int, std::deque<WallClock::time_point>> pending_;
  std::vector<double> delays_;
  std::size_t written_ = 0, unexpected_ = 0;
};

}  // namespace tellan::bench
