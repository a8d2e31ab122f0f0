// How long a card event takes to reach the application, on the real runtime.
//
// Ten simulated box boards (40 ports). The far ends press digits at random ports, about a hundred
// a second in all; each digit's time is taken when the card side writes its event into the
// channel's EventFifo (the engine's event observer) and again when the application's
// OnDigitDetected is called on the control's thread. Three rounds: the ports idle, every port
// playing a file and recording, and the same with the ports' page (monitor/) attached and 50
// watchers reading its live stream. Printed: median, 99th percentile and largest delay, and the
// digits written that never reached the application, and the process's CPU (% of one core) in
// the round, the watchers' own reading included.
//
//   bench_events [seconds] [--short] [--watchers N] [--pairs N]
//   (default 5 s a round; --short: 1 s, proves it runs; 50 watchers in the last round; --pairs:
//   the two loaded rounds N times, alternating, and the middle of their figures)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/events/stopwatch.h"
#include "monitor/monitor.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/control_events.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"

namespace {

using namespace std::chrono_literals;
using WallClock = std::chrono::steady_clock;

using tellan::bench::Stopwatch;

// The process's CPU time so far, user and system, in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class DigitSink final : public tellan::ControlEvents {
 public:
  explicit DigitSink(Stopwatch& watch) : watch_(watch) {}
  void OnDigitDetected(int16_t port, int16_t /*digit*/) override { watch_.Seen(port); }

 private:
  Stopwatch& watch_;
};

struct Round {
  const char* name;
  bool playing;
  bool watched;  // the monitor attached, its watchers reading
};

