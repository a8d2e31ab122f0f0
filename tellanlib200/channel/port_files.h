#pragma once
// The files of a port's play and recording, and what only the work on them touches.
//
// Threads: a file system call can wait for ever (a full disk that blocks, a hung mount), so none
// is made while libraryLock is held. The files and their fields are guarded by the port's own
// `lock` instead: the event reader takes it for its turn at the port's channel and releases
// libraryLock for the reads and writes, so a stalled file holds up this port's streams alone
// while the other ports, the periodic timer and the methods go on. Whoever holds both takes the
// port's lock first (lock order: PortFiles::lock, then libraryLock); a thread that holds
// libraryLock never waits for a port's lock (it may try it).
//
// A play file stays open until the play ends on this side (its end of file, EndPlay) and is then
// closed by the next holder of the port's lock outside libraryLock: the reader's next turn at
// the channel, or the method that ended the play once it has let go of libraryLock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tellanlib200/audiofiles/file.h"
#include "tellanlib200/platform/mutex.h"
#include "tellanlib200/platform/thread_annotations.h"

namespace tellan {

// The chunk of a file play that the event reader is queueing: up to 1600 mu-law bytes, 1600
// linear samples (3200 bytes) or one 33-byte GSM frame as read from the file, how much of it was
// read and how many 16-sample entries of it are already in the play ring. A full ring leaves the
// position where queueing resumes in a later pass.
struct PlayChunk {
  static constexpr std::size_t kBytes = 3200;
  std::array<std::uint8_t, kBytes> bytes{};
  int32_t length = 0;    // n: bytes (mu-law, GSM) or samples (linear) read; -1 nothing read
  int32_t position = 0;  // entries of the chunk already queued
};

struct PortFiles {
  Mutex lock;

  // The play: its file (PlayFile opens it), the format it is read in and the reader's chunk.
  File play TELLAN_GUARDED_BY(lock);
  int16_t playFormat TELLAN_GUARDED_BY(lock) = 0;  // TxEnumFileFormat
  PlayChunk chunk TELLAN_GUARDED_BY(lock);

  // The recording: its file (RecordFile opens it), its format, the sound bytes written and of
  // those the ones sent to the disk, and the sound taken from the record ring under libraryLock
  // that waits to be written.
  File record TELLAN_GUARDED_BY(lock);
  int16_t recordFormat TELLAN_GUARDED_BY(lock) = 0;  // TxEnumFileFormat
  uint32_t recordBytes TELLAN_GUARDED_BY(lock) = 0;
  uint32_t flushedBytes TELLAN_GUARDED_BY(lock) = 0;
  std::vector<std::uint8_t> staged TELLAN_GUARDED_BY(lock);
};

}  // namespace tellan
