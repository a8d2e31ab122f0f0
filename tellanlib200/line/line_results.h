#pragma once
// The results of the line methods.
#include <cstdint>

namespace tellan::line {

inline constexpr std::int16_t kDone = 0;            // the command was queued (or nothing to send)
inline constexpr std::int16_t kOutOfRange = 1;      // an argument outside its range
inline constexpr std::int16_t kStreamRunning = 2;   // SetPlayFormat / SetRecordFormat mid-stream
inline constexpr std::int16_t kPortCheckFailed = 3;  // not a port of the running library

}  // namespace tellan::line