// Watchers of the ports' page: each reads the live stream on its own connection until stopped.
class Watchers {
 public:
  Watchers(int port, int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, port] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        client.Get("/events", [this](const char*, std::size_t size) {
          bytes_ += size;
          return !stop_.load();
        });
      });
    }
  }
  // After the monitor is gone (its streams end).
  void Join() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  std::size_t Bytes() const { return bytes_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> bytes_{0};
  std::vector<std::thread> threads_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tellan;
  int seconds = 5;
  int watcherCount = 50;
  int pairs = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--short") == 0) {
      seconds = 1;
    } else if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc) {
      pairs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--watchers") == 0 && i + 1 < argc) {
      watcherCount = std::max(0, std::atoi(argv[++i]));
    } else {
      seconds = std::max(1, std::atoi(argv[i]));
    }
  }

  char folderTemplate[] = "/tmp/tellan-events-bench-XXXXXX";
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

  auto runtime = std::make_shared<RealRuntime>();
  auto world =
      std::make_shared<sim::SimWorld>(sim::Installation{std::vector<sim::BoardModel>(10), {}});
  world->AttachCardSide(runtime);
  ControlEnvironment env;
  env.runtime = runtime;
  env.kitFactory = [world] { return std::make_unique<sim::SimDriverKit>(world); };
  auto ctrl = std::make_unique<CTellanLib200Ctrl>(std::move(env));
  ctrl->SetCardType(ctTBPCI);
  ctrl->SetFileFormat(ffWave);
  if (ctrl->StartTellanLib() != 99) {
    std::fprintf(stderr, "bench_events: the boards did not start\n");
    return 1;
  }
  const int ports = ctrl->GetPortsCount();
  ctrl->Loop().RunFor(200ms);  // the start-up commands settle

  Stopwatch watch;
  sim::CardSide& cards = *world->cardSide();
  for (int port = 1; port <= ports; ++port) {
    const auto place = cards.Port(port);
    if (!place) return 1;
    const int channel = place->channel;
    // Each engine serves four ports; the observer of the board takes the channel's port.
    if (channel == 0) {
      const int first = port;
      place->engine->SetEventObserver([&watch, first](int ch, const EventEntry& event) {
        if (event.code == static_cast<std::uint16_t>(CardEventCode::kDigit)) {
          watch.Written(first + ch);
        }
      });
    }
  }
  ctrl->Events().Advise(std::make_shared<DigitSink>(watch));

  std::printf(
      "Card event (a digit) to the application's OnDigitDetected on the real runtime,\n"
      "10 box boards, 40 ports, %d s a round.\n\n",
      seconds);
  std::printf("%-26s %9s %9s %9s %8s %8s %8s %8s\n", "round", "median ms", "p99 ms", "max ms",
              "written", "seen", "lost", "cpu");
  std::mt19937 random(7);
  bool met = true;
  std::size_t watchedBytes = 0, watchersSeen = 0;
  const auto runRound = [&](const Round& round) -> std::optional<Stopwatch::Figures> {
    std::optional<monitor::Monitor> page;
    std::optional<Watchers> watchers;
    if (round.watched) {
      page.emplace(*ctrl, "127.0.0.1:0");
      watchers.emplace(page->Port(), watcherCount);
      const auto until = WallClock::now() + 10s;
      while (page->State().Read().streams < static_cast<std::size_t>(watcherCount) &&
             WallClock::now() < until) {
        ctrl->Loop().RunFor(10ms);
      }
      watchersSeen = page->State().Read().streams;
    }
    if (round.playing) {
      for (int port = 1; port <= ports; ++port) {
        const std::string rec = std::string(folder) + "/rec" + std::to_string(port) + ".wav";
        if (ctrl->RecordFile(static_cast<int16_t>(port), rec, "") != 0 ||
            ctrl->PlayFile(static_cast<int16_t>(port), file, "", 0) != 0) {
          std::fprintf(stderr, "bench_events: the streams did not start\n");
          return std::nullopt;
        }
      }
    }
    watch.Take();
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = WallClock::now();
    const auto end = start + std::chrono::seconds(seconds);
    std::uniform_int_distribution<int> pick(1, ports);
    while (WallClock::now() < end) {
      // About 100 digits a second over the ports; a port's digits follow its earlier ones.
      cards.Port(pick(random))->line->Digits("5");
      ctrl->Loop().RunFor(10ms);
    }
    const double cpu = (ProcessCpuSeconds() - cpuBefore) /
                       std::chrono::duration<double>(WallClock::now() - start).count();
    // The digits still queued on the lines sound and arrive in this round, not in the next.
    const auto quietBy = WallClock::now() + 3s;
    const auto linesQuiet = [&] {
      for (int port = 1; port <= ports; ++port) {
        if (!cards.Port(port)->line->SignalsIdle()) return false;
      }
      return true;
    };
    while (!linesQuiet() && WallClock::now() < quietBy) ctrl->Loop().RunFor(10ms);
    ctrl->Loop().RunFor(300ms);  // the last digits arrive
    const Stopwatch::Figures f = watch.Take();
    std::printf("%-26s %9.3f %9.3f %9.3f %8zu %8zu %8zu %6.0f %%\n", round.name, f.median, f.p99,
                f.max, f.written, f.seen, f.lost + f.unexpected, cpu * 100);
    std::fflush(stdout);
    met = met && f.median <= 0.2 && f.p99 <= 1.0 && f.lost + f.unexpected == 0;
    if (round.watched) {
      page.reset();
      watchers->Join();
      watchedBytes = watchers->Bytes();
    }
    if (round.playing) {
      for (int port = 1; port <= ports; ++port) {
        ctrl->StopPlayFile(static_cast<int16_t>(port));
        ctrl->StopRecordFile(static_cast<int16_t>(port));
      }
    }
    return f;
  };
  if (!runRound(Round{"ports idle", false, false})) return 1;
  // The loaded rounds alternate, so that a change of the machine's pace between them (a
  // neighbour on the host) weighs on both alike.
  std::vector<double> plainMedians, plainP99s, watchedMedians, watchedP99s;
  for (int pair = 0; pair < pairs; ++pair) {
    const auto plain = runRound(Round{"40 ports play and record", true, false});
    const auto watched = runRound(Round{"the same, 50 watchers", true, true});
    if (!plain || !watched) return 1;
    plainMedians.push_back(plain->median);
    plainP99s.push_back(plain->p99);
    watchedMedians.push_back(watched->median);
    watchedP99s.push_back(watched->p99);
  }
  if (pairs > 1) {
    const auto middle = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    const double m0 = middle(plainMedians), m1 = middle(watchedMedians);
    const double p0 = middle(plainP99s), p1 = middle(watchedP99s);
    std::printf(
        "\nover %d pairs of rounds, the middle figures: median %.3f -> %.3f ms (%+.0f %%), "
        "p99 %.3f -> %.3f ms (%+.0f %%) with the watchers\n",
        pairs, m0, m1, (m1 / m0 - 1) * 100, p0, p1, (p1 / p0 - 1) * 100);
  }
  std::printf("\nthe last round: %zu watchers connected, %zu bytes of the live stream read\n",
              watchersSeen, watchedBytes);
  std::printf("\ngoal: median <= 0.2 ms, p99 <= 1 ms, none lost, idle and while ports play: %s\n",
              met ? "met" : "not met");
  ctrl.reset();
  world.reset();
  std::filesystem::remove_all(folder);
  return 0;
}
