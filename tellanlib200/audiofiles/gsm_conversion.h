#pragma once
// Conversions between 16-bit linear WAV files and GSM files (302-byte GsmHeader, then 33-byte
// GSM 06.10 frames). Each call creates its own GsmCodec; calls share no state and need no board.
// Both work on regular files only.
#include <cstdint>
#include <functional>
#include <string>

#include "tellanlib200/audiofiles/byte_source.h"
#include "tellanlib200/audiofiles/wave_reader.h"

namespace tellan {

// A linear WAV to GSM. The source must pass ReadWaveHeader and WaveToGsmAccepts. Every byte from
// the first sample byte to the end of the file (a trailing chunk included) is coded as 16-bit
// samples, 160 to a frame, the last frame padded with zeros. The GsmHeader (fmt size 14) copies
// the source's RIFF and data sizes. Returns
//   0 done;
//   1 source cannot be opened (or is no regular file);
//   2 destination cannot be created (or is the source itself, or no regular file);
//   3 source is not a RIFF/WAVE file with a data chunk, is not 16-bit linear mono at 8000
//     samples per second, or the destination cannot be written (the system's error text for the
//     destination goes to standard error and "Error writing to <destination>" to standard
//     output);
//  -1 the codec cannot be created.
int16_t WaveToGsm(const std::string& source, const std::string& destination);

// GSM to a linear WAV with a 58-byte WaveFactHeader. The first 302 bytes are skipped unread;
// each following 33-byte frame becomes 160 samples. A trailing partial frame (fewer than 33
// bytes) is ignored. Returns
//   0 done;
//   1 source cannot be opened (or is no regular file);
//   2 destination cannot be created (or is the source itself, or no regular file);
//   3 a frame does not decode (no 0xD signature): the destination keeps the samples so far
//     behind the placeholder header;
//   4 decoded samples cannot be written, or there are more than a WAV file can describe (over
//     4 GiB of data): the system's error text for the destination goes to standard error;
//  -1 the codec cannot be created.
int16_t GsmToWave(const std::string& source, const std::string& destination);

// Whether WaveToGsm takes a WAV that ReadWaveHeader described: format tag 1 with 16 bits per
// sample (or, for a 14-byte fmt chunk that has no bits field, a block align of 2), one channel,
// 8000 samples per second. Anything else (8-bit, stereo, 44.1 kHz, ...) would be coded as
// noise and is refused.
bool WaveToGsmAccepts(const WaveInfo& info);

// The two conversions on bytes already open, as the functions above run them: `source` is read
// no further than `sourceLength` bytes, and `writeFailed` runs, with errno set, when the
// destination refuses bytes (before the code for it is returned). The same codes but 1 and 2.
int16_t ConvertWaveToGsm(ByteSource& source, uint64_t sourceLength, ByteSink& destination,
                         const std::function<void()>& writeFailed = {});
int16_t ConvertGsmToWave(ByteSource& source, uint64_t sourceLength, ByteSink& destination,
                         const std::function<void()>& writeFailed = {});

}  // namespace tellan
