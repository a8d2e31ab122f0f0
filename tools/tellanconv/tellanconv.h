#pragma once
// tellanconv's command line, apart from main() so it reads as one function of its arguments.
#include <ostream>
#include <string>
#include <vector>

namespace tellan::conv {

// Exit status for a command line that cannot be understood.
inline constexpr int kUsageError = 64;

// Runs one command line (without the program name). Returns the exit status: 0 on success; the
// conversion's result code on a failure (the first failing one when several files are
// converted; -1 becomes 255); kUsageError for a bad command line. One-line messages in English
// go to `err`, help and `info` output to `out`. `terminal` says whether `err` is a terminal,
// where a progress line is drawn when there are many files.
int RunTellanconv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool terminal);

}  // namespace tellan::conv
