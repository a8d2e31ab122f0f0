#pragma once
// One watcher's server-sent event stream: a bounded queue of ready messages between the
// control's thread (which only ever appends, never waits) and the HTTP thread that writes them.
//
// A watcher that does not read falls behind: once `capacity` messages wait, the oldest are
// dropped and counted, and the stream is marked to be resynchronised: the next time its thread
// takes messages, what still waits is dropped too (it is older than the state the thread sends
// next) and the thread sends one whole state in place of all that was lost. So a slow reader
// costs a bounded amount of memory and never holds up the control or the other watchers.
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

class EventStream {
 public:
  explicit EventStream(std::size_t capacity) : capacity_(capacity) {}

  // One message, shared by every stream it goes to.
  using Message = std::shared_ptr<const std::string>;

  // Control's thread. Never waits beyond the short lock.
  void Push(Message message);
  void Push(std::string message) { Push(std::make_shared<const std::string>(std::move(message))); }
  // Any thread: no more messages; a waiting Take returns.
  void Close();

  // The HTTP thread: waits up to `wait` for messages and takes them all. `resync` is set when
  // messages were dropped since the last Take (the caller sends a whole state first).
  struct Taken {
    std::vector<Message> messages;
    bool resync = false;
    bool closed = false;
  };
  Taken Take(std::chrono::milliseconds wait);

  std::size_t Waiting() const;
  // Messages dropped since the stream opened.
  std::uint64_t Dropped() const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Message> queue_;
  bool resync_ = false;
  std::uint64_t dropped_ = 0;
  bool closed_ = false;
};

}  // namespace tellan::monitor
