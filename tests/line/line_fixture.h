#pragma once
// Test fixture: a control started on simulated boards with their card side, on the simulated
// runtime unless a test asks for the real one. Tests drive the control through its methods,
// read what each port's channel received from the card engine (the commands since the last
// look), script the far end through the port's virtual line and log the events the control
// fires, stamped with the milliseconds since the fixture's time mark.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/control/library_process.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"
#include "tests/dispatch/event_log.h"

namespace tellan::sim {
// Commands read as "0x82{1,2,8000,3}" in failure messages.
inline void PrintTo(const ReceivedCommand& command, std::ostream* os) {
  *os << "0x" << std::hex << command.code << std::dec << "{";
  const char* sep = "";
  for (const std::uint16_t word : command.data) *os << std::exchange(sep, ",") << word;
  *os << "}";
}
}  // namespace tellan::sim

namespace tellan::test {

using namespace std::chrono_literals;
using Commands = std::vector<sim::ReceivedCommand>;
using Lines = std::vector<std::string>;

inline constexpr std::uint16_t kBoxBoard = 0x9080;
inline constexpr std::uint16_t kSingleLineBoard = 0x9050;

class LineTest : public ::testing::Test {
 protected:
  // Installs `boards` boards of one model, starts the library with the matching card type and
  // lets the card take the start-up commands. `runtime` null: the simulated runtime.
  void Start(int boards = 2, std::uint16_t model = kBoxBoard,
             std::shared_ptr<Runtime> runtime = nullptr) {
    taken_.clear();
    if (!runtime) {
      simulated = std::make_shared<SimulatedRuntime>();
      runtime = simulated;
    }
    world = std::make_shared<sim::SimWorld>(sim::Installation{
        std::vector<sim::BoardModel>(static_cast<std::size_t>(boards), model), {}});
    world->AttachCardSide(runtime);
    ControlEnvironment env;
    env.runtime = runtime;
    env.simulated = simulated;
    env.kitFactory = [w = world] { return std::make_unique<sim::SimDriverKit>(w); };
    env.process = std::make_shared<LibraryProcess>();  // every test starts from fresh state
    ctrl = std::make_unique<CTellanLib200Ctrl>(std::move(env));
    ctrl->SetCardType(model == kBoxBoard ? ctTBPCI : ctTPPCI);
    ctrl->Events().Advise(std::make_shared<LoggedEvents>(log));
    ASSERT_EQ(ctrl->StartTellanLib(), 99);
    Run(20ms);
    for (int port = 1; port <= ctrl->GetPortsCount(); ++port) NewCommands(port);
    log.Take();
    MarkTime();
  }

  void TearDown() override {
    ctrl.reset();  // shuts the library down
    world.reset();
  }

  // Lets the card side, the event reader and the periodic timer run while the control's thread
  // pumps its loop.
  void Run(std::chrono::milliseconds duration) { ctrl->Loop().RunFor(duration); }

  // The commands `port`'s channel took since the previous call (at most the card's history).
  Commands NewCommands(int port) {
    const auto place = world->cardSide()->Port(port);
    if (!place) return {};
    const sim::ChannelSnapshot snap = place->engine->Channel(place->channel);
    std::uint64_t& seen = taken_[port];
    const std::size_t fresh = static_cast<std::size_t>(snap.commandsTaken - seen);
    seen = snap.commandsTaken;
    const std::size_t keep = std::min(fresh, snap.lastCommands.size());
    return Commands(snap.lastCommands.end() - static_cast<std::ptrdiff_t>(keep),
                    snap.lastCommands.end());
  }
  // Runs briefly so the card takes what was queued, then NewCommands.
  Commands Sent(int port) {
    Run(10ms);
    return NewCommands(port);
  }

  sim::VirtualLine& FarEnd(int port) { return *world->cardSide()->Port(port)->line; }
  // The library the fixture's control runs, and its parts.
  LibraryProcess& Process() { return *ctrl->Environment().process; }
  PortEntry& Entry(int port) { return *Process().library.Port(port); }

  // The events logged since the previous look, without their time stamps.
  Lines Events() {
    Lines lines = log.Take();
    for (std::string& line : lines) line = line.substr(0, line.rfind('@'));
    return lines;
  }

  // Event stamps count milliseconds from here.
  void MarkTime() {
    const auto origin = Now();
    log.stamp = [this, origin] { return std::to_string((Now() - origin) / 1ms); };
  }
  std::chrono::nanoseconds Now() const { return ctrl->Environment().runtime->clock().Now(); }

  std::shared_ptr<SimulatedRuntime> simulated;
  std::shared_ptr<sim::SimWorld> world;
  std::unique_ptr<CTellanLib200Ctrl> ctrl;
  EventLog log;

 private:
  std::map<int, std::uint64_t> taken_;
};

}  // namespace tellan::test
