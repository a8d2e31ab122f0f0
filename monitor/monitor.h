#pragma once
// The monitor: a live page of the ports, metrics and a status for scripts, served over HTTP for
// a running control. An application makes one on the control's thread after creating the
// control and lets it go before the control:
//
//   CTellanLib200Ctrl ctrl;
//   tellan::monitor::Monitor monitor(ctrl, "127.0.0.1:8200");
//   std::printf("%s\n", monitor.Url().c_str());
//
// It listens to the control's events and, after each burst of them (and every `refresh`
// otherwise), takes a snapshot of the ports on the control's thread. The HTTP threads serve
// copies of what was gathered: they never call the control, and a watcher that reads slowly or
// not at all never holds up the control (its stream is bounded: see event_stream.h).
//
//   GET /             the page: a tile per port, the boards, the last events; live by
//                     server-sent events from /events
//   GET /metrics      Prometheus text format, names prefixed tellan_
//   GET /status.json  the same state for scripts
//   GET /events       the page's live stream (text/event-stream)
// Other paths answer 404, other methods 405.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "monitor/monitor_state.h"

namespace tellan {
class CTellanLib200Ctrl;
}

namespace tellan::monitor {

struct Options {
  Limits limits;
  // Snapshots are taken after events and at least this often (the page's time in state).
  std::chrono::milliseconds refresh{1000};
  // Where the card's play underruns come from, if the application knows (the simulated boards
  // do); read on the control's thread.
  std::function<std::uint64_t()> underruns;
};

// "PORT", ":PORT", "HOST:PORT" or "[V6]:PORT" into host and port; the host is 127.0.0.1 unless
// one is given. False for anything else (and for ports outside 0..65535; 0 picks a free one).
bool ParseAddress(const std::string& address, std::string& host, int& port);

class Monitor {
 public:
  // Attaches to `ctrl` and starts serving on `address`. Throws std::runtime_error when the
  // address does not parse or cannot be bound. On the control's thread.
  Monitor(CTellanLib200Ctrl& ctrl, const std::string& address, Options options = {});
  // Stops serving and detaches. On the control's thread, before the control goes.
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // "http://HOST:PORT/" with the port actually bound.
  std::string Url() const;
  int Port() const;
  // Takes a snapshot now (the control's thread).
  void Refresh();
  const MonitorState& State() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tellan::monitor
