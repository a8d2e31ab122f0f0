/*
 * Each Python call goes through the thread and open checks, is matched to a member of the dispatch
 * table, converted to Variants, invoked by DISPID, and its result converted back or raised as a
 * Python exception. Events travel the other way: the control fires a sink, which finds the
 * callbacks in the shared EventRouter and runs them with the GIL held. An interrupt raised in a
 * callback is not thrown through the loop; it is parked in the router, the loop is told to quit,
 * and the pump raises it after the slice. Closing must disconnect the sink before the control is
 * destroyed, and is refused while the loop or a callback is running.
 */
#include "bindings/python/py_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "bindings/python/value_mapping.h"
#include "monitor/monitor.h"
#include "tellanlib200/automation/ascii.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/installation.h"
#include "tellansim/kit/sim_world.h"
#include "tellansim/script/script_words.h"
#include "tellansim/script/world_commands.h"
#include "tellansim/trunk/sip_config.h"

namespace tellan::py {

using namespace std::chrono_literals;

// PyControl owns this through a shared_ptr and the sink holds only a weak_ptr, so a sink that
// outlives the router finds nothing to call.
struct EventRouter {
  // Callbacks run in the order they were added. The same function added twice is kept twice and
  // runs twice per event.
  std::map<DISPID, std::vector<pyb::object>> callbacks;
  pyb::list errors;
  // The KeyboardInterrupt (or SystemExit) a callback raised, for the loop to raise.
  std::optional<pyb::error_already_set> interrupt;
  // run_until: end the slice after each event, so the predicate is asked at once.
  bool quitAfterEvent = false;
  // How deep the control's thread is in the loop or in firing an event: the control may not be
  // destroyed under its own loop or dispatcher.
  int busy = 0;
  // Points into the control, so it is valid only until Close() resets ctrl_.
  MessageLoop* loop = nullptr;
  const std::vector<MemberInfo>* events = nullptr;

  // Answers null for a DISPID that is not in the table; Report() then prints the plain word
  // "event" in place of a name.
  const MemberInfo* Event(DISPID dispid) const {
    for (const MemberInfo& e : *events) {
      if (e.dispid == dispid) return &e;
    }
    return nullptr;
  }

  // The error comes by non-const reference because an interrupt is moved out of it. The first
  // interrupt wins; Quit() ends the slice early so that CheckInterrupt() can raise it.
  void Report(pyb::error_already_set& error, const MemberInfo* event) {
    if (error.matches(PyExc_KeyboardInterrupt) || error.matches(PyExc_SystemExit)) {
      if (!interrupt) interrupt = std::move(error);
      loop->Quit();
      return;
    }
    // Printed as Python prints an uncaught exception, with what raised it first, and kept.
    try {
      const pyb::object stderr_ = pyb::module_::import("sys").attr("stderr");
      stderr_.attr("write")("tellanlib200: exception in the " +
                            (event ? event->name : std::string("event")) + " callback:\n");
      pyb::module_::import("traceback")
          .attr("print_exception")(error.type(), error.value(), error.trace());
      stderr_.attr("flush")();
    } catch (pyb::error_already_set& unprintable) {
      // Printing can itself raise, for instance when sys.stderr is None. That second exception
      // must not escape into the loop, and the callback's own exception is still appended below.
      unprintable.discard_as_unraisable("tellanlib200: printing a callback's exception");
    }
    errors.append(error.value());
  }
};

namespace {

// Counts by scope, so the count is right after an exception too. An event fired while Pump() runs
// the loop brings it to 2, and back to 1 when the callbacks are done.
struct Busy {
  explicit Busy(EventRouter& r) : router(r) { ++router.busy; }
  ~Busy() { --router.busy; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  EventRouter& router;
};

// Fires the control's events into the Python callbacks, on the control's thread.
class PythonSink final : public DispatchSink {
 public:
  explicit PythonSink(std::weak_ptr<EventRouter> router) : router_(std::move(router)) {}

