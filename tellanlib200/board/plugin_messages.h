#pragma once
// The messages of the kernel plug-in "KPTLIB": the library sends them through the kit's plug-in
// call (CallKernelPlugIn, and the interrupt's call of board_interrupt.h) and a plug-in answers
// them (the simulated one in tellansim/kit/kernel_plugin.h). One table for both sides.
#include <cstdint>

namespace tellan {

inline constexpr std::uint32_t kPlugInBlock = 0;             // data: the block's kernel address
inline constexpr std::uint32_t kPlugInScratch1 = 1;          // data: a scratch area (unused)
inline constexpr std::uint32_t kPlugInScratch2 = 2;          // after the block is initialised
inline constexpr std::uint32_t kPlugInCreateConference = 4;  // data: MaxPorts
inline constexpr std::uint32_t kPlugInDeleteConference = 5;  // data: Handle
inline constexpr std::uint32_t kPlugInAddPort = 6;           // data: Handle << 16 | Port
inline constexpr std::uint32_t kPlugInRemovePort = 7;        // data: Handle << 16 | Port
inline constexpr std::uint32_t kPlugInConferenceOfPort = 8;  // data: Port
inline constexpr std::uint32_t kPlugInEnablePort = 9;        // data: Port
inline constexpr std::uint32_t kPlugInDisablePort = 10;      // data: Port
inline constexpr std::uint32_t kPlugInEchoCancelOff = 11;    // data: 0
inline constexpr std::uint32_t kPlugInEchoCancelOn = 12;     // data: 0
inline constexpr std::uint32_t kPlugInSignal = 13;           // hands over cardSignal
inline constexpr std::uint32_t kPlugInInterrupt = 555;  // the interrupt's call; data: board index

}  // namespace tellan
