// What playing and recording files costs, per port and second of sound.
//
// Every port of a simulated installation plays a mu-law SIG file and records its far end into a
// mu-law WAV file at the same time (the heaviest common load: a read, a mu-law expansion, an
// encoding and a write per port). Two measures:
//
//   real runtime: the library's threads against the wall clock, for `seconds` of sound. CPU time
//     is read per thread: the event reader (all streaming work), the control's thread (methods,
//     dispatcher, periodic timer) and the process as a whole (the simulated boards' engines
//     included). The same installation idling for as long gives the base that is subtracted.
//     The reader waits for work (the cards interrupt every 40 ms while they play): its share
//     grows with the ports, not with the time files play.
//   simulated runtime: the same work against a virtual clock, one reader pass per millisecond;
//     wall time per port-second is the cost of the work itself.
//
//   soak: 40 ports on the simulated runtime for `soak` seconds of line time (an hour unless
//     told): each minute every port plays a minute's file again, records a new minute and hears
//     a digit, in a process of its own. Wall time and its resident memory at the end (the lines
//     keep only the newest of what they heard, so memory stays flat).
//
//   bench_voice [seconds] [runs] [soak]   (default 3 s, 3 runs, 3600 s; medians are reported)
//   bench_voice --short                   (1 s, 1 run, 60 s of soak: proves it runs)
//   bench_voice --idle N                  (only the idle installations, N s each)
//   bench_voice --soak N                  (only the soak, N s of line time)
//   bench_voice --busy N                  (40 ports streaming for N s: CPU of each thread)
//
//   idle: ten boards doing nothing, lines scripted and lines on the exchange, in % of a core.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"

namespace {

using namespace std::chrono_literals;
using WallClock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9; }

double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return Seconds(t);
}
double ThisThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return Seconds(t);
}

// The kernel thread id of this process's thread named `name`, or 0.
pid_t ThreadNamed(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) return static_cast<pid_t>(std::stol(task.path().filename().string()));
  }
  return 0;
}
// CPU time of another thread of this process (Linux's per-thread CPU clock of a tid).
double ThreadCpu(pid_t tid) {
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
  timespec t{};
  if (tid == 0 || clock_gettime(clock, &t) != 0) return 0;
  return Seconds(t);
}

// CPU seconds of every thread of this process, by its name (threads of one name added up).
std::vector<std::pair<std::string, double>> ThreadsCpu() {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    const double cpu = ThreadCpu(static_cast<pid_t>(std::stol(task.path().filename().string())));
    if (std::isdigit(static_cast<unsigned char>(name.back())))
      name = name.substr(0, name.size() - 1) + "N";
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == name; });
    if (it == out.end()) {
      out.emplace_back(name, cpu);
    } else {
      it->second += cpu;
    }
  }
  return out;
}

struct Sample {
  double process = 0;  // CPU seconds of the whole process
  double reader = 0;   // of the event reader thread
  double control = 0;  // of the control's thread
};

class Installation {
 public:
  Installation(std::shared_ptr<tellan::Runtime> runtime,
               std::shared_ptr<tellan::SimulatedRuntime> simulated, int boards,
               tellan::sim::CardSideOptions options = {})
      : world_(std::make_shared<tellan::sim::SimWorld>(tellan::sim::Installation{
            std::vector<tellan::sim::BoardModel>(static_cast<std::size_t>(boards)), {}})) {
    using namespace tellan;
    world_->AttachCardSide(runtime, options);
    ControlEnvironment env;
    env.runtime = runtime;
    env.simulated = simulated;
    env.kitFactory = [w = world_] { return std::make_unique<sim::SimDriverKit>(w); };
    ctrl_ = std::make_unique<CTellanLib200Ctrl>(std::move(env));
    ctrl_->SetCardType(ctTBPCI);
    ctrl_->SetFileFormat(ffWave);
    ok_ = ctrl_->StartTellanLib() == 99;
  }
  ~Installation() {
    ctrl_.reset();
    world_.reset();
  }
  bool ok() const { return ok_; }
  tellan::CTellanLib200Ctrl& ctrl() { return *ctrl_; }
  int Ports() const { return ctrl_->GetPortsCount(); }

