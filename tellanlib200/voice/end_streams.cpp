#include "tellanlib200/voice/end_streams.h"

#include <mutex>

#include "tellanlib200/channel/record_stream.h"

namespace tellan::voice {

void EndStreams(Library& library) {
  std::lock_guard lock(library.libraryLock);
  for (PortEntry& entry : library.portTable) {
    entry.playFile.Close();
    entry.gsmDecoder.reset();
    FinishRecordFile(entry);
    entry.gsmEncoder.reset();
  }
}

}  // namespace tellan::voice
