#pragma once
// `tellanconv info`: what a file's headers say, as "name: value" lines.
#include <cstdint>
#include <ostream>
#include <string>

#include "tellanlib200/audiofiles/byte_source.h"

namespace tellan::conv {

// Writes the description of `path` to `out`. Returns 0, 1 when the file cannot be opened, or 3
// when it is neither a WAV, a SIG nor a GSM file (`error` then holds the reason).
int DescribeAudioFile(const std::string& path, std::ostream& out, std::string& error);

// The same for bytes already open: `file` holds `length` bytes and is named `path` (a SIG file
// is also told by its name). Returns 0 or 3.
int DescribeAudio(ByteSource& file, uint64_t length, const std::string& path, std::ostream& out,
                  std::string& error);

}  // namespace tellan::conv