  // Every port plays `file` and records into `folder`, its far end speaking throughout.
  bool StartStreams(const std::string& file, const std::string& folder,
                    const std::vector<std::int16_t>& farEnd) {
    for (int port = 1; port <= Ports(); ++port) {
      world_->cardSide()->Port(port)->line->Send(farEnd);
      if (ctrl_->RecordFile(port, folder + "/rec" + std::to_string(port) + ".wav", "") != 0 ||
          ctrl_->PlayFile(port, file, "", 0) != 0) {
        return false;
      }
    }
    return true;
  }
  void Press(const std::string& digit) {
    for (int port = 1; port <= Ports(); ++port) world_->cardSide()->Port(port)->line->Digits(digit);
  }
  void Speak(const std::vector<std::int16_t>& farEnd) {
    for (int port = 1; port <= Ports(); ++port) world_->cardSide()->Port(port)->line->Send(farEnd);
  }
  void StopStreams() {
    for (int port = 1; port <= Ports(); ++port) {
      ctrl_->StopPlayFile(port);
      ctrl_->StopRecordFile(port);
    }
  }

 private:
  std::shared_ptr<tellan::sim::SimWorld> world_;
  std::unique_ptr<tellan::CTellanLib200Ctrl> ctrl_;
  bool ok_ = false;
};

// CPU spent while the control's thread pumps its loop for `duration` of wall time.
Sample Measure(tellan::CTellanLib200Ctrl& ctrl, std::chrono::milliseconds duration) {
  const pid_t reader = ThreadNamed("tellan-reader");
  const Sample before{ProcessCpu(), ThreadCpu(reader), ThisThreadCpu()};
  ctrl.Loop().RunFor(duration);
  return {ProcessCpu() - before.process, ThreadCpu(reader) - before.reader,
          ThisThreadCpu() - before.control};
}

struct RealResult {
  std::vector<double> process, reader, control;  // ms of CPU per port-second, one per run
  std::vector<double> readerShare;               // reader CPU / wall time while streaming
};

bool RunReal(int boards, int seconds, int runs, const std::string& file, const std::string& folder,
             const std::vector<std::int16_t>& farEnd, RealResult& result) {
  for (int run = 0; run < runs; ++run) {
    Installation inst(std::make_shared<tellan::RealRuntime>(), nullptr, boards);
    if (!inst.ok()) return false;
    const auto window = std::chrono::milliseconds(seconds * 1000);
    inst.ctrl().Loop().RunFor(200ms);  // the start-up commands settle
    const Sample idle = Measure(inst.ctrl(), window);
    if (!inst.StartStreams(file, folder, farEnd)) return false;
    const Sample busy = Measure(inst.ctrl(), window);
    inst.StopStreams();
    const double portSeconds = static_cast<double>(inst.Ports()) * seconds;
    result.process.push_back(1000 * (busy.process - idle.process) / portSeconds);
    result.reader.push_back(1000 * (busy.reader - idle.reader) / portSeconds);
    result.control.push_back(1000 * (busy.control - idle.control) / portSeconds);
    result.readerShare.push_back(busy.reader / seconds);
  }
  return true;
}

// The process's CPU over the wall time of an installation of ten boards that does nothing, in %
// of one core: the lines scripted (nothing listens), or served by the exchange (every on-hook
// line's detectors listen).
bool RunIdle(int seconds, int runs, tellan::sim::LineMode lines, std::vector<double>& result) {
  for (int run = 0; run < runs; ++run) {
    tellan::sim::CardSideOptions options;
    options.lines = lines;
    Installation inst(std::make_shared<tellan::RealRuntime>(), nullptr, 10, options);
    if (!inst.ok()) return false;
    inst.ctrl().Loop().RunFor(500ms);  // the start-up commands settle
    const Sample idle = Measure(inst.ctrl(), std::chrono::milliseconds(seconds * 1000));
    result.push_back(100 * idle.process / seconds);
  }
  return true;
}

