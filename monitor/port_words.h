#pragma once
// A port's state as a watcher reads it: one word for counting ("playing") and a line of words
// for the page ("menu: waiting for option").
#include <string>

#include "tellanlib200/control/port_snapshot.h"

namespace tellan::monitor {

// The states ports are counted by, in the order the metrics list them.
inline constexpr const char* kPortStates[] = {"idle",   "ringing", "off_hook",  "call",      "menu",
                                              "prompt", "playing", "recording", "collecting"};

// The one state a port is counted in: what it does first, then its line.
const char* PortState(const PortSnapshot& port);

// The state in words for a person: "idle", "recording (paused)", "call: dialling", ...
std::string PortStateWords(const PortSnapshot& port);

}  // namespace tellan::monitor
