/*
 * Ends every port's play and recording: ids and codec states go under libraryLock, then the files
 * are closed with only the port's files.lock held.
 */
#include "tellanlib200/voice/end_streams.h"

#include "tellanlib200/channel/record_stream.h"

namespace tellan::voice {

void EndStreams(Library& library) {
  for (int port = 1; port <= kMaxPorts; ++port) {
    PortEntry& entry = *library.Port(port);
    PortFiles& files = *library.Files(port);
    // Taken before libraryLock, as in PlayFile and StopRecordFile; the reverse order could
    // deadlock.
    MutexLock filesHeld(files.lock);
    {
      LockGuard lock(library.libraryLock);
      entry.play.fileId.reset();
      entry.play.decoder.reset();
      entry.record.fileId.reset();
      entry.record.encoder.reset();
    }
    files.play.Close();
    FinishRecordFile(files);
  }
}

}  // namespace tellan::voice
