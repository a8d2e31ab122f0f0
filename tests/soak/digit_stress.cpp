/*
 * Runs a set number of short telephone dialogues on four simulated ports and records each one
 * whose reported text differs from the text foreseen when it began. Loop polls the ports: a free
 * one gets its next dialogue from Begin, which notes the expected text, starts the library's side
 * and then gives the far end its pause and digits. The control's events write what was heard into
 * Results, by port, and Check compares the two strings, notes a loss and frees the port. Threads
 * that do nothing but compute run from before the library's start until after its shutdown.
 */
#include "tests/soak/digit_stress.h"

#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/wave_header.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"

namespace tellan::soak {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Ports count from 1, so the per-port arrays have kPorts + 1 slots and are indexed by the port
// itself; slot 0 stays unused.
constexpr int kPorts = 4;
// The order is that of the names in DigitStressKinds(), which are looked up by these values.
// kKinds is the count, so a new kind goes before it.
enum Kind { kMenuFile, kMenuList, kPromptFile, kPromptList, kCallerId, kTrunkDigits, kKinds };

// An iteration that has not ended by then has lost its digit (a menu's time-out comes after 5 s).
constexpr auto kIterationLimit = 20s;

// A message of `ms` milliseconds: a soft vowel-like sound, as a mu-law WAV file.
void WriteMessage(const std::string& path, int ms) {
  std::vector<std::uint8_t> bytes;
  // Eight samples a millisecond at 8000 Hz, and one byte a sample in mu-law: 400 ms make 3200
  // bytes.
  const std::size_t n = static_cast<std::size_t>(ms) * 8;
  const auto header = MakeWaveHeader(WaveSamples::kMuLaw, static_cast<std::uint32_t>(n));
  bytes.assign(header.begin(), header.end());
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 8000;
    // The 310 Hz tone swells four times a second between 0.2 and 1.0 of its peak of 3000, so the
    // cast to 16 bits cannot overflow.
    bytes.push_back(MuLawEncode(static_cast<std::int16_t>(
        3000 * std::sin(2 * M_PI * 310 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 4 * t)))));
  }
  // The stream is a temporary, closed at the end of the statement, so the file is complete on disk
  // before a dialogue plays it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// What the application hears of each port, as one text per finished iteration.
class Results final : public ControlEvents {
 public:
  // Takes a reference to the owner's pointer, not a copy of it, so the events see the value that
  // the pointer has when they arrive.
  explicit Results(CTellanLib200Ctrl*& ctrl) : ctrl_(ctrl) {}
  std::array<std::optional<std::string>, kPorts + 1> done;

  // The status is part of the text, so the right digit with the wrong ending, or a time-out, also
  // differs from what was expected.
  void OnMenu(int16_t p, const std::string& option, int16_t status) override {
    Set(p, "menu " + option + "," + std::to_string(status));
  }
  void OnPrompt(int16_t p, const std::string& value, int16_t status) override {
    Set(p, "prompt " + value + "," + std::to_string(status));
  }
  void OnCallerID(int16_t p, const std::string& number) override { Set(p, "caller " + number); }
  // The digits are read here but only put aside: the iteration ends at OnAfterPickUp. If that
  // comes with no digits noted, the text is "trunk none", which matches no expectation.
  void OnDigitsReceived(int16_t p, int16_t status) override {
    trunk_[static_cast<std::size_t>(p)] =
        "trunk " + ctrl_->ReadDigits(p) + "," + std::to_string(status);
  }
  void OnAfterPickUp(int16_t p) override {
    Set(p, trunk_[static_cast<std::size_t>(p)].value_or("trunk none"));
  }
  // Both slots must be emptied before a dialogue starts, or the previous iteration's text would
  // end the new one at its first check.
  void Clear(int p) {
    done[static_cast<std::size_t>(p)].reset();
    trunk_[static_cast<std::size_t>(p)].reset();
  }

 private:
  // A later event replaces an earlier one that Check has not yet read.
  void Set(int16_t p, std::string text) {
    if (p >= 1 && p <= kPorts) done[static_cast<std::size_t>(p)] = std::move(text);
  }
  CTellanLib200Ctrl*& ctrl_;
  std::array<std::optional<std::string>, kPorts + 1> trunk_;
};

