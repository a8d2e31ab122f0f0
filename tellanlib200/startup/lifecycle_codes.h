#pragma once
// The results of StartTellanLib, ShutdownTellanLib and RestartCard.
#include <cstdint>

namespace tellan::lifecycle_code {

inline constexpr std::int16_t kDone = 99;            // started, stopped, restarted
inline constexpr std::int16_t kAlreadyStarted = 1;   // StartTellanLib while running
inline constexpr std::int16_t kNotStarted = 1;       // ShutdownTellanLib while not running
inline constexpr std::int16_t kIsaModel = 2;         // CardType ctTPISA is not supported
inline constexpr std::int16_t kNoBoards = 3;         // no board of the type (no kit, no PCI model)
inline constexpr std::int16_t kPortCheckFailed = 3;  // RestartCard: not started or port outside
inline constexpr std::int16_t kDmaEmpty = 33;        // the DMA buffer came back with no bytes
inline constexpr std::int16_t kDmaNoHandle = 0;      // the DMA buffer came back without a handle
inline constexpr std::int16_t kReaderFailed = 0;     // the event reader could not be started
inline constexpr std::int16_t kBoardOpenFailed = 9;  // opening or registering a board failed
inline constexpr std::int16_t kDownloadFailed = 10;  // the firmware download failed on a board
inline constexpr std::int16_t kVerifyFailed = 7;     // the firmware read back differently
inline constexpr std::int16_t kPlugInFailed = 8;     // no kernel plug-in, or no cardSignal
inline constexpr std::int16_t kWindowFailed = 11;    // no NotifyWindow

}  // namespace tellan::lifecycle_code
