#pragma once
// Recording into a file: the event reader's record step for one channel, and the one way a
// recording file is finished (by StopRecordFile, a terminating digit or a failed write).
//
// While the channel's recordState is kRecording (kStarted becomes kRecording in the first pass)
// each pass drains the record ring into the file: for mu-law formats (ffWave, ffSig) 160 bytes per
// entry, for ffWavePCM the entry's 320 bytes, up to 24 entries in one write; for ffGsm610 one entry
// per pass, encoded into one 33-byte frame. recordedBytes counts the sound bytes written. While the
// recording is paused the entries are taken and dropped, GSM ones included, so the file joins
// the sound before and after the pause.
//
// A write the file does not take in full ends the recording: the file finished (final header,
// closed), recordState kNone and pmRecordStop (ssAbnormal) reported.
//
// The file is written without libraryLock (port_files.h): with libraryLock held the step takes
// the entries from the ring into the port's staged sound (TakeRecordedSound, TakeRecordRing);
// with it released it writes them and finishes the file (WriteRecording); with it held again the
// end of a recording is reported (ReportRecordingEnd). The port's files lock is held throughout.
#include <optional>

#include "tellanlib200/channel/library.h"

namespace tellan {

// Entries drained in one pass for the mu-law and linear formats (480 ms).
inline constexpr int kRecordDrainEntries = 24;

// Where the sound of a recording in `format` (TxEnumFileFormat) begins: 302 for ffGsm610, 46
// for the others.
std::uint32_t RecordingHeaderBytes(std::int16_t format);

// What the locked parts of a record step leave for the work on the file, and what it found.
struct RecordWrite {
  bool finish = false;  // the recording has ended: its file gets its final header and is closed
  bool failed = false;  // the file refused sound (or a GSM entry found no encoder)
  // The stop to report once the file is finished; none yet when the write failed (the report is
  // then ssAbnormal, and the recording's end is made then too).
  std::optional<int16_t> stop;
  uint32_t bytes = 0;  // the file's sound bytes after the write
};

// The record step's first part, on board `card`, channel `channel` (port entry `entry`, files
// `files`), libraryLock held: starts the recording's first pass and takes the entries the pass
// stores (up to 24, or one for GSM) into files.staged, encoded as the file holds them.
void TakeRecordedSound(Library& library, PortEntry& entry, PortFiles& files, int card, int channel,
                       RecordWrite& write) TELLAN_REQUIRES(files.lock);

// Takes every entry the ring still holds into files.staged: the card may have recorded sound the
// last passes did not take yet, and a recording that ends keeps it. False when a GSM entry found
// no encoder. libraryLock held, before the channel's recordState word goes back to kNone.
bool TakeRecordRing(SharedBlock& block, PortEntry& entry, PortFiles& files, int card, int channel)
    TELLAN_REQUIRES(files.lock);

// The work on the file, libraryLock released: writes the staged sound and, when the recording
// has ended (or the write failed), finishes the file.
void WriteRecording(PortFiles& files, RecordWrite& write) TELLAN_REQUIRES(files.lock);

// libraryLock held again: a failed write ends the recording (recordState kNone); the end is
// reported.
void ReportRecordingEnd(Library& library, PortEntry& entry, int port, int card, int channel,
                        RecordWrite& write);

// True when a pass now would move a recording on: it has just started, or recorded entries wait
// in the ring. Call with libraryLock held.
bool RecordingHasWork(const SharedBlock& block, int card, int channel);

// Ends the port's recording file: writes the final header over the start of the file (ffWave,
// ffWavePCM, ffGsm610; an ffSig recording keeps its start header) and closes it. Call without
// libraryLock, once no pass writes to the file any more. Safe when the file is not open.
//
// `afterFailedWrite`: the disk refused sound, so part of what was counted may never have
// reached it; the header then describes the whole samples (frames) the file really holds.
void FinishRecordFile(PortFiles& files, bool afterFailedWrite = false) TELLAN_REQUIRES(files.lock);

}  // namespace tellan
