#pragma once
// What the four file conversions answer (Sig2Wave, Wave2Sig, WaveToGsm, GsmToWave). The first
// three codes mean the same for all four; 3 and 4 mean what each conversion says of them.
#include <cstdint>

namespace tellan::conversion {

inline constexpr int16_t kDone = 0;
// The source cannot be opened or is no regular file (SIG: or is shorter than its header).
inline constexpr int16_t kSourceNotOpened = 1;
// The destination cannot be created, is the source itself or no regular file; or a header
// cannot be written.
inline constexpr int16_t kDestinationNotCreated = 2;
inline constexpr int16_t kCodecNotCreated = -1;  // the GSM conversions

// Sig2Wave and Wave2Sig.
inline constexpr int16_t kSigNotWritten = 3;   // the destination was not written completely
inline constexpr int16_t kSigNotAccepted = 4;  // Wave2Sig: the source is refused
// WaveToGsm.
inline constexpr int16_t kGsmRefusedOrNotWritten = 3;  // the source is refused, or a write failed
// GsmToWave.
inline constexpr int16_t kGsmFrameNotDecoded = 3;  // a frame has no 0xD signature
inline constexpr int16_t kGsmWaveNotWritten = 4;   // decoded samples not written

}  // namespace tellan::conversion