// Good for one Run: the figures are not reset and stopBusy_ stays set afterwards.
class DigitStress {
 public:
  explicit DigitStress(const DigitStressOptions& options)
      : options_(options), random_(options.seed) {
    figures_.perKind.assign(kKinds, 0);
  }

  // Stop is called even when Start fails, because the busy threads already run by then and a
  // std::thread destroyed before its join ends the process. The wall time covers the start and the
  // shutdown too.
  DigitStressFigures Run() {
    const auto begin = Clock::now();
    message_ = options_.folder + "/message.wav";
    item_ = options_.folder + "/item.wav";
    WriteMessage(message_, 400);
    WriteMessage(item_, 200);
    StartBusyThreads();
    if (Start()) Loop();
    Stop();
    figures_.wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
    return figures_;
  }

 private:
  struct PortRun {
    bool busy = false;
    Kind kind = kMenuFile;
    std::string expected;
    Clock::time_point started;
    Clock::time_point settleUntil;  // the far end's last signals die away before the next
  };

  // The only source of chance, drawn from in Begin alone. As the kind also follows from the count
  // of iterations begun, iteration n gets the same digits and pauses for a given seed, whichever
  // port takes it and however late the threads are.
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  // Pick includes both of its bounds, hence the size less one.
  char Digit(const char* from) {
    const std::string s(from);
    return s[static_cast<std::size_t>(Pick(0, static_cast<int>(s.size()) - 1))];
  }
  sim::VirtualLine& FarEnd(int port) { return *world_->cardSide()->Port(port)->line; }

