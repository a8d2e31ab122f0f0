// Times a whole start and shutdown of the library on three simulated box boards with their card
// side: discovery, registration, three firmware downloads and verifications (27141 words, each a
// write and a read, then a read), the plug-in, the block, the threads and timer, and the 12 ports'
// start-up commands.
//
// Two runtimes: the real one, where the start also waits as the boards need (100 ms after each box
// board's release, 500 ms before the ports are set up; 100 ms per board on the way down), and the
// simulated one, where those waits are virtual and the wall time is the library's own work.
//
//   bench_startup [runs]      (default 5 real runs, 4 x as many simulated ones)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

struct Timing {
  std::vector<double> start;
  std::vector<double> shutdown;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

bool Measure(std::shared_ptr<tellan::Runtime> runtime,
             std::shared_ptr<tellan::SimulatedRuntime> simulated, int runs, Timing& timing) {
  using namespace tellan;
  auto world = std::make_shared<sim::SimWorld>(
      sim::Installation{{sim::BoardModel{}, sim::BoardModel{}, sim::BoardModel{}}, {}});
  world->AttachCardSide(runtime);
  ControlEnvironment env;
  env.runtime = runtime;
  env.simulated = simulated;
  env.kitFactory = [world] { return std::make_unique<sim::SimDriverKit>(world); };
  CTellanLib200Ctrl ctrl(std::move(env));
  ctrl.SetCardType(ctTBPCI);
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    const int16_t started = ctrl.StartTellanLib();
    const auto t1 = Clock::now();
    if (started != 99 || ctrl.GetPortsCount() != 12) {
      std::fprintf(stderr, "start failed: %d\n", started);
      return false;
    }
    ctrl.Loop().RunFor(std::chrono::milliseconds(20));  // the card takes the start-up commands
    const auto t2 = Clock::now();
    const int16_t stopped = ctrl.ShutdownTellanLib();
    const auto t3 = Clock::now();
    if (stopped != 99) return false;
    timing.start.push_back(Ms(t1 - t0).count());
    timing.shutdown.push_back(Ms(t3 - t2).count());
  }
  return true;
}

void Report(const char* name, const Timing& timing) {
  std::printf("%-28s start %8.2f ms   shutdown %8.2f ms   (median of %zu)\n", name,
              Median(timing.start), Median(timing.shutdown), timing.start.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Timing real;
  if (!Measure(std::make_shared<tellan::RealRuntime>(), nullptr, runs, real)) return 1;
  Timing virtualTime;
  auto simulated = std::make_shared<tellan::SimulatedRuntime>();
  if (!Measure(simulated, simulated, 4 * runs, virtualTime)) return 1;
  std::printf("Three box boards, 12 ports:\n");
  Report("real runtime (wall clock)", real);
  Report("simulated runtime (work)", virtualTime);
  std::printf("The real start includes 800 ms of settling waits, the shutdown 300 ms.\n");
  return 0;
}
