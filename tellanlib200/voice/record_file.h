#pragma once
// Recording what a port hears into a file: the work of RecordFile, RecordPause, StopRecordFile
// and IsRecording over the Library, for the control's methods.
//
// RecordFile creates the file and writes its start for the port's record format (the header of
// an empty recording for ffWave, ffWavePCM and ffGsm610, overwritten at the end; the 46-byte SIG
// recording header for ffSig, kept), resets the channel's record ring and sets recordState
// kStarted: the event reader then drains the ring into the file (channel/record_stream.h). No
// command goes to the card. recordTimer paces OnRecording while the recording is not paused.
//
// The recording ends by StopRecordFile (the caller announces OnRecordStop(ssNormal) inside the
// call), by a terminating digit or by a failed write (the event reader finishes the file and
// posts pmRecordStop). Every end writes the final header (none for ffSig) and closes the file.
//
// The file is opened, emptied and given its start outside libraryLock (only the install of the
// open file takes it), so a slow open never holds up the other ports. A file another port plays
// or records at that moment is refused and left untouched: two writers would mix their bytes
// under one header, and emptying a file being played cuts it off.
//
// Control thread only; each call takes libraryLock for what the event reader shares.
#include <cstdint>
#include <functional>
#include <string>

#include "tellanlib200/channel/library.h"

namespace tellan::voice {

// Starts recording `port` into `fileName` (created, or emptied). `termDigits` as for PlayFile.
// Returns 0 started, -1 empty name, 2 a recording runs on the port, 1 the file cannot be
// created (not a regular file, cannot take its start, or played or recorded on a port at the
// moment) or the port's record format is none of the four, 4 no GSM encoder state (the file
// stays, empty), 3 the port is not one of the running library's.
std::int16_t RecordFile(Library& library, int port, const std::string& fileName,
                        const std::string& termDigits, bool autoClearDigits);

// While paused the recorded sound is dropped (in every format) and OnRecording stops counting.
// Returns 0 when `paused`, 1 when resumed, 2 no recording runs, 3 port check failed.
std::int16_t RecordPause(Library& library, int port, bool paused);

// Ends the recording: recordState kNone, the file finished and closed, the GSM encoder released;
// then `announceStop` runs (outside libraryLock: it fires OnRecordStop, whose handler still sees
// the port recording) and `recording` is cleared. Returns 0 stopped, 1 no recording runs or the
// event reader has already ended it (its pmRecordStop will report the end), 3 port check failed.
std::int16_t StopRecordFile(Library& library, int port, const std::function<void()>& announceStop);

// Whether a recording runs on the port (false for a port outside the running library).
bool IsRecording(Library& library, int port);

}  // namespace tellan::voice
