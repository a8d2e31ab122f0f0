// The Python module tellanlib200: the control's class, whose methods and properties are made
// from the control's one dispatch table when the module is imported, so the module has every
// member the table has under the table's name, and nothing the table does not have.
//
//   import tellanlib200
//   ctrl = tellanlib200.Control(runtime="simulated")
//   ctrl.CardType = tellanlib200.ctTBPCI
//   ctrl.on("OnRingDetected", lambda port: ctrl.PickUp(port, 0))
//   ctrl.StartTellanLib()
//   ctrl.run_for(10)
#include <filesystem>
#include <optional>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/python/py_control.h"
#include "bindings/python/value_mapping.h"
#include "tellanlib200/automation/dispatch_table.h"
#include "tellanlib200/automation/safe_array.h"
#include "tellanlib200/channel/tx_enum_texts.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellansim/exchange/speech_like_sound.h"
#include "tellansim/script/names.h"

namespace pyb = pybind11;
using tellan::CTellanLib200Ctrl;
using tellan::MemberInfo;
using tellan::MemberKind;
using tellan::py::PyControl;

namespace {

// The members of the control's event interface, as Python shows them: "OnPlayStop(Port,
// StopStatus)".
std::string EventSignature(const MemberInfo& event) {
  // The separator goes before every parameter but the first, so an event without parameters still
  // reads as "Name()".
  std::string text = event.name + "(";
  for (std::size_t i = 0; i < event.paramNames.size(); ++i) {
    text += (i ? ", " : "") + event.paramNames[i];
  }
  return text + ")";
}

// The type library's enumerations: each value a constant of the module (tellanlib200.ssNormal),
// and ENUMS: {"TxStopStatus": {"ssNormal": 0, ...}, ...}.
void AddEnums(pyb::module_& module) {
  // Every value ends up in two places: in its enumeration's own dict under ENUMS and flat on the
  // module. The dicts keep equal names of different enumerations apart; the module has one slot
  // per name, so there the later value would replace the earlier.
  pyb::dict enums;
  for (const tellan::ctl::EnumInfo& type : tellan::ctl::Enums()) {
    pyb::dict values;
    for (const tellan::ctl::EnumValue& value : type.values) {
      values[value.name] = value.value;
      module.attr(value.name) = value.value;
    }
    enums[type.name] = values;
  }
  module.attr("ENUMS") = enums;
}

// What an event's status means in a few words, as the demo prints it: describe("TxStopStatus",
// 0) is "normal". ValueError for an enumeration without descriptions; "?" for a value outside it.
std::string Describe(const std::string& type, int value) {
  using namespace tellan;
  // The type's name must match exactly, case included. A name that matches none of the four falls
  // through to the ValueError, whose text ends with the name that was given.
  if (type == "TxStopStatus") return std::string(TxEnumDescription(kTxStopStatusTexts, value));
  if (type == "TxMenuStatus") return std::string(TxEnumDescription(kTxMenuStatusTexts, value));
  if (type == "TxAfterMakeCallType") {
    return std::string(TxEnumDescription(kTxAfterMakeCallTexts, value));
  }
  if (type == "StatusMakeCallType") {
    return std::string(TxEnumDescription(kStatusMakeCallTexts, value));
  }
  throw pyb::value_error(
      "describe(): TxStopStatus, TxMenuStatus, TxAfterMakeCallType or "
      "StatusMakeCallType, not " +
      type);
}

// The phrase stock (a folder for StockSigPath, with its trailing '/'): the build tree's, the one
// installed beside the module (PREFIX/lib/python3/dist-packages -> PREFIX/share/...), or the one
// at the prefix the build was configured for. None when there is none.
pyb::object StockDir(const pyb::module_& module) {
  namespace fs = std::filesystem;
  // The order of this list is the priority: the first folder that passes the test below wins, so a
  // build tree's phrases hide the installed ones.
  std::vector<fs::path> candidates;
  // An empty path joined with "cento.wav" would be a relative name and would test the current
  // directory, so an empty setting is left out.
  if (!std::string_view(TELLAN_PY_BUILD_STOCK).empty())
    candidates.emplace_back(TELLAN_PY_BUILD_STOCK);
  // A module linked into the interpreter itself has no __file__, and reading a missing attribute
  // would throw.
  if (pyb::hasattr(module, "__file__")) {
    const fs::path file(module.attr("__file__").cast<std::string>());
    // Four steps up from the module's file: /usr/lib/python3/dist-packages/x.so gives
    // dist-packages, python3, lib and then /usr, to which share/tellanlib200/phrases is added. An
    // install layout of another depth needs another count here.
    candidates.push_back(file.parent_path().parent_path().parent_path().parent_path() /
                         "share/tellanlib200/phrases");
  }
  candidates.emplace_back(TELLAN_PY_INSTALLED_STOCK);
  // With an error code, exists() answers false instead of throwing, so a folder that can't be read
  // just passes the turn to the next candidate.
  std::error_code error;
  for (const fs::path& dir : candidates) {
    // One known phrase stands for the whole stock: a folder that exists but lacks cento.wav is
    // passed over.
    if (fs::exists(dir / "cento.wav", error)) return pyb::str(dir.string() + "/");
  }
  return pyb::none();
}

void AddMembers(pyb::class_<PyControl>& cls) {
  // Bound by reference, because the functions made below keep pointers to these elements; pointers
  // into a local copy would dangle as soon as this function returned.
  const auto& members = CTellanLib200Ctrl::DispatchMap().Members();
  pyb::list names;
  for (const MemberInfo& member : members) {
    // The table lives as long as the process: the functions hold a pointer into it.
    const MemberInfo* m = &member;
    names.append(member.name);
    // pybind11 copies the text when it builds the function or property, so this string may go at
    // the end of each turn.
    const std::string doc = tellan::DescribeMember(member);
    if (member.kind == MemberKind::kMethod) {
      // is_method makes Python pass the instance as self; a plain built-in function set on a class
      // would not be bound. The function takes any positional and keyword arguments, so pybind11
      // does no checking against the member's parameters: that is left to Call, which gets the
      // table entry with them.
      cls.attr(member.name.c_str()) = pyb::cpp_function(
          [m](PyControl& self, const pyb::args& args, const pyb::kwargs& kwargs) {
            return self.Call(*m, args, kwargs);
          },
          pyb::name(member.name.c_str()), pyb::is_method(cls), pyb::doc(doc.c_str()));
    } else {
      const pyb::cpp_function get([m](PyControl& self) { return self.Get(*m); },
                                  pyb::name(member.name.c_str()));
      // Without a setter, assigning to the property raises AttributeError in Python and never
      // reaches Put.
      if (member.readOnly) {
        cls.def_property_readonly(member.name.c_str(), get, doc.c_str());
      } else {
        // The value arrives as the untouched Python object; no C++ type is fixed here, since one
        // setter shape serves properties of every type.
        const pyb::cpp_function put(
            [m](PyControl& self, const pyb::object& value) { self.Put(*m, value); },
            pyb::name(member.name.c_str()));
        cls.def_property(member.name.c_str(), get, put, doc.c_str());
      }
    }
  }
  // A class attribute, so Control.MEMBERS can be read without creating a control. It keeps the
  // table's order, methods and properties mixed.
  cls.attr("MEMBERS") = pyb::tuple(names);
}

}  // namespace

