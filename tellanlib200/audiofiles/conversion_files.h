#pragma once
// The source and destination of one file conversion, opened the way all four conversions open
// them: the source for reading, then the destination created or emptied. Both close when the
// pair goes out of scope, on every path.
#include <cstdint>
#include <string>

#include "tellanlib200/audiofiles/file.h"

namespace tellan {

struct ConversionFiles {
  File source;
  File destination;
  // The source's length when it was opened: a conversion reads no further, so a file that keeps
  // growing (a recording still running) converts as far as it went at the start.
  uint64_t sourceLength = 0;
};

// 0 with both files open; 1 when the source cannot be opened; 2 when the destination cannot be
// created. Both must be regular files (a folder, device, FIFO or socket is refused at once). A
// destination that is the source file itself counts as one that cannot be created: emptying it
// would destroy the source before it is read.
int16_t OpenConversionFiles(const std::string& source, const std::string& destination,
                            ConversionFiles& files);

}  // namespace tellan
