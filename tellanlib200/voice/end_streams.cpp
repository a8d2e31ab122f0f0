#include "tellanlib200/voice/end_streams.h"

#include <mutex>

#include "tellanlib200/channel/record_stream.h"

namespace tellan::voice {

void EndStreams(Library& library) {
  std::lock_guard lock(library.libraryLock);
  for (PortEntry& entry : library.portTable) {
    entry.play.file.Close();
    entry.play.decoder.reset();
    FinishRecordFile(entry);
    entry.record.encoder.reset();
  }
}

}  // namespace tellan::voice
