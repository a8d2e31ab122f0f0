// The soak in short: three minutes of line time on 40 simulated ports, and a few real seconds on
// the real runtime's threads (the sanitizer builds run it too). TELLAN_SOAK_SEED replays a run;
// every failure names its seed. bench/soak runs it for as long as asked.
#include "tests/soak/soak.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tellanlib200/platform/real_runtime.h"
#include "tests/common/scratch_folder.h"
#include "tests/soak/digit_stress.h"

namespace tellan::test {
namespace {

using namespace std::chrono_literals;

void ExpectNoViolation(const soak::SoakOptions& options, const soak::SoakFigures& figures) {
  const std::string figuresLine = soak::Describe(options, figures);
  std::cout << "[ soak     ] " << figuresLine << "\n";
  SCOPED_TRACE(figuresLine + " (replay with TELLAN_SOAK_SEED=" + std::to_string(options.seed) +
               ")");
  EXPECT_TRUE(figures.violations.empty());
  for (const std::string& violation : figures.violations) ADD_FAILURE() << violation;
  // The run reached every kind of work it is meant to check.
  if (options.checkPlayPairs) {
    EXPECT_GT(figures.plays, 0u);
  }
  EXPECT_GT(figures.headersChecked, 0u);
}

TEST(Soak, FortyPortsOfRandomCallsAndFarEndsKeepEveryInvariant) {
  ScratchFolder folder("tellan-soak");
  soak::SoakOptions options;
  options.seed = soak::SeedFromEnvironment(20240607);
  options.duration = 3min;
  options.folder = folder.path().string();
  const soak::SoakFigures figures = soak::RunSoak(options);
  ExpectNoViolation(options, figures);
  EXPECT_GE(figures.lineTime, 3min);
}

TEST(Soak, AFewRealSecondsOnTheRealThreads) {
  ScratchFolder folder("tellan-soak-real");
  soak::SoakOptions options;
  options.seed = soak::SeedFromEnvironment(7);
  options.duration = 4s;
  options.realRuntime = std::make_shared<RealRuntime>();
  options.folder = folder.path().string();
  ExpectNoViolation(options, soak::RunSoak(options));
}

// The digit stress in short: a few real seconds of menus, prompts and idle answering on four
// ports with the processor kept busy; bench/soak's bench_digit_stress runs hundreds of
// iterations.
TEST(DigitStress, NoKeyIsLostOnTheRealThreadsOfABusyMachine) {
  ScratchFolder folder("tellan-digit-stress");
  soak::DigitStressOptions options;
  options.seed = soak::SeedFromEnvironment(11);
  options.iterations = 12;
  options.folder = folder.path().string();
  const soak::DigitStressFigures figures = soak::RunDigitStress(options);
  std::cout << "[ stress   ] " << soak::Describe(options, figures) << "\n";
  EXPECT_EQ(figures.iterations, options.iterations);
  for (const std::string& lost : figures.lost) ADD_FAILURE() << lost;
}

}  // namespace
}  // namespace tellan::test
