#pragma once
// The soak: a control on ten simulated box boards (40 ports) driven by seeded random calls of its
// methods (plays, recordings, digits, the hook, dialling, play lists and spoken values, outbound
// calls, menus, prompts, idle answering, sample streams) while the far ends key digits, ring,
// speak and go quiet. After every step the invariants are checked:
//   - every play that starts (OnPlayStart) stops exactly once (OnPlayStop), and so does every
//     recording; at the end, once everything has been stopped, no play or recording is left;
//   - no event names a port outside 1..PortsCount;
//   - every finished recording's header matches the bytes after it;
//   - no port holds a play or record file once it no longer plays or records, and after the
//     shutdown no file of the soak's folder is open.
// The same seed gives the same run on the simulated runtime.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tellanlib200/platform/runtime.h"

namespace tellan::soak {

struct SoakOptions {
  std::uint64_t seed = 1;
  // Time the run lasts: virtual time on the simulated runtime, wall time on a real one.
  std::chrono::milliseconds duration{std::chrono::minutes(3)};
  // Null: the simulated runtime. A real runtime runs the reader and the card on their threads.
  std::shared_ptr<Runtime> realRuntime;
  // Whether OnPlayStart and OnPlayStop must pair (on the first twenty ports, where every play
  // is the application's).
  bool checkPlayPairs = true;
  // A private folder for the soak's files (it must exist).
  std::string folder;
  // Progress lines, when set.
  std::function<void(const std::string&)> progress;
};

struct SoakFigures {
  std::chrono::milliseconds lineTime{0};  // time the lines ran
  std::uint64_t steps = 0;                // random steps
  std::uint64_t calls = 0;                // calls of the control's methods
  std::uint64_t events = 0;               // events the control fired
  std::uint64_t plays = 0;                // plays reported started
  std::uint64_t recordings = 0;           // recordings reported started
  std::uint64_t headersChecked = 0;       // finished recordings whose header was compared
  std::uint64_t checks = 0;               // invariant checks made
  std::vector<std::string> violations;    // what broke, with the step it broke at
};

// The seed from TELLAN_SOAK_SEED when it is set, else `fallback`.
std::uint64_t SeedFromEnvironment(std::uint64_t fallback);

SoakFigures RunSoak(const SoakOptions& options);

// One line of figures, for logs and the closing notes.
std::string Describe(const SoakOptions& options, const SoakFigures& figures);

}  // namespace tellan::soak