// Wall time of the work on the simulated runtime, in ms per port-second.
bool RunSimulated(int boards, int seconds, int runs, const std::string& file,
                  const std::string& folder, const std::vector<std::int16_t>& farEnd,
                  std::vector<double>& result) {
  for (int run = 0; run < runs; ++run) {
    auto simulated = std::make_shared<tellan::SimulatedRuntime>();
    Installation inst(simulated, simulated, boards);
    if (!inst.ok()) return false;
    inst.ctrl().Loop().RunFor(200ms);
    const double idle0 = ProcessCpu();
    inst.ctrl().Loop().RunFor(std::chrono::seconds(seconds));
    const double idle = ProcessCpu() - idle0;
    if (!inst.StartStreams(file, folder, farEnd)) return false;
    const double busy0 = ProcessCpu();
    inst.ctrl().Loop().RunFor(std::chrono::seconds(seconds));
    const double busy = ProcessCpu() - busy0;
    inst.StopStreams();
    result.push_back(1000 * (busy - idle) / (static_cast<double>(inst.Ports()) * seconds));
  }
  return true;
}

// Resident memory of the process in MB (VmRSS).
double ResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

struct SoakResult {
  double wallSeconds = 0;
  double residentMb = 0;
  double heapMb = 0;  // what the heap holds allocated
};

// 40 ports, `seconds` of line time in one-minute rounds: play a minute's file, record a minute,
// a digit from the far end, the far end speaking throughout. The far ends are given their
// speech a second at a time, as a caller speaks: a minute queued at once on every line would
// itself hold 38 MB.
bool RunSoak(int seconds, const std::string& file, const std::string& folder,
             const std::vector<std::int16_t>& farEnd, SoakResult& result) {
  auto simulated = std::make_shared<tellan::SimulatedRuntime>();
  Installation inst(simulated, simulated, 10);
  if (!inst.ok()) return false;
  const auto start = WallClock::now();
  const std::size_t second = 8000;
  for (int done = 0; done < seconds; done += 60) {
    inst.StopStreams();
    if (!inst.StartStreams(file, folder, {})) return false;
    inst.Press("5");
    for (int s = 0; s < std::min(60, seconds - done); ++s) {
      const std::size_t at = (static_cast<std::size_t>(s) * second) % farEnd.size();
      inst.Speak(
          std::vector<std::int16_t>(farEnd.begin() + static_cast<std::ptrdiff_t>(at),
                                    farEnd.begin() + static_cast<std::ptrdiff_t>(at + second)));
      inst.ctrl().Loop().RunFor(1s);
    }
  }
  inst.StopStreams();
  result.wallSeconds = std::chrono::duration<double>(WallClock::now() - start).count();
  result.residentMb = ResidentMb();
  result.heapMb = static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
  return true;
}

}  // namespace

// The soak in a child process (this program with --soak), read from the line it prints.
bool RunSoakProcess(int seconds, SoakResult& result) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return false;
  const std::string command = "'" + self.string() + "' --soak " + std::to_string(seconds);
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return false;
  char line[512];
  bool found = false;
  while (std::fgets(line, sizeof line, child) != nullptr) {
    int got = 0;
    found |= std::sscanf(line,
                         "soak: 40 ports, %d s of line time: wall time %lf s, resident %lf MB "
                         "(heap in use %lf MB)",
                         &got, &result.wallSeconds, &result.residentMb, &result.heapMb) == 4;
  }
  return pclose(child) == 0 && found;
}

