#pragma once
// `tellanconv repair`: the final header of recordings that were cut off.
#include <ostream>
#include <string>
#include <vector>

namespace tellan::conv {

// Repairs each file; one line per file to `out` (what was done) or `err` (why not). Returns 0
// when every file was repaired or had nothing to repair, else the status of the first failure:
// 1 cannot open, 2 cannot write, 3 not a recording of this library (or too large to count);
// kUsageError without files.
int Repair(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

}  // namespace tellan::conv
