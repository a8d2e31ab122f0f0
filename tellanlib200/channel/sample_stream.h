#pragma once
// Raw samples between the sample queues and the rings: the event reader's two sample steps for
// one channel, run in its locked pass (audio_steps.h).
//
// To the card (while sampleToCard is set): when the play ring holds fewer than 10 entries
// (20 ms), one block is taken from cardQueue; a block tagged kPlaySamplesTag goes into the ring
// as ten 16-sample entries, any other block is dropped. So the ring holds less than 40 ms of
// the application's sound, and a block is never cut: its ten entries always fit.
//
// To the application (while sampleToApp is set and the channel's recordState is kStreamToApp): each
// 160-sample record entry becomes a block tagged with the stream's sequence number (0, 1, 2 ...
// wrapping at 16 bits) and goes into appQueue. A full queue keeps the block pending for one
// more try in the next pass; if that fails too the block is lost: the reader never waits for the
// application. After each block OnSampleReceived is reported (pmSamples) when more than 22
// blocks (440 ms) wait, and otherwise with every 2001st block (about 40 s).
#include <chrono>
#include <optional>

#include "tellanlib200/channel/library.h"

namespace tellan {

// The play ring takes a block only while it holds fewer entries than this (20 ms).
inline constexpr int kSampleRingLow = 10;
// More waiting blocks than this are reported with every block.
inline constexpr int kSampleBacklogReport = 22;
// Without a backlog, a report every this many blocks + 1.
inline constexpr int kSampleReportEvery = 2000;

// Board `card`, channel `channel`, its port's entry `entry`. Call with libraryLock held.
void StreamSamplesToCard(Library& library, PortEntry& entry, int card, int channel);
// Also starts a stream that waited for a file recording to end (EnableSampleToApp during a
// recording, or RecordFile during a stream): the first pass that finds the channel's
// recordState kNone begins it, its blocks tagged from 0 again.
void StreamSamplesToApp(Library& library, PortEntry& entry, int port, int card, int channel);

// When the samples to the card want a pass: now while the ring is below the low mark and a
// block waits; while it is not, when the card will have played it down below the mark (2 ms an
// entry); never while no stream runs or the ring is low and nothing waits (PutSamples then
// wakes the reader). Call with libraryLock held.
std::optional<std::chrono::milliseconds> SamplesToCardDue(const SharedBlock& block,
                                                          const PortEntry& entry, int card,
                                                          int channel);
// True when a pass now would move samples to the application: recorded entries (or a pending
// block) wait, or a stream waits to begin. Call with libraryLock held.
bool SamplesToAppHasWork(const SharedBlock& block, const PortEntry& entry, int card, int channel);

// The start of a stream to the application: the record ring emptied, recordState kStreamToApp, the
// pump normal and the tags counting from 0. The card must not be recording into the ring
// (recordState kNone). Call with libraryLock held.
void StartSamplesToApp(SharedBlock& block, PortEntry& entry, int card, int channel);

}  // namespace tellan