  void Invoke(DISPID dispid, const std::vector<Variant>& args) override {
    // The locked pointer keeps the router alive until the event has been handled, whatever the
    // callbacks do.
    const auto router = router_.lock();
    if (!router) return;
    // Needed before any Python object is touched, because Pump() releases the GIL around the loop.
    // Taking it again on a thread that already holds it does no harm.
    pyb::gil_scoped_acquire gil;
    const Busy busy(*router);
    const auto found = router->callbacks.find(dispid);
    // Once an interrupt is parked, later events of the same slice reach no callback.
    if (found != router->callbacks.end() && !found->second.empty() && !router->interrupt) {
      pyb::tuple values(args.size());
      // The arguments are converted once, so the callbacks of one event receive the same objects.
      for (std::size_t i = 0; i < args.size(); ++i) values[i] = FromVariant(args[i]);
      // A copy: a callback may add or remove callbacks.
      const std::vector<pyb::object> callbacks = found->second;
      for (const pyb::object& callback : callbacks) {
        try {
          callback(*values);
        } catch (pyb::error_already_set& error) {
          router->Report(error, router->Event(dispid));
          // An ordinary exception lets the remaining callbacks run; an interrupt skips them.
          if (router->interrupt) break;
        }
      }
    }
    // Done even for an event without callbacks: a run_until predicate may depend on the control's
    // state rather than on a callback.
    if (router->quitAfterEvent) router->loop->Quit();
  }

