#pragma once
// The results of the play and record methods, where they differ from the common ones (0 done,
// 3 library not started or port outside 1..PortsCount).
#include <cstdint>

namespace tellan::voice {

inline constexpr std::int16_t kDone = 0;
inline constexpr std::int16_t kPortCheckFailed = 3;

// PlayFile
inline constexpr std::int16_t kCannotOpen = -1;     // the file cannot be opened for reading
inline constexpr std::int16_t kChannelPlaying = 2;  // playState busy and ForcePlay false
inline constexpr std::int16_t kNoGsmState = 4;      // no GSM 06.10 codec state (play or record)
inline constexpr std::int16_t kNotWanted = 5;       // a list's file, and the list has ended
// StopPlayFile, StopRecordFile
inline constexpr std::int16_t kNothingToStop = 1;
// RecordFile
inline constexpr std::int16_t kEmptyName = -1;
inline constexpr std::int16_t kCannotCreate = 1;
inline constexpr std::int16_t kAlreadyRecording = 2;
// RecordPause
inline constexpr std::int16_t kPaused = 0;
inline constexpr std::int16_t kResumed = 1;
inline constexpr std::int16_t kNotRecording = 2;

}  // namespace tellan::voice
