/*
 * Opens a conversion's source before its destination, so a source that cannot be opened leaves the
 * destination neither created nor emptied.
 */
#include "tellanlib200/audiofiles/conversion_files.h"

#include "tellanlib200/audiofiles/conversion_codes.h"

namespace tellan {

int16_t OpenConversionFiles(const std::string& source, const std::string& destination,
                            ConversionFiles& files) {
  files.source = File::OpenForReading(source);
  if (!files.source.IsOpen()) return conversion::kSourceNotOpened;
  // A length that cannot be told counts as 0, which leaves the conversion no bytes to read.
  files.sourceLength = files.source.Size().value_or(0);
  if (files.source.IsSameFileAs(destination)) {
    files.source.Close();
    return conversion::kDestinationNotCreated;
  }
  files.destination = File::CreateOrTruncate(destination);
  if (!files.destination.IsOpen()) {
    files.source.Close();
    return conversion::kDestinationNotCreated;
  }
  return conversion::kDone;
}

}  // namespace tellan
