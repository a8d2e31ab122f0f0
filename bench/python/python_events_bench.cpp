// How long a card event takes to reach a Python callback, beside the C++ sink, on the real
// runtime; and what an idle Python IVR costs.
//
// Ten simulated box boards (40 ports), driven by the Python module's own control (PyControl) in
// an embedded interpreter. The far ends press digits at random ports, about a hundred a second;
// each digit's time is taken when the card side writes its event (the engine's event observer)
// and again in the application: a typed C++ sink in one round, a Python callback given to on()
// in the next (the loop pumped by run_for, which releases the GIL while it waits). Rounds with
// the ports idle and with every port playing a file and recording. Then the IVR idles for the
// round's time with its callbacks connected: the process's CPU over that time.
//
//   bench_python_events [seconds] [--short]   (default 5 s a round; --short: 1 s, proves it runs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <pybind11/embed.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench/events/stopwatch.h"
#include "bindings/python/py_control.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/control_events.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/sim_world.h"

namespace {

namespace pyb = pybind11;
using WallClock = std::chrono::steady_clock;

using tellan::bench::Stopwatch;

class DigitSink final : public tellan::ControlEvents {
 public:
  explicit DigitSink(Stopwatch& watch) : watch_(watch) {}
  void OnDigitDetected(int16_t port, int16_t /*digit*/) override {
    if (active) watch_.Seen(port);
  }
  bool active = false;

