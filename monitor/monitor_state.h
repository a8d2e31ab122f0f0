#pragma once
// What the monitor knows, shared between the control's thread, which publishes snapshots and
// events into it, and the HTTP threads, which read copies of it and take stream messages. The
// control is never reached from here: everything the HTTP threads serve was copied in.
//
// Threads: Publish* run on the control's thread and never wait for a watcher (they append each
// message once to a bounded journal the watchers read); the rest is safe from any thread. One
// mutex guards the state; it is held only to copy or to append.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/event_stream.h"
#include "tellanlib200/control/port_snapshot.h"

namespace tellan::monitor {

// One event of the control, as the timeline shows it.
struct EventRecord {
  double seconds = 0;  // since the monitor was attached, on the runtime's clock
  int port = 0;
  std::string name;  // "OnMenu"
  std::string args;  // "\"1\" valid"
};

struct Limits {
  std::size_t timeline = 50;         // events the page keeps
  std::size_t maxStreams = 100;      // watchers at once; more are refused (503) and counted
  std::size_t streamCapacity = 256;  // messages kept for the watchers: one further behind is
                                     // resynced
};

// The counters the metrics show, all since the monitor was attached.
struct Counters {
  std::map<std::string, std::uint64_t> events;       // by event name
  std::map<std::string, std::uint64_t> callResults;  // OnAfterMakeCall, by result
  std::uint64_t plays = 0;                           // OnPlayStart
  std::uint64_t recordings = 0;                      // OnRecordStart
  std::uint64_t digits = 0;                          // OnDigitDetected
  std::uint64_t underruns = 0;                       // from the application's source, if any
  std::uint64_t streamsRefused = 0;
};

// A port as the page shows it.
struct PortView {
  PortSnapshot port;
  std::string words;  // PortStateWords
  double secondsInState = 0;
};

// A consistent copy of everything, for one HTTP answer.
struct View {
  bool started = false;
  double seconds = 0;  // of the latest snapshot, since attaching
  std::vector<BoardSnapshot> boards;
  std::vector<PortView> ports;
  std::deque<EventRecord> timeline;
  Counters counters;
  std::uint64_t eventsLost = 0;  // stream messages dropped for watchers that did not keep up
  std::size_t streams = 0;
  std::size_t backlog = 0;  // messages waiting in all streams
};

class MonitorState {
 public:
  explicit MonitorState(Limits limits = {});

  // ---- Control's thread ----
  // The clock reading the times count from (the runtime's, at attaching).
  void SetOrigin(std::chrono::nanoseconds origin);
  void PublishSnapshot(const LibrarySnapshot& snapshot);
  void PublishEvent(const std::string& name, int port, const std::string& args,
                    std::chrono::nanoseconds at);
  void SetUnderruns(std::uint64_t underruns);

  // ---- Any thread ----
  View Read() const;
  // A new watcher's stream, with the whole state as its first message; null when there are
  // already maxStreams (counted).
  std::shared_ptr<EventStream> OpenStream();
  void CloseStream(const std::shared_ptr<EventStream>& stream);
  // Closes every stream (the server is stopping).
  void CloseAll();
  // The whole state as one stream message.
  std::string StateMessage() const;

  const Limits& limits() const { return limits_; }

 private:
  double Seconds(std::chrono::nanoseconds at) const;
  void Broadcast(std::string message);  // mutex_ held
  View ReadLocked() const;              // mutex_ held

  const Limits limits_;
  mutable std::mutex mutex_;
  std::chrono::nanoseconds origin_{};
  bool started_ = false;
  std::chrono::nanoseconds takenAt_{};
  std::vector<BoardSnapshot> boards_;
  std::vector<PortView> ports_;
  std::vector<std::chrono::nanoseconds> since_;  // per port, when its words last changed
  std::vector<PortSnapshot> sent_;               // per port, as last sent to the streams
  std::deque<EventRecord> timeline_;
  Counters counters_;
  const std::shared_ptr<Journal> journal_;
  std::vector<std::shared_ptr<EventStream>> streams_;
  std::uint64_t droppedByClosed_ = 0;
  bool closing_ = false;
};

}  // namespace tellan::monitor
