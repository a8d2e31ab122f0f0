#pragma once
// Sleep: blocks the calling thread for at least the given time (wall clock, also under the
// simulated runtime, whose virtual time only the runtime itself advances).
#include <chrono>

namespace tellan {

void Sleep(std::chrono::milliseconds duration);

}  // namespace tellan
