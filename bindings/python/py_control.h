#pragma once
// PyControl: the control as a Python object holds it — the typed control on its environment,
// the far end of its simulated boards, the Python callbacks of its events, and the loop that
// delivers them.
//
// Threads. The control belongs to the thread that made it; a call from any other thread raises
// RuntimeError. Callbacks run on that thread while run_for / run_until pump the control's loop:
// the GIL is released while the loop waits and taken for each event that has callbacks. An
// exception in a callback is printed with its traceback and kept in `errors`; the loop and the
// other callbacks go on. KeyboardInterrupt (Ctrl-C, in a callback or while the loop waits) ends
// the loop: the boards are shut down and the interrupt raised to the program.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <pybind11/pybind11.h>
#include <string>
#include <thread>
#include <vector>

#include "tellanlib200/automation/dispatch_table.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan::sim {
class SimWorld;
}
namespace tellan::monitor {
class Monitor;
}

namespace tellan::py {

namespace pyb = pybind11;

// The callbacks of a control's events, shared with the sink the control fires them into.
struct EventRouter;

class PyControl {
 public:
  // runtime: "real" (wall clock) or "simulated" (virtual time); none: as TELLAN_RUNTIME says.
  // boards: device ids in scan order ("9080,9050"); none: as TELLAN_SIM_BOARDS says.
  // sip: a SIP trunk's configuration file (the wall clock only); none: as TELLAN_SIP says.
  PyControl(const std::optional<std::string>& runtime, const std::optional<std::string>& boards,
            const std::optional<std::string>& sip = std::nullopt);
  ~PyControl();
  PyControl(const PyControl&) = delete;
  PyControl& operator=(const PyControl&) = delete;

  // A member of the dispatch table, by the table's own description.
  pyb::object Call(const MemberInfo& member, const pyb::args& args, const pyb::kwargs& kwargs);
  pyb::object Get(const MemberInfo& member);
  void Put(const MemberInfo& member, const pyb::handle& value);

  // Events: fn(*arguments) for the event `name` ("OnRingDetected"); off removes one callback
  // (or all of the event's without `fn`). connect calls on() for every On... method `handler`
  // has.
  void On(const std::string& name, const pyb::object& fn);
  void Off(const std::string& name, const pyb::object& fn);
  void Connect(const pyb::object& handler);
  pyb::list Errors() const;
  const std::vector<MemberInfo>& EventMembers() const { return *events_; }

  // The loop: for `seconds` of the control's time; until predicate() is true (checked now and
  // after every event) or `timeout` seconds have passed. run_until answers the predicate's last
  // value.
  void RunFor(double seconds);
  bool RunUntil(const pyb::object& predicate, double timeout);
  // The control's time in seconds (virtual time on the simulated runtime).
  double Now() const;
  bool Simulated() const { return simulated_; }
  bool Started() const { return ctrl_ && ctrl_->Started(); }

  // One of tellanctl's commands on the simulated world (line, card, phone, call, exchange): what
  // tellanctl prints for it. ValueError for a command the grammar refuses, RuntimeError for one
  // the world cannot do (both with tellanctl's error line).
  std::string World(const std::string& command);

  // For programs that embed the interpreter (the benchmark): the typed control and the world of
  // its simulated boards (null before StartTellanLib).
  CTellanLib200Ctrl& Control() { return Ctrl(); }
  std::shared_ptr<sim::SimWorld> SimulatedWorld() const { return world_->lock(); }

  // Serves the ports' live page, /metrics and /status.json on `address` ("PORT", "HOST:PORT";
  // the host is 127.0.0.1 unless given) and answers its URL. A second call moves the page to
  // the new address. ValueError for an address that does not parse, RuntimeError for one that
  // cannot be bound.
  std::string Monitor(const std::string& address);

  // Shuts the library down (when this control runs it) and lets the control go; the object
  // answers RuntimeError afterwards.
  void Close();
  // Closes every control of the calling thread that is still open: the module calls it when
  // the interpreter exits, so a program that never closed its control (or holds it in a cycle
  // through its callbacks, which the collector cannot see into) still shuts its boards down.
  static void CloseAll();

 private:
  CTellanLib200Ctrl& Ctrl();
  // Pumps for `duration` of the control's time in slices, so that Ctrl-C is seen between them.
  // Returns early after an event when `untilEvent` is set.
  void Pump(std::chrono::nanoseconds duration, bool untilEvent);
  // After a slice: raises the KeyboardInterrupt a callback or Ctrl-C left, once the boards are
  // shut down.
  void CheckInterrupt();
  [[noreturn]] void RaiseFor(const MemberInfo& member, const InvokeResult& result);

  std::thread::id owner_ = std::this_thread::get_id();
  bool simulated_ = false;
  std::shared_ptr<std::weak_ptr<sim::SimWorld>> world_ =
      std::make_shared<std::weak_ptr<sim::SimWorld>>();
  std::shared_ptr<EventRouter> router_;
  const std::vector<MemberInfo>* events_ = nullptr;  // the control's, for as long as the process
  std::unique_ptr<CTellanLib200Ctrl> ctrl_;
  std::unique_ptr<monitor::Monitor> monitor_;  // goes before ctrl_ (Close)
  std::uint32_t cookie_ = 0;
};

}  // namespace tellan::py
