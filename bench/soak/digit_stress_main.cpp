// The digit stress for as long as asked: bench_digit_stress [--iterations N] [--busy T]
// [--seed S]. Runs N iterations (default 600) of menus, prompts and idle answering on the real
// runtime's threads with T spinning threads (default: one per processor) and prints its
// figures and every lost digit; the exit status is 1 when a digit was lost.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/common/scratch_folder.h"
#include "tests/soak/digit_stress.h"
#include "tests/soak/soak.h"

int main(int argc, char** argv) {
  using namespace tellan;
  soak::DigitStressOptions options;
  options.seed = soak::SeedFromEnvironment(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  options.iterations = 600;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--iterations" && i + 1 < argc) {
      options.iterations = std::atoi(argv[++i]);
    } else if (arg == "--busy" && i + 1 < argc) {
      options.busyThreads = std::atoi(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      options.seed = std::strtoull(argv[++i], nullptr, 0);
    } else {
      std::cerr << "usage: bench_digit_stress [--iterations N] [--busy T] [--seed S]\n";
      return 2;
    }
  }
  test::ScratchFolder folder("tellan-digit-stress");
  options.folder = folder.path().string();
  options.progress = [](const std::string& line) { std::cout << line << std::endl; };
  const soak::DigitStressFigures figures = soak::RunDigitStress(options);
  for (const std::string& lost : figures.lost) std::cout << "LOST " << lost << "\n";
  std::cout << soak::Describe(options, figures) << "\n";
  return figures.lost.empty() && figures.iterations == options.iterations ? 0 : 1;
}
