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
// A write the file does not take in full ends the recording: recordState kNone, the file finished
// (final header, closed) and pmRecordStop (ssAbnormal) reported.
#include "tellanlib200/channel/library.h"

namespace tellan {

// Entries drained in one pass for the mu-law and linear formats (480 ms).
inline constexpr int kRecordDrainEntries = 24;

// Where the sound of a recording in `format` (TxEnumFileFormat) begins: 302 for ffGsm610, 46
// for the others.
std::uint32_t RecordingHeaderBytes(std::int16_t format);

// The record step of board `card`, channel `channel`, port `port` (its entry `entry`). Call
// with libraryLock held.
void DrainRecording(Library& library, PortEntry& entry, int port, int card, int channel);

// Stores every entry the ring still holds: the card may have recorded sound the last passes did
// not take yet, and a recording that ends keeps it. False when the file refused a write. Call
// with libraryLock held, before recordState is set to 0.
bool StoreRecordRing(SharedBlock& block, PortEntry& entry, int card, int channel);

// True when a pass now would move a recording on: it has just started, or recorded entries wait
// in the ring. Call with libraryLock held.
bool RecordingHasWork(const SharedBlock& block, int card, int channel);

// Ends the port's recording file: writes the final header over the start of the file (ffWave,
// ffWavePCM, ffGsm610; an ffSig recording keeps its start header) and closes it. The GSM
// encoder is left for whoever handles the stop. Call with libraryLock held, after recordState
// has been set to 0 (no pass writes to the file any more). Safe when the file is not open.
//
// `afterFailedWrite`: the disk refused sound, so part of what was counted may never have
// reached it; the header then describes the whole samples (frames) the file really holds.
void FinishRecordFile(PortEntry& entry, bool afterFailedWrite = false);

}  // namespace tellan
