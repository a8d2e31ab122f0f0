#pragma once
// The boards' SIG file headers.
//
// SigHeader (138 bytes), written by Wave2Sig: "ASPIFILE", the sample count, fixed fields, the
// rate 8000.0 as a float, 70 spaces, the maker banner, -1. Every SIG reader of the library skips
// these 138 bytes without looking at them and takes every later byte as a mu-law sample.
//
// SigRecordingHeader (46 bytes), written when a recording in ffSig starts: a mu-law WaveHeader
// with form type "SIG " and data size 0, never updated. Since readers skip 138 bytes, the first
// 92 sample bytes of such a recording are not played back.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tellan {

inline constexpr size_t kSigHeaderSize = 138;
inline constexpr size_t kSigRecordingHeaderSize = 46;
using SigHeader = std::array<uint8_t, kSigHeaderSize>;
using SigRecordingHeader = std::array<uint8_t, kSigRecordingHeaderSize>;

// The 32-byte maker banner at offset 102, space-padded.
inline constexpr char kSigMakerText[] = "TellanLib200 for Linux";

SigHeader MakeSigHeader(uint32_t sampleCount);
SigRecordingHeader MakeSigRecordingHeader();

}  // namespace tellan