int main(int argc, char** argv) {
  // --idle N: only the idle installations, for N seconds each (to profile them).
  if (argc > 2 && std::strcmp(argv[1], "--idle") == 0) {
    std::vector<double> scripted, exchange;
    const int n = std::max(1, std::atoi(argv[2]));
    if (!RunIdle(n, 1, tellan::sim::LineMode::kScripted, scripted) ||
        !RunIdle(n, 1, tellan::sim::LineMode::kExchange, exchange)) {
      return 1;
    }
    std::printf("idle, 10 box boards: lines scripted %.2f %%, on the exchange %.2f %% of a core\n",
                scripted[0], exchange[0]);
    return 0;
  }
  // --soak N: only the soak, for N seconds of line time.
  const bool soakOnly = argc > 2 && std::strcmp(argv[1], "--soak") == 0;
  // --short: one run of one second and a minute of soak, to prove the benchmark works.
  const bool quick = argc > 1 && std::strcmp(argv[1], "--short") == 0;
  const int seconds = quick ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int runs = quick ? 1 : argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const int soak = quick      ? 60
                   : soakOnly ? std::max(60, std::atoi(argv[2]))
                   : argc > 3 ? std::max(60, std::atoi(argv[3]))
                              : 3600;

  char folderTemplate[] = "/tmp/tellan-voice-bench-XXXXXX";
  const char* folder = mkdtemp(folderTemplate);
  if (folder == nullptr) return 1;
  // A SIG file longer than any measure, and the far end's sound.
  const int soundSeconds = std::max(2 * seconds + 5, 60);
  const std::string file = std::string(folder) + "/sound.sig";
  {
    const auto header = tellan::MakeSigHeader(static_cast<std::uint32_t>(soundSeconds * 8000));
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()),
              static_cast<std::streamsize>(header.size()));
    for (int i = 0; i < soundSeconds * 8000; ++i) out.put(static_cast<char>(i * 37 + i / 256));
  }
  std::vector<std::int16_t> farEnd(static_cast<std::size_t>(soundSeconds) * 8000);
  for (std::size_t i = 0; i < farEnd.size(); ++i) {
    farEnd[i] = static_cast<std::int16_t>((i * 7919) % 20000) - 10000;
  }

  if (argc > 2 && std::strcmp(argv[1], "--busy") == 0) {
    // 40 ports streaming: the CPU of each thread, to see where it goes.
    const int n = std::max(1, std::atoi(argv[2]));
    Installation inst(std::make_shared<tellan::RealRuntime>(), nullptr, 10);
    inst.ctrl().Loop().RunFor(500ms);
    const auto idleBefore = ThreadsCpu();
    inst.ctrl().Loop().RunFor(std::chrono::milliseconds(n * 1000));
    const auto idleAfter = ThreadsCpu();
    if (!inst.ok() || !inst.StartStreams(file, folder, farEnd)) return 1;
    const auto before = ThreadsCpu();
    inst.ctrl().Loop().RunFor(std::chrono::milliseconds(n * 1000));
    const auto after = ThreadsCpu();
    inst.StopStreams();
    std::printf("%-16s %12s %12s   (ms of CPU per second)\n", "thread", "idle", "40 ports");
    for (const auto& [name, cpu] : after) {
      double was = 0, idleWas = 0, idleNow = 0;
      for (const auto& e : before)
        if (e.first == name) was = e.second;
      for (const auto& e : idleBefore)
        if (e.first == name) idleWas = e.second;
      for (const auto& e : idleAfter)
        if (e.first == name) idleNow = e.second;
      std::printf("%-16s %12.2f %12.2f\n", name.c_str(), 1000 * (idleNow - idleWas) / n,
                  1000 * (cpu - was) / n);
    }
    std::filesystem::remove_all(folder);
    return 0;
  }
  if (soakOnly) {
    SoakResult soaked;
    const bool done =
        RunSoak(soak, file, folder,
                std::vector<std::int16_t>(farEnd.begin(), farEnd.begin() + 60 * 8000), soaked);
    if (done) {
      std::printf(
          "soak: 40 ports, %d s of line time: wall time %.1f s, resident %.1f MB (heap in use "
          "%.1f MB)\n",
          soak, soaked.wallSeconds, soaked.residentMb, soaked.heapMb);
    }
    std::filesystem::remove_all(folder);
    return done ? 0 : 1;
  }
  std::printf(
      "Each port plays a mu-law SIG file and records a mu-law WAV file; medians of %d runs "
      "of %d s.\nCPU in ms per port-second of sound, the idle installation's CPU "
      "subtracted.\n\n",
      runs, seconds);
  std::printf("%-28s %10s %10s %10s %14s\n", "real runtime", "process", "reader", "control",
              "reader share");
  double fortyProcess = 0, fortyReader = 0, onePort = 0;
  for (int boards : {1, 3, 10}) {
    RealResult r;
    if (!RunReal(boards, seconds, runs, file, folder, farEnd, r)) {
      std::fprintf(stderr, "real run on %d boards failed\n", boards);
      return 1;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%d box board%s, %d ports", boards, boards > 1 ? "s" : "",
                  4 * boards);
    std::printf("%-28s %10.3f %10.3f %10.3f %13.0f%%\n", name, Median(r.process), Median(r.reader),
                Median(r.control), 100 * Median(r.readerShare));
    if (boards == 10) {
      // ms per port-second over 40 ports is 4 % of one core per ms.
      fortyProcess = Median(r.process) * 40 / 10;
      fortyReader = Median(r.reader) * 40 / 10;
    }
    if (boards == 1) onePort = Median(r.process) / 10;  // one port: ms per second in % of a core
  }
  std::vector<double> idleScripted, idleExchange;
  if (!RunIdle(seconds, runs, tellan::sim::LineMode::kScripted, idleScripted) ||
      !RunIdle(seconds, runs, tellan::sim::LineMode::kExchange, idleExchange)) {
    std::fprintf(stderr, "idle run failed\n");
    return 1;
  }
  std::printf("\n%-28s %10s\n", "idle, 10 box boards", "% of a core");
  std::printf("%-28s %10.2f\n", "lines scripted", Median(idleScripted));
  std::printf("%-28s %10.2f\n", "lines on the exchange", Median(idleExchange));
  std::printf("\n%-28s %10s\n", "simulated runtime (work)", "process");
  for (int boards : {1, 10}) {
    std::vector<double> r;
    if (!RunSimulated(boards, 2 * seconds, runs, file, folder, farEnd, r)) {
      std::fprintf(stderr, "simulated run on %d boards failed\n", boards);
      return 1;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%d box board%s, %d ports", boards, boards > 1 ? "s" : "",
                  4 * boards);
    std::printf("%-28s %10.3f\n", name, Median(r));
  }
  // The soak runs in a process of its own: its resident figure is the soak's, not what the
  // allocator still keeps of the installations measured above.
  SoakResult soaked;
  if (!RunSoakProcess(soak, soaked)) {
    std::fprintf(stderr, "soak failed\n");
    return 1;
  }
  std::printf("\nsoak: 40 ports, %d s of line time on the simulated runtime\n", soak);
  std::printf("  wall time %8.1f s   (goal for an hour: <= 60 s)\n", soaked.wallSeconds);
  std::printf("  resident  %8.1f MB  (goal: <= 64 MB)\n", soaked.residentMb);

  // The goals beside the figures. The one-port figure carries the idle subtraction's noise.
  const double hourSeconds = soaked.wallSeconds * 3600 / soak;
  struct Goal {
    const char* name;
    double figure;
    double goal;
    const char* unit;
  };
  const Goal goals[] = {
      {"40 ports play+record, process", fortyProcess, 5.0, "% core"},
      {"40 ports play+record, reader", fortyReader, 2.0, "% core"},
      {"1 port plays+records, process", onePort, 0.5, "% core"},
      {"idle 10 boards, lines scripted", Median(idleScripted), 1.0, "% core"},
      {"idle 10 boards, exchange lines", Median(idleExchange), 3.0, "% core"},
      {"simulated hour, 40 ports (wall)", hourSeconds, 60.0, "s"},
      {"resident at the soak's end", soaked.residentMb, 64.0, "MB"},
  };
  std::printf("\n%-34s %10s %10s %8s  %s\n", "goal", "figure", "goal <=", "unit", "met");
  for (const Goal& g : goals) {
    std::printf("%-34s %10.2f %10.2f %8s  %s\n", g.name, g.figure, g.goal, g.unit,
                g.figure <= g.goal ? "yes" : "no");
  }
  std::printf(
      "\nThe reader share is its CPU time over the wall time while files play. The simulated\n"
      "hour is the soak's wall time scaled to 3600 s of line time.\n");
  std::filesystem::remove_all(folder);
  return 0;
}