  void StartBusyThreads() {
    int n = options_.busyThreads;
    // hardware_concurrency() may answer 0 when the number is unknown; at least one thread spins
    // then. A busyThreads of 0 starts none.
    if (n < 0) n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 0; i < n; ++i) {
      busy_.emplace_back([this] {
        std::uint64_t x = 1;
        while (!stopBusy_.load(std::memory_order_relaxed)) {
          // The flag is read once per 100000 rounds, so a thread spends its time computing and
          // still ends soon after stopBusy_ is set. The unsigned product simply wraps.
          for (int k = 0; k < 100000; ++k) x = x * 6364136223846793005u + 1442695040888963407u;
        }
        // Storing the result gives the loop a visible effect, so the compiler cannot drop it.
        sink_.store(x, std::memory_order_relaxed);
      });
    }
  }

  bool Start() {
    auto runtime = std::make_shared<RealRuntime>();
    world_ = std::make_shared<sim::SimWorld>(
        sim::Installation{std::vector<sim::BoardModel>(1, sim::BoardModel{0x9080}), {}});
    world_->AttachCardSide(runtime);
    ControlEnvironment env;
    env.runtime = runtime;
    // The factory holds its own shared pointer to the world, which therefore lives as long as the
    // factory does.
    env.kitFactory = [w = world_] { return std::make_unique<sim::SimDriverKit>(w); };
    owned_ = std::make_unique<CTellanLib200Ctrl>(std::move(env));
    ctrl_ = owned_.get();
    ctrl_->SetCardType(ctTBPCI);
    results_ = std::make_shared<Results>(ctrl_);
    ctrl_->Events().Advise(results_);
    if (ctrl_->StartTellanLib() != 99) {
      figures_.lost.push_back("the library does not start");
      return false;
    }
    ctrl_->Loop().RunFor(50ms);
    return true;
  }

  // The control goes first, while the world it drives still exists. The busy threads are stopped
  // last, and their flag must be set before the join, which would otherwise wait for ever. After a
  // failed Start the same order holds.
  void Stop() {
    owned_.reset();  // shuts the library down
    ctrl_ = nullptr;
    world_.reset();
    stopBusy_ = true;
    for (std::thread& t : busy_) t.join();
    busy_.clear();
  }

  void Loop() {
    int started = 0;
    // A default settleUntil is the clock's epoch, so a port's first iteration waits for nothing
    // but an idle line.
    std::array<PortRun, kPorts + 1> runs{};
    while (true) {
      bool anyBusy = false;
      for (int port = 1; port <= kPorts; ++port) {
        PortRun& run = runs[static_cast<std::size_t>(port)];
        if (run.busy) {
          anyBusy = true;
          Check(port, run);
        } else if (!FarEnd(port).SignalsIdle()) {
          // The far end's last signals (a ring) are reported a little after they end: the next
          // iteration waits for that, or idle answering would count an old ring as its first.
          run.settleUntil = Clock::now() + 400ms;
        } else if (started < options_.iterations && Clock::now() >= run.settleUntil) {
          // The kinds take turns across the ports: the first four iterations are kinds 0 to 3 on
          // ports 1 to 4 if all lines are idle, and 240 iterations give each kind 40.
          const auto kind = static_cast<Kind>(started % kKinds);
          ++started;
          Begin(port, run, kind);
          anyBusy = true;
        }
      }
      if (!anyBusy && started >= options_.iterations) break;
      ctrl_->Loop().RunFor(5ms);
    }
  }

  // Old results and digits are cleared first, then the dialogue is started, and only then does the
  // far end get its signals. The 20 s limit counts from here.
  void Begin(int port, PortRun& run, Kind kind) {
    const auto p = static_cast<std::int16_t>(port);
    results_->Clear(port);
    ctrl_->ClearDigits(p);
    run = {true, kind, "", Clock::now(), {}};
    sim::VirtualLine& far = FarEnd(port);
    const char* options = "123456789";
    switch (kind) {
      case kMenuFile:
      case kMenuList: {
        const char d = Digit(options);
        run.expected = std::string("menu ") + d + "," + std::to_string(msValidOptionDetected);
        ctrl_->MenuErrorSettings(p, "", 1, "");
        int messageMs = 400;
        if (kind == kMenuList) {
          ListOfThree(p);
          // Three items of 200 ms and two pauses of 300 ms make 1200 ms; with 200 ms to spare that
          // is 1400, so the key falls between 0 and 1650 ms.
          messageMs = 200 + 3 * 200 + 2 * 300;
        }
        if (ctrl_->MenuStart(p, kind == kMenuList ? "@" : message_, options, 5000) != 0) {
          // No event produces this text, so a refused start is always counted as lost, at the
          // latest when the time limit passes.
          run.expected = "menu refused";
        }
        // From the message's start to a little after its end.
        far.Pause(std::chrono::milliseconds(Pick(0, messageMs + 250)));
        far.Digits(std::string(1, d));
        ++figures_.digitsKeyed;
        break;
      }
      case kPromptFile:
      case kPromptList: {
        const char d = Digit(options);
        run.expected = std::string("prompt ") + d + "," + std::to_string(mpOk);
        ctrl_->PromptSettings(p, "", "", "#", "*", "");
        int messageMs = 400;
        if (kind == kPromptList) {
          ListOfThree(p);
          messageMs = 200 + 3 * 200 + 2 * 300;
        }
        if (ctrl_->PromptStart(p, kind == kPromptList ? "@" : message_, 1, 1, 5000, 3000, "", false,
                               false, 1) != 0) {
          run.expected = "prompt refused";
        }
        far.Pause(std::chrono::milliseconds(Pick(0, messageMs + 250)));
        far.Digits(std::string(1, d));
        ++figures_.digitsKeyed;
        break;
      }
      case kCallerId: {
        std::string number;
        for (int i = 0; i < 4; ++i) number.push_back(Digit("0123456789"));
        run.expected = "caller " + number;
        ctrl_->IdleSettings(p, false, 1, 0, true, false, wtDTMF, 3000, 0, "");
        ctrl_->IdleStart(p);
        far.Pause(std::chrono::milliseconds(Pick(0, 200)));
        // The number travels inside a frame: for 0472 the far end keys A10472C, seven digits,
        // while the expected text holds only 0472. The ring follows after 300 ms, since the
        // identification belongs before it.
        far.Digits("A1" + number + "C");
        far.Pause(300ms);
        far.Ring(1);
        figures_.digitsKeyed += static_cast<int>(number.size()) + 3;
        break;
      }
      case kTrunkDigits: {
        std::string digits;
        for (int i = 0; i < 4; ++i) digits.push_back(Digit("0123456789"));
        // The status is expected to be edMaxDigits: the far end keys four digits and the settings
        // below ask for four.
        run.expected = "trunk " + digits + "," + std::to_string(edMaxDigits);
        ctrl_->IdleSettings(p, true, 1, 3000, false, true, wtDTMF, 2000, 4, "");
        ctrl_->IdleStart(p);
        far.Ring(1);
        far.Pause(std::chrono::milliseconds(Pick(400, 700)));
        far.Digits(digits);
        figures_.digitsKeyed += static_cast<int>(digits.size());
        break;
      }
      // Never reached, as started % kKinds stays below it; it is here so that the switch names
      // every enumerator.
      case kKinds: break;
    }
  }

  // Three items of 200 ms, the second and third after a pause of 300 ms.
  void ListOfThree(std::int16_t p) {
    ctrl_->PlayListClear(p);
    ctrl_->PlayListAdd(p, ptFile, item_, "", 0);
    ctrl_->PlayListAdd(p, ptFile, item_, "", 300);
    ctrl_->PlayListAdd(p, ptFile, item_, "", 300);
  }

  // An iteration ends with a result or with the time limit. A right answer that arrives just as
  // the limit passes still counts as heard.
  void Check(int port, PortRun& run) {
    const std::optional<std::string>& result = results_->done[static_cast<std::size_t>(port)];
    const bool late = Clock::now() - run.started > kIterationLimit;
    if (!result && !late) return;
    // No expected text is "nothing", so an iteration that runs out of time is always noted as
    // lost.
    const std::string heard = result.value_or("nothing");
    if (heard != run.expected) {
      std::ostringstream os;
      // The number is the order of finishing, not of starting, as the count goes up only below.
      os << "iteration " << figures_.iterations + 1 << ", port " << port << ", "
         << DigitStressKinds()[run.kind] << ": expected \"" << run.expected << "\", heard \""
         << heard << "\"";
      figures_.lost.push_back(os.str());
    }
    const auto p = static_cast<std::int16_t>(port);
    if (run.kind == kCallerId || run.kind == kTrunkDigits) {
      ctrl_->IdleAbort(p);
      ctrl_->HangUp(p);
    }
    // Both aborts are called whatever the kind, so a dialogue that never reported does not run on
    // into the port's next turn.
    if (late) {
      ctrl_->MenuAbort(p);
      ctrl_->PromptAbort(p);
    }
    run.busy = false;
    // The ring and the digits have died away, and the port's hang-up guard has passed.
    run.settleUntil = Clock::now() + 400ms;
    ++figures_.iterations;
    ++figures_.perKind[static_cast<std::size_t>(run.kind)];
    if (options_.progress && figures_.iterations % 40 == 0) {
      options_.progress(Describe(options_, figures_));
    }
  }

  DigitStressOptions options_;
  std::mt19937_64 random_;
  DigitStressFigures figures_;
  std::string message_;
  std::string item_;
  std::shared_ptr<sim::SimWorld> world_;
  std::unique_ptr<CTellanLib200Ctrl> owned_;
  // The same object as owned_, kept as a plain pointer because Results refers to this variable;
  // Stop sets it to null.
  CTellanLib200Ctrl* ctrl_ = nullptr;
  std::shared_ptr<Results> results_;
  std::vector<std::thread> busy_;
  std::atomic<bool> stopBusy_{false};
  std::atomic<std::uint64_t> sink_{0};
};

}  // namespace

// Check and Describe index this list by kind, so it must have an entry for each value below
// kKinds, in the order of Kind.
const std::vector<std::string>& DigitStressKinds() {
  static const std::vector<std::string> names = {"menu (file)",   "menu (play list)",
                                                 "prompt (file)", "prompt (play list)",
                                                 "caller id",     "trunk digits"};
  return names;
}

DigitStressFigures RunDigitStress(const DigitStressOptions& options) {
  return DigitStress(options).Run();
}

// Gives, for example, "seed 1: 240 iterations (menu (file) 40, menu (play list) 40, ...".
std::string Describe(const DigitStressOptions& options, const DigitStressFigures& figures) {
  std::ostringstream os;
  os << "seed " << options.seed << ": " << figures.iterations << " iterations (";
  for (std::size_t k = 0; k < figures.perKind.size(); ++k) {
    os << (k == 0 ? "" : ", ") << DigitStressKinds()[k] << " " << figures.perKind[k];
  }
  os << "), " << figures.digitsKeyed << " digits keyed, " << figures.lost.size() << " lost, in "
     << figures.wall.count() << " ms";
  return os.str();
}

}  // namespace tellan::soak