PYBIND11_MODULE(tellanlib200, module) {
  module.doc() =
      "TellanLib200: the control of the analog telephony voice boards (simulated boards on this "
      "machine), its methods, properties and events under their documented names.";

  // What a member raised as an automation error (a property's bad value, GetSamples' failure).
  const pyb::object automationError = pyb::reinterpret_steal<pyb::object>(PyErr_NewExceptionWithDoc(
      "tellanlib200.AutomationError",
      "A member of the control failed with an automation error: hresult (its code) and "
      "description.",
      PyExc_RuntimeError, nullptr));
  // The class derives from RuntimeError, so "except RuntimeError" catches it too. The call above
  // returned a new reference that the local object owns; the module's attribute takes its own,
  // which keeps the class alive after this function ends.
  module.attr("AutomationError") = automationError;

  pyb::class_<PyControl> cls(module, "Control", R"(The control on the simulated boards.

Control(runtime=None, boards=None, sip=None)
  runtime  "real": the wall clock, as an application runs; "simulated": virtual time, as fast as
           the code runs and the same every time; None: as TELLAN_RUNTIME says (real unless set
           to "simulated").
  boards   the simulated boards' PCI device ids in scan order ("9080,9050"); None: as
           TELLAN_SIM_BOARDS says (two four-line boxes and one single-line board).
  sip      a SIP trunk's configuration file: real calls in and out behind the exchange (the
           wall clock only); None: as TELLAN_SIP says.

Every method and property of the control is here under its documented name (MEMBERS lists
them) and answers its documented codes. Events reach callbacks given to on() while run_for() or
run_until() pump the control's loop.)");
  // None becomes an empty optional through the converters of pybind11/stl.h, so the constructor
  // can tell "not given" from an empty string.
  cls.def(pyb::init<const std::optional<std::string>&, const std::optional<std::string>&,
                    const std::optional<std::string>&>(),
          pyb::arg("runtime") = pyb::none(), pyb::arg("boards") = pyb::none(),
          pyb::arg("sip") = pyb::none());
  // The table's members go in before the hand-written ones below. Those need names the table
  // doesn't use: cls.def on a taken name would add an overload behind a function that already
  // accepts any arguments, or fail on a property.
  AddMembers(cls);
  AddEnums(module);
  module.def("describe", &Describe, pyb::arg("enum_type"), pyb::arg("value"),
             "describe(enum_type, value): what an event's status means (\"normal\", \"busy\").");
  module.def(
      "speech_like_sound",
      [](std::size_t samples, std::uint64_t seed, double levelDbm0) {
        // Checked before any sound is made, so a huge count ends in a ValueError and not in a huge
        // allocation. Exactly kMaxElements samples are still allowed.
        if (samples > tellan::SafeArray::kMaxElements) {
          throw pyb::value_error("speech_like_sound(): too many samples");
        }
        // The samples travel as an automation array in a Variant, so FromVariant decides their
        // Python form. At 8000 samples per second, 16000 of them last two seconds.
        return tellan::py::FromVariant(tellan::Variant(tellan::SafeArray::Vector(
            tellan::sim::SpeechLikeSound::Make(samples, seed, levelDbm0))));
      },
      pyb::arg("samples"), pyb::arg("seed") = 1, pyb::arg("level_dbm0") = -20.0,
      "speech_like_sound(samples, seed=1, level_dbm0=-20.0): speech-like sound at 8000 samples "
      "per second for a far end to say (the same sound for the same seed), as 16-bit samples.");
  // The search runs at each call, not at import, when the import machinery may not have set
  // __file__ yet. The captured module handle holds a reference of its own.
  module.def(
      "stock_dir", [module]() { return StockDir(module); },
      "stock_dir(): the phrase stock's folder for StockSigPath (the build's or the installed "
      "one), or None.");

  // Unlike MEMBERS this is a property, because the list is asked of an instance: Control.EVENTS on
  // the class gives the property object, not the names. Each read builds a new tuple.
  cls.def_property_readonly(
      "EVENTS",
      [](const PyControl& self) {
        pyb::list names;
        for (const MemberInfo& event : self.EventMembers()) names.append(EventSignature(event));
        return pyb::tuple(names);
      },
      "The control's events with their arguments: \"OnPlayStop(Port, StopStatus)\", ...");

  cls.def("on", &PyControl::On, pyb::arg("event"), pyb::arg("callback"),
          "on(event, callback): callback(*arguments) for each event of that name "
          "(\"OnRingDetected\" calls callback(port)).");
  cls.def("off", &PyControl::Off, pyb::arg("event"), pyb::arg("callback") = pyb::none(),
          "off(event, callback=None): removes the callback, or every callback of the event.");
  cls.def("connect", &PyControl::Connect, pyb::arg("handler"),
          "connect(handler): on() for every method of handler named as an event "
          "(OnRingDetected(self, port), ...).");
  cls.def_property_readonly("errors", &PyControl::Errors,
                            "The exceptions raised by callbacks, oldest first (each was printed "
                            "with its traceback when it happened).");
  cls.def("run_for", &PyControl::RunFor, pyb::arg("seconds"),
          "run_for(seconds): pumps the control's loop for that long of the control's time "
          "(virtual time on the simulated runtime); events fire meanwhile.");
  cls.def("run_until", &PyControl::RunUntil, pyb::arg("predicate"), pyb::arg("timeout"),
          "run_until(predicate, timeout): pumps until predicate() is true (asked now and after "
          "every event) or timeout seconds have passed; answers predicate's last value.");
  cls.def_property_readonly("now", &PyControl::Now,
                            "The control's time in seconds (virtual on the simulated runtime).");
  cls.def_property_readonly("simulated", &PyControl::Simulated,
                            "True on the simulated runtime (virtual time).");
  cls.def_property_readonly("started", &PyControl::Started,
                            "True while this control runs the library (StartTellanLib to "
                            "ShutdownTellanLib).");
  cls.def("world", &PyControl::World, pyb::arg("command"),
          "world(command): one of tellanctl's commands on the simulated world (line, card, "
          "phone, call, exchange); answers what tellanctl prints.");
  cls.def("monitor", &PyControl::Monitor, pyb::arg("address") = "127.0.0.1:0",
          "monitor(address=\"127.0.0.1:0\"): serves the ports' live page, /metrics (Prometheus) "
          "and /status.json on address (PORT or HOST:PORT; 0 picks a free port) while the "
          "control lives; answers the page's URL.");
  cls.def("close", &PyControl::Close,
          "close(): shuts the library down (if this control runs it) and lets the control go.");
  // At the interpreter's exit, the controls still open shut their boards down.
  module.def("_close_all", &PyControl::CloseAll);
  // This must follow the definition of _close_all, which it looks up on the module. Exit handlers
  // run while the interpreter still works, last registered first, so those a script registers
  // after the import run before this one.
  pyb::module_::import("atexit").attr("register")(module.attr("_close_all"));
  // Taking and returning the Python object itself makes "with Control() as ctrl" bind the same
  // instance, with no new wrapper.
  cls.def("__enter__", [](pyb::object self) { return self; });
  // The arguments are the exception's type, value and traceback, all None after a normal end.
  // Nothing is returned, which Python reads as false, so an exception from the with block goes on
  // to the caller once Close has run.
  cls.def("__exit__", [](PyControl& self, const pyb::args&) { self.Close(); });
}
