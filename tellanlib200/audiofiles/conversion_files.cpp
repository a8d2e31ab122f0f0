#include "tellanlib200/audiofiles/conversion_files.h"

namespace tellan {

int16_t OpenConversionFiles(const std::string& source, const std::string& destination,
                            ConversionFiles& files) {
  files.source = File::OpenForReading(source);
  if (!files.source.IsOpen()) return 1;
  files.sourceLength = files.source.Size().value_or(0);
  if (files.source.IsSameFileAs(destination)) {
    files.source.Close();
    return 2;
  }
  files.destination = File::CreateOrTruncate(destination);
  if (!files.destination.IsOpen()) {
    files.source.Close();
    return 2;
  }
  return 0;
}

}  // namespace tellan
