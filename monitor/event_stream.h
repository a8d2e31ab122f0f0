#pragma once
// The live stream's messages and the watchers who read them.
//
// A Journal keeps each message once for every watcher: the control's thread appends it (one
// short lock, however many watchers there are, and no reader woken), and each watcher's
// EventStream keeps its own place in it, its HTTP thread coming for what is new at times of its
// own. Bounded: past `capacity` messages the oldest go. A watcher that does not read falls
// behind; once its place has gone, what it missed is counted as dropped, what still waits is
// dropped too (it is older than the state sent next) and its thread sends one whole state in
// place of all that was lost. So a slow reader costs no memory of its own and never holds up the
// control or the other watchers.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tellan::monitor {

class Journal {
 public:
  // One message, shared by every watcher it goes to.
  using Message = std::shared_ptr<const std::string>;

  explicit Journal(std::size_t capacity) : capacity_(capacity) {}

  // Control's thread. Never waits beyond the short lock.
  void Append(Message message);
  void Append(std::string message) {
    Append(std::make_shared<const std::string>(std::move(message)));
  }
  // The place after the newest message.
  std::uint64_t End() const;
  // Of the messages from `place` on, how many are kept and how many have gone already.
  struct Behind {
    std::size_t kept = 0;
    std::uint64_t lost = 0;
  };
  Behind Since(std::uint64_t place) const;
  // The messages from `place` on, which moves to the end; `lost` is set to how many of those
  // from `place` on have gone already.
  std::vector<Message> Read(std::uint64_t& place, std::uint64_t& lost) const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<Message> messages_;
  std::uint64_t first_ = 0;  // the place of messages_.front()
};

class EventStream {
 public:
  using Message = Journal::Message;

  // A watcher that reads `journal` from `place` on, after `first` (the whole state it starts
  // from, which covers everything before `place`).
  EventStream(std::shared_ptr<const Journal> journal, std::uint64_t place, Message first);

  // Any thread: no more messages; a waiting Take returns.
  void Close();

  // The HTTP thread: waits until `when` (or until the stream closes) and takes every message
  // that has come. `resync` is set when messages were dropped since the last Take (the caller
  // sends a whole state first).
  struct Taken {
    std::vector<Message> messages;
    bool resync = false;
    bool closed = false;
  };
  Taken Take(std::chrono::steady_clock::time_point when);

  // Messages that have come and not been taken (at most the journal's capacity, or one more).
  std::size_t Waiting() const;
  // Messages dropped since the stream opened.
  std::uint64_t Dropped() const;

 private:
  const std::shared_ptr<const Journal> journal_;
  mutable std::mutex mutex_;
  std::condition_variable closing_;
  std::uint64_t place_;
  Message first_;
  std::uint64_t dropped_ = 0;
  bool closed_ = false;
};

}  // namespace tellan::monitor
