// The soak for as long as asked: bench_soak [--minutes N] [--seed S] [--real]
// Runs N minutes of line time (virtual time; wall time with --real) on 40 ports and prints its
// figures; every violation is printed with its step, and the exit status is 1 when there was one.
// The seed (default: TELLAN_SOAK_SEED, else the time) replays a simulated run exactly.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tellanlib200/platform/real_runtime.h"
#include "tests/common/scratch_folder.h"
#include "tests/soak/soak.h"

int main(int argc, char** argv) {
  using namespace tellan;
  soak::SoakOptions options;
  options.seed = soak::SeedFromEnvironment(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  double minutes = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--minutes" && i + 1 < argc) {
      minutes = std::strtod(argv[++i], nullptr);
    } else if (arg == "--seed" && i + 1 < argc) {
      options.seed = std::strtoull(argv[++i], nullptr, 0);
    } else if (arg == "--real") {
      options.realRuntime = std::make_shared<RealRuntime>();
    } else {
      std::cerr << "usage: bench_soak [--minutes N] [--seed S] [--real]\n";
      return 2;
    }
  }
  options.duration = std::chrono::milliseconds(static_cast<std::int64_t>(minutes * 60000));
  test::ScratchFolder folder("tellan-soak");
  options.folder = folder.path().string();
  options.progress = [](const std::string& line) { std::cout << line << std::endl; };
  const auto begin = std::chrono::steady_clock::now();
  const soak::SoakFigures figures = soak::RunSoak(options);
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  for (const std::string& violation : figures.violations)
    std::cout << "VIOLATION " << violation << "\n";
  std::cout << soak::Describe(options, figures) << " in " << seconds << " s of wall time\n";
  if (!figures.violations.empty()) {
    std::cout << "replay: bench_soak --minutes " << minutes << " --seed " << options.seed << "\n";
  }
  return figures.violations.empty() ? 0 : 1;
}
