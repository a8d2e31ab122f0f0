#pragma once
// Conversions between SIG files (mu-law behind a 138-byte header) and 16-bit linear WAV files.
// Both work on regular files only: no board, no started library. They are reentrant: each call
// has its own files and its own filter state, so calls on several threads do not disturb each
// other.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tellanlib200/audiofiles/byte_source.h"
#include "tellanlib200/audiofiles/wave_header.h"

namespace tellan {

// SIG to a linear WAV with a 46-byte WaveHeader. Every byte after the first 138 of `source` is a
// sample: expanded by MuLawTable, scaled by GainFactor(gain) (ApplyGain), passed through a freshly
// cleared ReplayFilter. Returns
//   0 done;
//   1 source cannot be opened (or is no regular file) or is shorter than 138 bytes;
//   2 destination cannot be created (or is the source itself, or no regular file), or a header
//     cannot be written;
//   3 a block of samples cannot be written, or the source holds more samples than a WAV file
//     can describe (over 4 GiB of data).
// After a failure past the opening, the destination keeps what was written (a placeholder
// header with zero size fields, then samples).
int16_t Sig2Wave(const std::string& source, const std::string& destination, double gain);

// A WAV to SIG. The source is accepted on its fixed 46-byte header alone (Wave2SigAccepts). The
// data is read as 16-bit samples from byte 46 on (so a 44-byte header's first sample is lost)
// and each becomes MuLawEncode(sample); the last 64 samples are not converted unless the source
// holds fewer than 64. The SigHeader's sample count is (length - 46) / 2 (length when 46 bytes
// or less; the largest 32-bit count for a source beyond). Returns
//   0 done;
//   1 source cannot be opened (or is no regular file);
//   2 destination cannot be created (or is the source itself, or no regular file);
//   3 the destination could not be written completely (the partial file stays);
//   4 source not accepted: the destination is deleted.
int16_t Wave2Sig(const std::string& source, const std::string& destination);

// Whether Wave2Sig takes a WAV whose first bytes are `header` (`got` of the 46 present): the
// whole 46 bytes, a fmt chunk of 16 to 18 bytes, 16-bit linear samples (format tag 1, 16 bits
// per sample), one channel, 8000 samples per second. Anything else (A-law, mu-law, 8-bit, float,
// stereo, other rates) would turn into noise and is refused.
bool Wave2SigAccepts(const WaveHeader& header, size_t got);

// The two conversions on bytes already open, as the functions above run them: `source` is read
// no further than `sourceLength` bytes. The same codes but 1 (nothing to open) and 2 only for a
// header that cannot be written; on 4 the caller removes the destination.
int16_t ConvertSigToWave(ByteSource& source, uint64_t sourceLength, ByteSink& destination,
                         double gain);
int16_t ConvertWaveToSig(ByteSource& source, uint64_t sourceLength, ByteSink& destination);

}  // namespace tellan
