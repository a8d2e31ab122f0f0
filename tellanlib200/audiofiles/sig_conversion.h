#pragma once
// Conversions between SIG files (mu-law behind a 138-byte header) and 16-bit linear WAV files.
// Both work on files only: no board, no started library. They are reentrant: each call has its
// own files and its own filter state, so calls on several threads do not disturb each other.
#include <cstdint>
#include <string>

namespace tellan {

// SIG to a linear WAV with a 46-byte WaveHeader. Every byte after the first 138 of `source` is a
// sample: expanded by MuLawTable, scaled by GainFactor(gain) (ApplyGain), passed through a freshly
// cleared ReplayFilter. Returns
//   0 done;
//   1 source cannot be opened or is shorter than 138 bytes;
//   2 destination cannot be created (or is the source itself), or a header cannot be written;
//   3 a block of samples cannot be written.
// After a failure past the opening, the destination keeps what was written (a placeholder
// header with zero size fields, then samples).
int16_t Sig2Wave(const std::string& source, const std::string& destination, double gain);

// A WAV to SIG. The source is accepted on its fixed 46-byte header alone: fmt chunk size 16 to
// 18, one channel, 8000 samples per second; the format tag and bits play no part. The data is
// read as 16-bit samples from byte 46 on (so a 44-byte header's first sample is lost) and each
// becomes MuLawEncode(sample); the last 64 samples are not converted unless the source holds
// fewer than 64. The SigHeader's sample count is (length - 46) / 2 (length when 46 bytes or
// less). Returns
//   0 done;
//   1 source cannot be opened;
//   2 destination cannot be created (or is the source itself);
//   3 the destination could not be written completely (the partial file stays);
//   4 source not accepted: the destination is deleted (when it is a regular file).
int16_t Wave2Sig(const std::string& source, const std::string& destination);

}  // namespace tellan
