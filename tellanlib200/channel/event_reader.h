#pragma once
// The event reader: the one worker that does what the boards drive. It waits on cardSignal (the
// boards' interrupts, and methods that start a stream) for at most 500 ms, then makes one pass
// over every channel of every board: it takes at most one card event per channel, updates the
// port's state, reports to the NotifyWindow by posting PortMessages (never calling the control),
// and runs the channel's audio steps (audio_steps.h). Further events of a channel wait for the
// next pass.
//
// A channel's turn holds its port's files lock throughout, and libraryLock for all but the work
// on the port's files: the play's read, the recording's write, a file's close (port_files.h).
// So no file system call is made under libraryLock, and a file that stalls holds up its own
// port's turn, while the methods, the periodic timer and the dispatcher go on. A port whose files
// a method is working on is left for a pass soon after.
//
// The reader waits for work and never spins: a pass is followed at once only while some work
// is left that it can do now (events still waiting, a play ring with room for the file's sound,
// recorded entries waiting), sooner than 500 ms when samples to the card will run low, and
// otherwise by the next interrupt; the card interrupts every 40 ms while a channel plays.
//
// It runs as a waiting part of the Runtime: a thread at the lowest normal priority in the real
// runtime, a deterministic part of the simulated one.
//
// Start and stop handshake:
//   start: start-up sets libraryRunning (under libraryLock) and then calls StartEventReader,
//          which sets readerAlive and starts the part;
//   pass:  each pass ends by reading libraryRunning; when it is clear the reader clears
//          readerAlive and ends itself;
//   stop:  StopEventReader clears libraryRunning under the lock, sets cardSignal so the reader
//          wakes at once, and returns only when the reader has ended (readerAlive clear).
//
// Threads: Start and Stop on the control's thread, never while holding libraryLock.
#include <chrono>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/shared_block_layout.h"
#include "tellanlib200/platform/runtime.h"

namespace tellan {

inline constexpr std::chrono::milliseconds kReaderWait{500};

// Starts the reader. Needs library.block, library.ports, library.cardSignal and the
// NotifyWindow (library.loop) in place and libraryRunning set. Returns false, starting nothing,
// when libraryRunning is clear, cardSignal is missing, or no thread can be made.
bool StartEventReader(Library& library, Runtime& runtime);

// Ends the reader with the handshake above. Safe when it is not running.
void StopEventReader(Library& library, Runtime& runtime);

// One pass over every channel. Returns libraryRunning as read at the end of the pass. (The
// reader's step; tests may call it directly.) Call without libraryLock.
bool RunReaderPass(Library& library) TELLAN_EXCLUDES(library.libraryLock);
// The same, and how long the reader may wait before its next pass (zero: at once).
bool RunReaderPass(Library& library, std::chrono::milliseconds& nextWait)
    TELLAN_EXCLUDES(library.libraryLock);

// A port whose files a method holds is tried again after this long.
inline constexpr std::chrono::milliseconds kFilesBusyRetry{10};

}  // namespace tellan
