#pragma once
// The results of the line methods.
#include <cstdint>

namespace tellan::line {

inline constexpr std::int16_t kDone = 0;             // the command was queued (or nothing to send)
inline constexpr std::int16_t kOutOfRange = 1;       // an argument outside its range
inline constexpr std::int16_t kStreamRunning = 2;    // SetPlayFormat / SetRecordFormat mid-stream
inline constexpr std::int16_t kPortCheckFailed = 3;  // not a port of the running library
// SetRecordGain, SetConferenceGain: the CommandFifo was full (or, for the conference, no block).
inline constexpr std::int16_t kCommandNotQueued = 1;

// The sample methods (samples.h).
inline constexpr std::int16_t kSampleStreamRunning = 1;     // the enable found the stream running
inline constexpr std::int16_t kSampleChannelPlaying = 2;    // EnableSampleToCard: a file plays
inline constexpr std::int16_t kSamplesNotOneDimension = 1;  // PutSamples
inline constexpr std::int16_t kSamplesNotABlock = 2;  // PutSamples: no bounds, under 161 values
inline constexpr std::int16_t kSamplesQueueFull = 5;  // PutSamples: 32 blocks wait

// The conference methods that check answer this when the check fails.
inline constexpr std::int16_t kConferenceCheckFailed = -1;

}  // namespace tellan::line
