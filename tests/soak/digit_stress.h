#pragma once
// The digit stress: the paths by which a caller's keys reach the application through the
// library's own dialogues, on the real runtime's threads and against the wall clock, with the
// processor kept busy on purpose so that the threads are late by what a loaded machine makes
// them. Each of the four ports of a simulated box board runs one iteration after another:
//   - a menu whose message is a file, or the play list with pauses between its items;
//   - a prompt for one digit, its message a file or the play list;
//   - idle answering: the caller's identification before the first ring, or the trunk digits
//     after its pick-up.
// The far end keys its digits at a random moment: during the message, in a pause, at its very
// end or after it. An iteration whose digits do not reach the application as keyed (a menu's
// time-out, a wrong value, an identification that never comes) counts as a lost digit.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tellan::soak {

struct DigitStressOptions {
  std::uint64_t seed = 1;
  int iterations = 240;  // over the four ports
  // Threads that spin for the whole run; -1: one per processor.
  int busyThreads = -1;
  // A private folder for the message files (it must exist).
  std::string folder;
  std::function<void(const std::string&)> progress;
};

struct DigitStressFigures {
  int iterations = 0;                // finished, over all kinds
  std::vector<int> perKind;          // finished, by kind (the order of KindNames())
  int digitsKeyed = 0;               // digits the far ends keyed
  std::vector<std::string> lost;     // what went wrong, iteration by iteration
  std::chrono::milliseconds wall{};  // the run's wall time
};

// The kinds of iteration, by name.
const std::vector<std::string>& DigitStressKinds();

DigitStressFigures RunDigitStress(const DigitStressOptions& options);

// One line of figures.
std::string Describe(const DigitStressOptions& options, const DigitStressFigures& figures);

}  // namespace tellan::soak
