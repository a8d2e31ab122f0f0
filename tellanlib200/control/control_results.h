#pragma once
// The results every checked method shares; each family adds its own (line/line_results.h,
// voice/voice_results.h, startup/lifecycle_codes.h).
#include <cstdint>

namespace tellan::control_result {

inline constexpr std::int16_t kDone = 0;
inline constexpr std::int16_t kOutOfRange = 1;       // an argument outside its range
inline constexpr std::int16_t kPortCheckFailed = 3;  // not started, or a port outside 1..PortsCount
inline constexpr std::int16_t kTwistOutOfRange = 2;  // SetDTMFTwist, SetToneTwist

}  // namespace tellan::control_result