 private:
  Stopwatch& watch_;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tellan;
  int seconds = 5;
  for (int i = 1; i < argc; ++i) {
    seconds = std::strcmp(argv[i], "--short") == 0 ? 1 : std::max(1, std::atoi(argv[i]));
  }
  char folderTemplate[] = "/tmp/tellan-python-bench-XXXXXX";
  const char* folder = mkdtemp(folderTemplate);
  if (folder == nullptr) return 1;
  const std::string file = std::string(folder) + "/sound.sig";
  {
    const int samples = (seconds + 5) * 8000;
    const auto header = MakeSigHeader(static_cast<std::uint32_t>(samples));
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()),
              static_cast<std::streamsize>(header.size()));
    for (int i = 0; i < samples; ++i) out.put(static_cast<char>(i * 37 + i / 256));
  }

  pyb::scoped_interpreter interpreter;
  Stopwatch cardToCpp, cardToPython;
  int result = 0;
  {
    py::PyControl control(std::string("real"),
                          std::string("9080,9080,9080,9080,9080,9080,9080,9080,9080,9080"));
    CTellanLib200Ctrl& ctrl = control.Control();
    ctrl.SetCardType(ctTBPCI);
    ctrl.SetFileFormat(ffWave);
    if (ctrl.StartTellanLib() != 99) {
      std::fprintf(stderr, "bench_python_events: the boards did not start\n");
      return 1;
    }
    const int ports = ctrl.GetPortsCount();
    control.RunFor(0.2);              // the start-up commands settle
    Stopwatch* written = &cardToCpp;  // the round's stopwatch
    sim::CardSide& cards = *control.SimulatedWorld()->cardSide();
    for (int port = 1; port <= ports; ++port) {
      const auto place = cards.Port(port);
      if (!place) return 1;
      if (place->channel == 0) {
        const int first = port;
        place->engine->SetEventObserver([&written, first](int ch, const EventEntry& event) {
          if (event.code == static_cast<std::uint16_t>(CardEventCode::kDigit)) {
            written->Written(first + ch);
          }
        });
      }
    }
    auto sink = std::make_shared<DigitSink>(cardToCpp);
    ctrl.Events().Advise(sink);
    // The application's callback, in Python: it reports the digit's port to the stopwatch.
    pyb::dict scope;
    scope["seen"] = pyb::cpp_function([&cardToPython](int port) { cardToPython.Seen(port); });
    pyb::exec("def on_digit(port, digit):\n    seen(port)\n", scope);
    const pyb::object onDigit = scope["on_digit"];

    std::printf(
        "Card event (a digit) to the application on the real runtime, 10 box boards, 40 ports,\n"
        "%d s a round: a typed C++ sink, then a Python callback (the module's own control).\n\n",
        seconds);
    std::printf("%-38s %9s %9s %9s %8s %8s %8s\n", "round", "median ms", "p99 ms", "max ms",
                "written", "seen", "lost");
    std::mt19937 random(7);
    bool met = true;
    for (const bool playing : {false, true}) {
      if (playing) {
        for (int port = 1; port <= ports; ++port) {
          const std::string rec = std::string(folder) + "/rec" + std::to_string(port) + ".wav";
          if (ctrl.RecordFile(static_cast<int16_t>(port), rec, "") != 0 ||
              ctrl.PlayFile(static_cast<int16_t>(port), file, "", 0) != 0) {
            std::fprintf(stderr, "bench_python_events: the streams did not start\n");
            return 1;
          }
        }
      }
      for (const bool python : {false, true}) {
        written = python ? &cardToPython : &cardToCpp;
        sink->active = !python;
        if (python) {
          control.On("OnDigitDetected", onDigit);
        } else {
          control.Off("OnDigitDetected", pyb::none());
        }
        written->Take();
        const auto end = WallClock::now() + std::chrono::seconds(seconds);
        std::uniform_int_distribution<int> pick(1, ports);
        while (WallClock::now() < end) {
          // About 100 digits a second over the ports.
          cards.Port(pick(random))->line->Digits("5");
          control.RunFor(0.010);
        }
        control.RunFor(0.3);  // the last digits arrive
        const Stopwatch::Figures f = written->Take();
        const std::string name = std::string(python ? "Python callback" : "C++ sink") +
                                 (playing ? ", 40 ports play+record" : ", ports idle");
        std::printf("%-38s %9.3f %9.3f %9.3f %8zu %8zu %8zu\n", name.c_str(), f.median, f.p99,
                    f.max, f.written, f.seen, f.lost + f.unexpected);
        if (python && playing) {
          met = met && f.median <= 0.3 && f.p99 <= 2.0 && f.lost + f.unexpected == 0;
        }
      }
      if (playing) {
        for (int port = 1; port <= ports; ++port) {
          ctrl.StopPlayFile(static_cast<int16_t>(port));
          ctrl.StopRecordFile(static_cast<int16_t>(port));
        }
      }
    }
    std::printf(
        "\ngoal: Python callback median <= 0.3 ms, p99 <= 2 ms, none lost, while 40 ports "
        "play and record: %s\n",
        met ? "met" : "not met");

    // An idle IVR, nothing happening on the lines: the same boards pumped by the C++ loop alone,
    // then by run_for with Python callbacks connected. Both include the boards' own cost.
    control.RunFor(1.0);  // the stops settle
    const auto idleCpu = [&](bool python) {
      const double cpuBefore = CpuSeconds();
      const auto wallBefore = WallClock::now();
      if (python) {
        control.RunFor(seconds * 2.0);
      } else {
        pyb::gil_scoped_release release;
        ctrl.Loop().RunFor(std::chrono::seconds(seconds * 2));
      }
      const double wall = std::chrono::duration<double>(WallClock::now() - wallBefore).count();
      return 100.0 * (CpuSeconds() - cpuBefore) / wall;
    };
    const double cpp = idleCpu(false);
    control.On("OnRingDetected", onDigit);
    control.On("OnDigitDetected", onDigit);
    const double python = idleCpu(true);
    std::printf(
        "idle, 10 boards, %d s: C++ loop %.2f %% of a core, Python IVR %.2f %% (goal <= 2 "
        "%%: %s)\n",
        seconds * 2, cpp, python, python <= 2.0 ? "met" : "not met");
    control.Close();
  }
  std::filesystem::remove_all(folder);
  return result;
}
