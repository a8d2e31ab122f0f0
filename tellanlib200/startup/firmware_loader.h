#pragma once
// The DSP firmware loader: writes a board's image word by word into the DSP memory window while
// the DSP is held, or reads it back to verify it.
//
// The image is Intel HEX text, records one after the other (':' count address type data
// checksum, hex digits in either case), ended by an end-of-file record (type 01); whatever
// follows it ("***") is never read. Addresses are DSP word addresses and the data bytes form
// 16-bit words, high byte first; word a lives at byte offset 4 x a of BAR 2, reached with 16-bit
// accesses.
#include <cstddef>
#include <string_view>

#include "tellanlib200/board/board_handle.h"

namespace tellan {

// The image text is built into a buffer of this many characters; a longer one is not loaded.
inline constexpr std::size_t kFirmwareTextCapacity = 50000;

enum class FirmwareMode {
  kDownload,  // write each word, then read it back once (the value is not used)
  kVerify,    // read each word and compare; the first difference ends the load
};

struct FirmwareLoadResult {
  bool ok = false;
  std::size_t records = 0;  // records read, the end-of-file record included
  std::size_t words = 0;    // words written or verified
  // Records whose checksum byte is not the two's complement of the sum of their other bytes.
  // They are counted, not refused: the loader carries on as the boards' makers had it.
  std::size_t badChecksums = 0;
};

// Downloads or verifies `imageText` on `board`. Not ok when a verified word differs (the words
// after it are not read), or when the text does not fit kFirmwareTextCapacity, has no
// end-of-file record, or breaks off inside a record or has a non-hex digit where a number
// belongs (a download then stops where the text breaks).
FirmwareLoadResult LoadFirmware(FirmwareMode mode, const BoardHandle& board,
                                std::string_view imageText);

}  // namespace tellan
