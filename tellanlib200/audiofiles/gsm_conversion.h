#pragma once
// Conversions between 16-bit linear WAV files and GSM files (302-byte GsmHeader, then 33-byte
// GSM 06.10 frames). Each call creates its own GsmCodec; calls share no state and need no board.
#include <cstdint>
#include <string>

namespace tellan {

// A linear WAV to GSM. The source must pass ReadWaveHeader with format tag 1; channels, rate and
// bits are not looked at. Every byte from the first sample byte to the end of the file (a
// trailing chunk included) is coded as 16-bit samples, 160 to a frame, the last frame padded
// with zeros. The GsmHeader (fmt size 14) copies the source's RIFF and data sizes. Returns
//   0 done;
//   1 source cannot be opened;
//   2 destination cannot be created (or is the source itself);
//   3 source is not a RIFF/WAVE file with a data chunk, its format tag is not 1, or the
//     destination cannot be written (the system's error text for the destination goes to
//     standard error and "Error writing to <destination>" to standard output);
//  -1 the codec cannot be created.
int16_t WaveToGsm(const std::string& source, const std::string& destination);

// GSM to a linear WAV with a 58-byte WaveFactHeader. The first 302 bytes are skipped unread;
// each following 33-byte frame becomes 160 samples. A trailing partial frame (fewer than 33
// bytes) is ignored. Returns
//   0 done;
//   1 source cannot be opened;
//   2 destination cannot be created (or is the source itself);
//   3 a frame does not decode (no 0xD signature): the destination keeps the samples so far
//     behind the placeholder header;
//   4 decoded samples cannot be written (the system's error text for the destination goes to
//     standard error);
//  -1 the codec cannot be created.
int16_t GsmToWave(const std::string& source, const std::string& destination);

}  // namespace tellan
