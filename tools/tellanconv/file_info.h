#pragma once
// `tellanconv info`: what a file's headers say, as "name: value" lines.
#include <ostream>
#include <string>

namespace tellan::conv {

// Writes the description of `path` to `out`. Returns 0, 1 when the file cannot be opened, or 3
// when it is neither a WAV, a SIG nor a GSM file (`error` then holds the reason).
int DescribeAudioFile(const std::string& path, std::ostream& out, std::string& error);

}  // namespace tellan::conv
