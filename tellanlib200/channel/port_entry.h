#pragma once
// One port's entry of the PortTable: what the event reader thread, the periodic timer, the line
// and voice methods and the dispatcher share about a port. The private state of each sequence
// (outbound call, menu, prompt, idle answering, play and phrase lists) lives with the sequence;
// the reader and the timer reach it only through the neutral hooks of sequence_hooks.h.
//
// Threads: fields marked [lock] are read and written only while holding `libraryLock`, because
// the event reader thread touches them in its pass. The other fields belong to the control's
// thread (methods, dispatcher, timer), which runs one thing at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tellanlib200/audiofiles/file.h"
#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/channel/port_state.h"
#include "tellanlib200/channel/port_timer.h"
#include "tellanlib200/channel/sample_queue.h"

namespace tellan {

// A digit collection (GetDigits) as the reader and the timer see it.
enum class DigitCollection : std::uint8_t {
  kOff,         // no collection: every digit is reported on its own (OnDigitDetected)
  kCollecting,  // digits count towards the request until a terminating digit, the maximum or a
                // time-out
  kEnded,       // ended by a terminating digit (of the collection, a play or a recording); the
                // dispatcher turns it off when it handles the stop
};

// A file play on a port as the library sees it (the card's own view is the channel's playState
// in the shared block).
enum class PlayStream : std::uint8_t {
  kIdle,
  kPlaying,       // PlayFile started it
  kStopping,      // StopPlayFile ended it on this side; its stop message is on the way
  kFinished,      // the card played it to its end; its stop message (ssNormal) is on the way
  kEndedByDigit,  // a terminating digit came while kFinished: the stop on the way counts as
                  // ssDigitReceived
};

// A recording on a port.
enum class RecordStream : std::uint8_t {
  kIdle,
  kRecording,
  kPaused,  // RecordPause: the card still records, nothing is written, no OnRecording
};

struct DigitRequest {
  int16_t maxDigits = 0;
  std::string termDigits;
};

// Hook, detectors and the line's reports. Owner: line/ (hook, dialling, detectors, settings);
// the dispatcher keeps the reports' bookkeeping; the reader reads offHook and hangUpGuard.
struct LinePart {
  int16_t portStatus = 0;     // TxStatusPort
  bool offHook = false;       // [lock] read by the ring handling of the reader
  bool hangUpGuard = false;   // [lock] suppresses the line-off report after a hang-up
  int16_t detectionType = 0;  // TxDetectionType
  int16_t answerThreshold = 0;
  bool readyReported = false;  // OnLineReady fired and OnLineOff not handled since
  bool inUse = false;          // the line is taken (line ready or picked up) and not yet free
};

// Digit collection. Owner: line/ (GetDigits and the hook) and the reader; the timer ends it on
// a time-out, the dispatcher after a stop by a digit.
struct DigitPart {
  PortState<DigitCollection> collection;  // [lock]
  std::string buffer;                     // [lock]
  DigitRequest request;                   // [lock]
};

// The play. PlayFile opens the file (port_files.h), decides its coding and makes the GSM
// decoder; the event reader streams it; the dispatcher releases the decoder when it handles the
// play's stop. PlayFile moves `generation` on for every play it starts (NextPlayGeneration,
// port_message.h) before posting pmPlayStart.
struct PlayPart {
  int16_t format = 0;               // the port's play format setting (TxEnumFileFormat)
  PortState<PlayStream> stream;     // [lock]
  int32_t stopRequest = 0;          // [lock] the stop markers are still to be queued
  int16_t activeFormat = 0;         // [lock] TxEnumFileFormat of the play running
  uint16_t generation = 0;          // [lock] written by PlayFile only
  std::optional<GsmCodec> decoder;  // [lock]
  // [lock] The file the play reads (PortFiles::play), from PlayFile until the play ends on this
  // side: a file open without it is done with.
  std::optional<File::Identity> fileId;
  bool Running() const { return !stream.Is(PlayStream::kIdle); }
};

// The recording: RecordFile opens its file (port_files.h); the event reader writes it and
// finishes it (final header, close) on a terminating digit or a failed write; the dispatcher
// releases the encoder on pmRecordStop. `ticks` belongs to the control's thread (RecordFile resets
// it, the periodic timer counts it).
struct RecordPart {
  int16_t format = 0;              // the port's record format setting
  PortState<RecordStream> stream;  // [lock]
  // [lock] The file the recording writes (PortFiles::record), until the recording ends.
  std::optional<File::Identity> fileId;
  int32_t ticks = 0;
  std::optional<GsmCodec> encoder;  // [lock]
  // [lock] Sound bytes in the file as the reader last wrote them, for those who look at the port
  // (the count the file's header takes is PortFiles::recordBytes, under the files lock).
  uint32_t bytes = 0;
  bool Running() const { return !stream.Is(RecordStream::kIdle); }
};

// The pump of recorded sound to the application (the reader's step, sample_stream.h).
enum class AppPump : std::uint8_t {
  kNormal,   // each recorded entry becomes a block of the queue to the application
  kPending,  // the queue was full: `pending` is tried once more in the next pass
};

// Samples between the application and the card. Owner: the sample methods (line/samples.h)
// start and stop the streams; the reader moves the blocks (channel/sample_stream.h).
struct SamplePart {
  int32_t toApp = 0;          // [lock] recorded sound goes to appQueue
  int32_t toCard = 0;         // [lock] cardQueue's blocks are played
  SampleQueue appQueue;       // [lock] filled by the reader, emptied by GetSamples
  SampleQueue cardQueue;      // [lock] filled by PutSamples, emptied by the reader
  uint16_t sequence = 0;      // [lock] the tag of the next block to the application
  PortState<AppPump> pump;    // [lock]
  SampleBlock pending;        // [lock] while the pump is kPending
  int32_t reportCounter = 0;  // [lock] blocks since OnSampleReceived was last reported
};

struct PortEntry {
  LinePart line;
  DigitPart digits;
  PlayPart play;
  RecordPart record;
  SamplePart samples;
  std::string termDigits;  // [lock] of the play or recording running

  // The eleven countdowns, in the order the periodic timer serves them. Each belongs to the
  // feature that arms it; the periodic timer counts them and acts when one runs out.
  PortTimer idleTimer;        // idle answering
  PortTimer digitsTimer;      // digit collection
  PortTimer interDigitTimer;  // digit collection
  PortTimer recordTimer;      // recording (OnRecording)
  PortTimer dialTimer;        // the pause after a dial
  PortTimer flashTimer;       // the pause after a flash
  PortTimer pickUpTimer;      // the pause after a pick-up
  PortTimer hangUpTimer;      // the hang-up guard
  PortTimer callTimer;        // the outbound call
  PortTimer itemTimer;        // the pause before a list item
  PortTimer ringTimer;        // the end of a ring
};

}  // namespace tellan
