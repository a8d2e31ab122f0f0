#pragma once
// How the bytes of a file to play are coded, and where its sound starts.
//
// The kind comes from the name (compared in lower case; the texts may stand anywhere in it, and
// they are tested in this order) and from the first bytes of the file:
//   ".gsm"  "GSM6" at byte 264 of the first 302 bytes: ffGsm610, else the port's play format;
//           the file goes back to its start;
//   ".sig"  ffSig, nothing read;
//   ".wav"  the format tag at byte 20 (of the first 58 bytes when bytes 38-41 read "fact", else
//           of the first 46): 1 ffWavePCM, 7 ffWave, else the port's play format;
//   else    the port's play format, nothing read.
//
// Origin selects the first byte played, from the start of the file:
//   0:     92 (ffWave, ffWavePCM), 138 (ffSig), 302 (ffGsm610), whatever the header's length;
//   -1:    the last two seconds: 16000 (mu-law) or 32000 (linear) bytes before the end, or for
//          GSM (size / 1650 - 2) x 1650 + 302, on whole seconds of 50 frames;
//   n > 0: second n: n x 8000 (mu-law), n x 16000 (linear), n x 1650 + 302 (GSM);
//   below -1: as 0, the start of the sound.
// A position before the start of the file (-1 on a file shorter than two seconds) leaves a
// ".wav" file just after the bytes its kind test read, where its sound begins; any other file
// starts at its Origin 0 position, never inside its header (a GSM file played from byte 0 would
// have every frame out of step). A position beyond the end plays nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "tellanlib200/audiofiles/byte_source.h"

namespace tellan {

struct PlayFileKind {
  std::int16_t format = 0;              // TxEnumFileFormat of this play
  std::uint64_t positionAfterTest = 0;  // where the kind test leaves the file
};

// The first 255 characters of the name in lower case (ASCII letters only): what the kind tests
// look at. The file itself is opened by the name as given.
std::string KindTestName(std::string_view fileName);

// Decides the kind of `file` (at its start) named `kindTestName`; `playFormat` is the port's
// play format. Safe on any bytes: a short file reads as zeros where it ends.
PlayFileKind DecidePlayFileKind(ByteSource& file, std::string_view kindTestName,
                                std::int16_t playFormat);

// The byte where a play of `kind` starts for `origin`, in a file of `fileSize` bytes.
std::uint64_t SoundStart(const PlayFileKind& kind, std::int32_t origin, std::uint64_t fileSize);

}  // namespace tellan