 private:
  std::weak_ptr<EventRouter> router_;
};

// Explicit arguments win over the environment, and a bad one raises ValueError before a control
// exists. `world` is an empty holder here; the kit factory fills it when it builds the boards.
ControlEnvironment MakeEnvironment(const std::optional<std::string>& runtime,
                                   const std::optional<std::string>& boards,
                                   const std::optional<std::string>& sip,
                                   const std::shared_ptr<std::weak_ptr<sim::SimWorld>>& world) {
  sim::Installation installation = sim::InstallationFromEnvironment();
  // The list given replaces the environment's installation as a whole; the two are not merged.
  if (boards) {
    auto parsed = sim::ParseBoardList(*boards);
    if (!parsed) {
      throw pyb::value_error("boards: not a list of our boards' device ids (\"9080,9050\"): " +
                             *boards);
    }
    installation = std::move(*parsed);
  }
  ControlEnvironment env;
  if (!runtime) {
    env = ControlEnvironment::Default();  // as TELLAN_RUNTIME says
  } else if (*runtime == "simulated") {
    env = ControlEnvironment::Simulated();
  } else if (*runtime == "real") {
    // Default() would follow the variable and answer a simulated environment, so the wall clock
    // has to be put in by hand in that one case.
    const char* named = std::getenv("TELLAN_RUNTIME");
    if (named != nullptr && std::string_view(named) == "simulated") {
      // Asked for by name, the wall clock wins over the environment's choice.
      static const std::shared_ptr<Runtime> real = std::make_shared<RealRuntime>();
      // The static is built once, so every control that takes this branch shares one RealRuntime.
      env.runtime = real;
      env.Complete();
    } else {
      env = ControlEnvironment::Default();
    }
  } else {
    throw pyb::value_error("runtime: \"real\" or \"simulated\", not \"" + *runtime + "\"");
  }
  // SIP lines: the file given, or TELLAN_SIP's on the wall clock. Real calls keep the wall
  // clock's pace, so a virtual clock takes none; a file the trunk refuses is refused here, before
  // anything starts.
  if (sip) {
    if (env.simulated)
      throw pyb::value_error("sip: SIP lines run on the wall clock (runtime=\"real\")");
    env.sipConfigFile = *sip;
  }
  // Parsed once here and captured by value in the factory below, which does not read the file
  // again.
  std::optional<sim::SipConfig> sipConfig;
  if (!env.sipConfigFile.empty()) {
    try {
      sipConfig = sim::SipConfig::Load(env.sipConfigFile);
    } catch (const std::exception& e) {
      throw pyb::value_error("sip: " + env.sipConfigFile + ": " + e.what());
    }
  }
  // The simulated boards of the installation, on the control's own runtime, so that world()
  // reaches the far end of every port; a trunk that cannot listen leaves no kit, and the library
  // does not start.
  env.kitFactory = [rt = env.runtime, installation, sipConfig,
                    world]() -> std::unique_ptr<DriverKit> {
    // Runs after MakeEnvironment() has returned, which is why the lambda holds copies and not
    // references.
    try {
      sim::CardSideOptions options = sim::ExchangeCardSide();
      options.sip = sipConfig;
      // Only the local options are moved from. The captured installation and SIP configuration
      // stay intact, so the factory can be called again.
      auto kit = sim::MakeSimulatedDriverKit(rt, installation, std::move(options));
      *world = kit->world();
      return kit;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tellanlib200: SIP trunk: %s\n", e.what());
      return nullptr;
    }
  };
  return env;
}

// The controls alive, for CloseAll. Touched with the GIL held only.
std::set<PyControl*>& LiveControls() {
  static std::set<PyControl*> controls;
  return controls;
}

// The slice of the loop between two looks at Ctrl-C: a tenth of a second of wall clock (no
// cost while idle: the loop sleeps through it), a second of virtual time.
constexpr std::chrono::nanoseconds kRealSlice = 100ms;
constexpr std::chrono::nanoseconds kVirtualSlice = 1s;

// NaN has to be caught by isfinite, because both range comparisons are false for it. The upper
// limit keeps the result at 1e18 ns, well under the 9.2e18 an int64 holds, which leaves room to
// add it to the clock's present time. For example, 0.1 becomes 100,000,000 ns.
std::chrono::nanoseconds Seconds(double seconds, const char* what) {
  if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e9) {
    throw pyb::value_error(std::string(what) + ": a number of seconds from 0 to 1e9");
  }
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

}  // namespace

PyControl::PyControl(const std::optional<std::string>& runtime,
                     const std::optional<std::string>& boards,
                     const std::optional<std::string>& sip) {
  ControlEnvironment env = MakeEnvironment(runtime, boards, sip, world_);
  // Read before the next line moves env away.
  simulated_ = env.simulated != nullptr;
  ctrl_ = std::make_unique<CTellanLib200Ctrl>(std::move(env));
  router_ = std::make_shared<EventRouter>();
  router_->loop = &ctrl_->Loop();
  router_->events = events_ = &ctrl_->EventMembers();
  // The sink is connected only after the router has its loop and events, since Invoke() uses both.
  // Close() needs the cookie to disconnect it.
  cookie_ = ctrl_->Advise(std::make_shared<PythonSink>(router_));
  // Last, because a constructor that throws never reaches the destructor, and the set would keep a
  // pointer to a dead object.
  LiveControls().insert(this);
}

void PyControl::CloseAll() {
  const std::set<PyControl*> controls = LiveControls();
  for (PyControl* control : controls) {
    // Close() would throw for a control of another thread, so those are left alone. A failure in
    // one control does not keep the next from being closed.
    if (control->owner_ != std::this_thread::get_id()) continue;
    try {
      control->Close();
    } catch (const std::exception&) {
    }
  }
}

PyControl::~PyControl() {
  LiveControls().erase(this);
  if (std::this_thread::get_id() == owner_) {
    try {
      Close();
    } catch (...) {
    }
  }
  // Elsewhere (a Control collected on another thread) the control cannot be stopped from here;
  // the process's end takes it.
  if (ctrl_) {
    // Both pointers are given up without being destroyed; otherwise the members' own destructors
    // would run on the wrong thread. This is also reached on the owner thread when Close() threw
    // and left ctrl_ set.
    static_cast<void>(monitor_.release());
    static_cast<void>(ctrl_.release());
  }
}

void PyControl::Close() {
  // Makes a second close a no-op, from any thread.
  if (!ctrl_) return;
  if (std::this_thread::get_id() != owner_) {
    throw std::runtime_error("a Control is used only on the thread that made it");
  }
  // Destroying the control here would pull the loop or the dispatcher out from under the frames
  // still running in it.
  if (router_->busy > 0) {
    throw std::runtime_error(
        "close() inside a callback or the loop: call it once run_for or run_until has returned");
  }
  // No callbacks while the library goes down: the program is letting go of the control.
  monitor_.reset();
  ctrl_->Unadvise(cookie_);
  ctrl_.reset();  // the control's destructor shuts down the library it runs
  // Drops the references to the Python callbacks, which may in turn refer to this control. The
  // errors list is kept and can still be read after closing.
  router_->callbacks.clear();
}

std::string PyControl::Monitor(const std::string& address) {
  CTellanLib200Ctrl& ctrl = Ctrl();
  std::string host;
  int port = 0;
  // Checked before the old page is dropped, so a malformed address leaves that page serving. A
  // failure to bind comes after the reset and leaves no page at all.
  if (!monitor::ParseAddress(address, host, port)) {
    throw pyb::value_error("monitor(): not an address: \"" + address +
                           "\" (give PORT, HOST:PORT or [V6]:PORT)");
  }
  monitor_.reset();  // its port may be the one asked for again
  monitor::Options options;
  // Captures the holder of the world and not this object, and locks it on each call. Without a
  // world the answer is 0. Otherwise it adds up the ports from 1 and stops at the first one
  // without an engine: ports with 2, 0 and 5 underruns give 7.
  options.underruns = [world = world_]() -> std::uint64_t {
    const auto shared = world->lock();
    sim::CardSide* card = shared ? shared->cardSide() : nullptr;
    std::uint64_t underruns = 0;
    for (int port = 1; card != nullptr && port <= kMaxPorts; ++port) {
      const auto place = card->Port(port);
      if (!place || place->engine == nullptr) break;
      underruns += place->engine->Channel(place->channel).playUnderruns;
    }
    return underruns;
  };
  monitor_ = std::make_unique<monitor::Monitor>(ctrl, address, std::move(options));
  return monitor_->Url();
}

// The gate in front of the control. The closed check comes first, so a closed control reports that
// on any thread.
CTellanLib200Ctrl& PyControl::Ctrl() {
  if (!ctrl_) throw std::runtime_error("the Control is closed");
  if (std::this_thread::get_id() != owner_) {
    throw std::runtime_error("a Control is used only on the thread that made it");
  }
  return *ctrl_;
}

void PyControl::RaiseFor(const MemberInfo& member, const InvokeResult& result) {
  // argErr counts from 0, so 1 on a member with two parameters names argument 2. An index outside
  // the list falls back to the member's name, except 0: a setter's value is argument 0 and is
  // named even if params is empty.
  const std::string what = result.argErr < member.params.size() || result.argErr == 0
                               ? ArgumentName(member, result.argErr)
                               : member.name + "()";
  if (result.hr == DISP_E_TYPEMISMATCH) throw pyb::type_error(what + ": type mismatch");
  if (result.hr == DISP_E_PARAMNOTOPTIONAL) throw pyb::type_error(what + " is missing");
  if (result.hr == DISP_E_BADPARAMCOUNT) {
    throw pyb::type_error(member.name + "(): wrong number of arguments");
  }
  if (result.hr == DISP_E_OVERFLOW) {
    PyErr_SetString(PyExc_OverflowError, (what + ": out of range").c_str());
    throw pyb::error_already_set();
  }
  // The exception object is built by hand so that hresult and description can be set on it before
  // it is raised.
  const pyb::object type = pyb::module_::import("tellanlib200").attr("AutomationError");
  const pyb::object error = type(member.name + ": " + result.ErrorText());
  // Unsigned, so that Python sees the customary form of the code: E_INVALIDARG is 2147942487
  // (0x80070057), not -2147024809.
  error.attr("hresult") = static_cast<std::uint32_t>(result.ErrorCode());
  error.attr("description") = result.ErrorText();
  // The error_already_set constructed next picks up the error made pending here.
  PyErr_SetObject(type.ptr(), error.ptr());
  throw pyb::error_already_set();
}

// Positional arguments fill the slots from the left, then keywords fill theirs by name. With
// parameters a and b, (1, b=2) gives [1, 2], (1, a=2) is refused as a double value, and (b=2)
// reports argument 1 as missing.
pyb::object PyControl::Call(const MemberInfo& member, const pyb::args& args,
                            const pyb::kwargs& kwargs) {
  CTellanLib200Ctrl& ctrl = Ctrl();
  const std::size_t count = member.params.size();
  if (args.size() > count) {
    throw pyb::type_error(member.name + "() takes " + std::to_string(count) + " argument" +
                          (count == 1 ? "" : "s") + ", " + std::to_string(args.size()) + " given");
  }
  // A null handle marks a slot not given, which differs from an explicit None. The handles only
  // borrow; args and kwargs keep the objects alive during the call.
  std::vector<pyb::handle> given(count);
  for (std::size_t i = 0; i < args.size(); ++i) given[i] = args[i];
  for (const auto& [key, value] : kwargs) {
    const std::string name = pyb::str(key);
    std::size_t i = 0;
    while (i < member.paramNames.size() && member.paramNames[i] != name) ++i;
    if (i == member.paramNames.size()) {
      throw pyb::type_error(member.name + "() got an unexpected keyword argument '" + name + "'");
    }
    // The index was found in paramNames but is used on a vector sized by params, so the table must
    // not name more parameters than it types.
    if (given[i]) {
      throw pyb::type_error(member.name + "() got multiple values for argument '" + name + "'");
    }
    given[i] = value;
  }
  std::vector<Variant> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // There are no default values: every parameter in the table has to be given.
    if (!given[i]) throw pyb::type_error(ArgumentName(member, i) + " is missing");
    values.push_back(ToVariant(given[i], member.params[i], member, i));
  }
  const InvokeResult result = ctrl.Invoke(member.dispid, InvokeKind::kMethod, values);
  if (!result.ok()) RaiseFor(member, result);
  return FromVariant(result.value);
}

pyb::object PyControl::Get(const MemberInfo& member) {
  std::vector<Variant> none;
  const InvokeResult result = Ctrl().Invoke(member.dispid, InvokeKind::kPropertyGet, none);
  if (!result.ok()) RaiseFor(member, result);
  return FromVariant(result.value);
}

void PyControl::Put(const MemberInfo& member, const pyb::handle& value) {
  CTellanLib200Ctrl& ctrl = Ctrl();
  // A property's value is its setter's only argument.
  MemberInfo setter = member;
  // Changed on a copy, so the shared table stays as it is. Errors then read "argument 1 (value)".
  setter.paramNames = {"value"};
  std::vector<Variant> values{ToVariant(value, member.type, setter, 0)};
  const InvokeResult result = ctrl.Invoke(member.dispid, InvokeKind::kPropertyPut, values);
  if (!result.ok()) RaiseFor(setter, result);
}

void PyControl::On(const std::string& name, const pyb::object& fn) {
  // Called for its checks alone: the control must be open and the thread the owner's.
  Ctrl();
  if (!PyCallable_Check(fn.ptr())) throw pyb::type_error("on(): the callback must be callable");
  for (const MemberInfo& event : *router_->events) {
    // Event names match without regard to case here and in Off().
    if (EqualsIgnoreCase(event.name, name)) {
      router_->callbacks[event.dispid].push_back(fn);
      return;
    }
  }
  throw pyb::value_error("on(): the control has no event " + name);
}

void PyControl::Off(const std::string& name, const pyb::object& fn) {
  Ctrl();
  for (const MemberInfo& event : *router_->events) {
    if (!EqualsIgnoreCase(event.name, name)) continue;
    auto& callbacks = router_->callbacks[event.dispid];
    if (fn.is_none()) {
      callbacks.clear();
    } else {
      // Compared with Python's ==, not by identity: each access to obj.method makes a new bound
      // method object, equal to the earlier one but not the same. Every equal entry goes, and
      // removing a function that was never added is not an error.
      std::erase_if(callbacks, [&](const pyb::object& c) { return c.equal(fn); });
    }
    return;
  }
  throw pyb::value_error("off(): the control has no event " + name);
}

void PyControl::Connect(const pyb::object& handler) {
  Ctrl();
  bool any = false;
  for (const MemberInfo& event : *router_->events) {
    // The attribute must have the event's exact spelling, unlike the names On() accepts. An
    // attribute that is not callable makes On() raise, and the events already connected stay
    // connected.
    if (pyb::hasattr(handler, event.name.c_str())) {
      On(event.name, handler.attr(event.name.c_str()));
      any = true;
    }
  }
  if (!any)
    throw pyb::value_error(
        "connect(): the handler has no method of an event (OnRingDetected, ...)");
}

// Hands out the router's own list, not a copy, so clearing it in Python clears what the control
// has kept.
pyb::list PyControl::Errors() const { return router_->errors; }

double PyControl::Now() const {
  if (!ctrl_) throw std::runtime_error("the Control is closed");
  return std::chrono::duration<double>(ctrl_->Environment().runtime->clock().Now()).count();
}

// Needs the GIL, so Pump() calls it after the scope that released it. Signals are polled only when
// no callback has left an interrupt already.
void PyControl::CheckInterrupt() {
  if (!router_->interrupt && PyErr_CheckSignals() != 0) {
    router_->interrupt.emplace();  // takes the KeyboardInterrupt the signal handler raised
  }
  if (!router_->interrupt) return;
  // Taken out of the router before throwing. Left there, it would silence the callbacks and be
  // raised again by the next run.
  pyb::error_already_set interrupt = std::move(*router_->interrupt);
  router_->interrupt.reset();
  // The boards go down before the program hears of it: a Ctrl-C leaves no line off hook.
  if (ctrl_ && ctrl_->Started()) {
    std::vector<Variant> none;
    DISPID shutdown = DISPID_UNKNOWN;
    if (Succeeded(ctrl_->GetIDsOfNames("ShutdownTellanLib", shutdown))) {
      // The result is ignored so that a failed shutdown does not hide the interrupt. The control
      // itself stays open.
      ctrl_->Invoke(shutdown, InvokeKind::kMethod, none);
    }
  }
  throw std::move(interrupt);
}

void PyControl::Pump(std::chrono::nanoseconds duration, bool untilEvent) {
  CTellanLib200Ctrl& ctrl = Ctrl();
  Clock& clock = ctrl.Environment().runtime->clock();
  const auto end = clock.Now() + duration;
  const auto slice = simulated_ ? kVirtualSlice : kRealSlice;
  router_->quitAfterEvent = untilEvent;
  // Clears the flag on every way out, including the interrupt that CheckInterrupt() throws.
  struct Reset {
    EventRouter& router;
    ~Reset() { router.quitAfterEvent = false; }
  } reset{*router_};
  // The body runs at least once, so run_for(0) still gives the loop one pass and looks for Ctrl-C.
  do {
    const auto now = clock.Now();
    // Clamped at zero, since the clock may have passed the end while callbacks ran.
    const auto remaining = end > now ? end - now : std::chrono::nanoseconds(0);
    {
      // Declared before the release, so the count goes down only after the GIL is held again.
      const Busy busy(*router_);
      pyb::gil_scoped_release release;
      // On virtual time, run_for(2.5) runs slices of 1 s, 1 s and 0.5 s.
      ctrl.Loop().RunFor(std::min(remaining, slice));
    }
    CheckInterrupt();
    // Returns after one slice, whether or not an event came; RunUntil() does the looping.
    if (untilEvent) {
      static_cast<void>(ctrl.Loop().TakeQuit());  // an event's Quit that came after the slice
      return;
    }
  } while (clock.Now() < end);
}

void PyControl::RunFor(double seconds) { Pump(Seconds(seconds, "run_for"), false); }

bool PyControl::RunUntil(const pyb::object& predicate, double timeout) {
  if (!PyCallable_Check(predicate.ptr())) {
    throw pyb::type_error("run_until(): the predicate must be callable");
  }
  const auto limit = Seconds(timeout, "run_until");
  Clock& clock = Ctrl().Environment().runtime->clock();
  const auto end = clock.Now() + limit;
  const auto holds = [&predicate] {
    const int truth = PyObject_IsTrue(predicate().ptr());  // any value, as Python's `if` reads it
    // A negative answer means the value's own truth test raised; that exception is passed on.
    if (truth < 0) throw pyb::error_already_set();
    return truth == 1;
  };
  while (true) {
    // Asked before the time is checked, so a predicate that already holds succeeds with a timeout
    // of 0, and an event in the last slice still counts. With no events, a false predicate and a 3
    // s timeout on virtual time, it is asked at 0, 1, 2 and 3 s.
    if (holds()) return true;
    const auto now = clock.Now();
    if (now >= end) return false;
    Pump(end - now, true);
  }
}

std::string PyControl::World(const std::string& command) {
  Ctrl();
  std::vector<ctl::Word> words;
  std::string error;
  if (!ctl::SplitWords(command, words, error)) throw pyb::value_error(error);
  if (words.empty() || !ctl::IsWorldCommand(words[0].text)) {
    throw pyb::value_error(
        "not a command on the simulated world (line, card, phone, call, "
        "exchange): " +
        command);
  }
  const auto world = world_->lock();
  std::ostringstream out;
  // Output written before a failure is dropped. E_INVALIDARG becomes ValueError and any other code
  // RuntimeError.
  if (auto failure = ctl::RunWorldCommand(world ? world->cardSide() : nullptr, words, out)) {
    if (failure->code == E_INVALIDARG) throw pyb::value_error(ctl::ErrorLine(*failure));
    throw std::runtime_error(ctl::ErrorLine(*failure));
  }
  return out.str();
}

}  // namespace tellan::py
