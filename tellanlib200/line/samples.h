#pragma once
// Raw samples of a port to and from the application: starting and stopping the two streams,
// and handing blocks out of and into the port's sample queues. The event reader moves the
// blocks between the queues and the rings (channel/sample_stream.h).
//
// The two streams are independent of each other and of a file recording; a stream to the card
// and a file play exclude each other, as two plays do (PlayFile answers 2 while the stream
// runs).
//
// Every function takes libraryLock for what the event reader shares, and checks the port
// itself: a port outside 1..PortsCount (every port while the library is not running) gets
// kPortCheckFailed and nothing is touched. Results: line_results.h. Control's thread only.
#include <cstdint>
#include <span>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/line/line_results.h"

namespace tellan::line {

// Recorded sound of the port to appQueue, in blocks tagged 0, 1, 2 ... from here. While the
// port records a file only the flag is set: the stream begins once the recording has ended, its
// tags counting from 0 then; a recording started during the stream holds it the same way.
// Blocks left in appQueue from an earlier stream are handed out first. 0, or
// kSampleStreamRunning when the stream runs already.
int16_t EnableSampleToApp(Library& library, int port);
// Ends the stream to the application (the record state goes back to 0 unless a file is being
// recorded). appQueue keeps its blocks. 0 also when no stream ran.
int16_t DisableSampleToApp(Library& library, int port);

// The port plays the blocks of cardQueue that PutSamples queues from here, starting with an
// empty queue and play ring. A file play on the port refuses the stream with
// kSampleChannelPlaying unless `forcePlay`: the play is then ended first (OnPlayStop with
// ssStopped, its file closed). The terminating digits of a play are emptied (no digit stops a
// stream); those of a recording stay. 0, or kSampleStreamRunning when the stream runs already.
int16_t EnableSampleToCard(Library& library, int port, bool forcePlay);
// Ends the stream to the card: command 0x8A, playState kNone. cardQueue keeps its blocks until the
// next EnableSampleToCard. 0 also when no stream ran.
int16_t DisableSampleToCard(Library& library, int port);

// The oldest block of appQueue, or a block of zeros (tag 0) when it is empty or the port is not
// one of the running library's.
SampleBlock TakeSamples(Library& library, int port);
// Puts the first 161 values (tag, then 160 samples) into cardQueue: kDone,
// kSamplesNotABlock when fewer are given (nothing is read beyond them), kSamplesQueueFull when
// 32 blocks wait, kPortCheckFailed.
int16_t PutSamples(Library& library, int port, std::span<const std::int16_t> values);

}  // namespace tellan::line
