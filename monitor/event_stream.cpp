/*
 * Numbers messages by a place that only grows, so a reader's position stays meaningful after old
 * messages are removed. Append trims the front and advances first_; Since and Read compare a
 * reader's place with first_ to tell kept messages from lost ones. EventStream adds a starting
 * state, a drop count and closing, and takes its own mutex before the journal's.
 */
#include "monitor/event_stream.h"

#include <algorithm>

namespace tellan::monitor {

void Journal::Append(Message message) {
  std::lock_guard lock(mutex_);
  messages_.push_back(std::move(message));
  // The end, first_ plus the size, is unchanged by trimming: with capacity 3, a fourth message
  // leaves first_ at 1 and the end at 4.
  while (messages_.size() > capacity_) {
    messages_.pop_front();
    ++first_;
  }
}

std::uint64_t Journal::End() const {
  std::lock_guard lock(mutex_);
  return first_ + messages_.size();
}

Journal::Behind Journal::Since(std::uint64_t place) const {
  std::lock_guard lock(mutex_);
  const std::uint64_t end = first_ + messages_.size();
  Behind behind;
  // Clamping keeps the unsigned subtraction from wrapping. With first_ 5 and end 9, place 2 gives
  // 4 kept and 3 lost, and place 12 gives 0 kept.
  behind.kept = static_cast<std::size_t>(end - std::min(std::max(place, first_), end));
  behind.lost = place < first_ ? first_ - place : 0;
  return behind;
}

std::vector<Journal::Message> Journal::Read(std::uint64_t& place, std::uint64_t& lost) const {
  std::lock_guard lock(mutex_);
  const std::uint64_t end = first_ + messages_.size();
  lost = place < first_ ? first_ - place : 0;
  const std::uint64_t from = std::max(place, first_);
  std::vector<Message> out;
  if (from < end) {
    out.assign(messages_.begin() + static_cast<std::ptrdiff_t>(from - first_), messages_.end());
  }
  place = std::max(place, end);
  return out;
}

EventStream::EventStream(std::shared_ptr<const Journal> journal, std::uint64_t place, Message first)
    : journal_(std::move(journal)), place_(place), first_(std::move(first)) {}

void EventStream::Close() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that Take cannot miss the change between testing closed_ and going to
    // sleep.
    closed_ = true;
  }
  closing_.notify_all();
}

EventStream::Taken EventStream::Take(std::chrono::steady_clock::time_point when) {
  std::unique_lock lock(mutex_);
  // Only closing ends the wait early; Append notifies nobody, so new messages are collected at
  // `when`. The mutex is free during the wait.
  closing_.wait_until(lock, when, [this] { return closed_; });
  Taken taken;
  taken.closed = closed_;
  if (closed_) return taken;
  std::uint64_t lost = 0;
  taken.messages = journal_->Read(place_, lost);
  if (lost > 0) {
    // What still waits is older than the whole state the reader sends instead.
    dropped_ += lost + taken.messages.size() + (first_ ? 1 : 0);
    taken.messages.clear();
    first_.reset();
    taken.resync = true;
  } else if (first_) {
    taken.messages.insert(taken.messages.begin(), std::move(first_));
    first_.reset();
  }
  return taken;
}

std::size_t EventStream::Waiting() const {
  std::lock_guard lock(mutex_);
  const Journal::Behind behind = journal_->Since(place_);
  // Once its place has gone, its first state goes with what it lost.
  return behind.kept + (first_ && behind.lost == 0 ? 1 : 0);
}

std::uint64_t EventStream::Dropped() const {
  std::lock_guard lock(mutex_);
  // What the journal let go of before this watcher took it counts already.
  const Journal::Behind behind = journal_->Since(place_);
  return dropped_ + behind.lost + (first_ && behind.lost > 0 ? 1 : 0);
}

}  // namespace tellan::monitor
