#pragma once
// The library proper: the state that exists once per process, from StartTellanLib to
// ShutdownTellanLib, and is shared by the control's methods, the dispatcher, the periodic timer
// (all on the control's thread) and the event reader thread.
//
// Threads: fields marked [lock] are read and written only while holding `libraryLock`, because
// the event reader thread touches them in its pass. The other fields belong to the control's
// thread (methods, dispatcher, timer), which runs one thing at a time.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tellanlib200/audiofiles/file.h"
#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/channel/port_map.h"
#include "tellanlib200/channel/port_message.h"
#include "tellanlib200/channel/port_timer.h"
#include "tellanlib200/channel/shared_block.h"
#include "tellanlib200/platform/event.h"
#include "tellanlib200/platform/message_loop.h"
#include "tellanlib200/platform/recursive_lock.h"
#include "tellanlib200/platform/runtime.h"

namespace tellan {

inline constexpr int kMaxBoards = 10;
inline constexpr int kMaxPorts = 40;

// The window message that carries every port report to the control's NotifyWindow:
// wParam = code << 16 | port (1-based), lParam = the value.
inline constexpr uint32_t kPortMessage = 0x8065;

struct DigitRequest {
  int16_t maxDigits = 0;
  std::string termDigits;
};

// One entry of a port's play list or phrase list (owned by the play lists).
struct PlayListItem {
  int32_t itemType = 0;      // TxPlayType
  std::string value;         // the file path for ptFile, else the value to speak
  std::string second;        // always empty
  std::string mask;          // ptDate items
  int32_t pauseBefore = 0;   // milliseconds
};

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

// One port's entry of the PortTable. Every field starts at zero (the list positions at -1);
// StartTellanLib gives the start values. Later features add the fields they own here, next to
// the ones the event reader thread and the periodic timer must see.
struct PortEntry {
  // Hook, dial, flash and digits.
  int16_t portStatus = 0;          // TxStatusPort
  int32_t offHook = 0;             // [lock] read by the ring handling of the reader
  int32_t hangUpGuard = 0;         // [lock] suppresses the line-off report after a hang-up
  std::string digitBuffer;         // [lock]
  int32_t digitState = 0;          // [lock] 0 off, 1 collecting, 5 ended
  DigitRequest digitRequest;       // [lock]
  int16_t detectionType = 0;       // TxDetectionType
  int16_t answerThreshold = 0;
  bool lineReadyReported = false;  // OnLineReady fired and OnLineOff not handled since

  // Play and record.
  int16_t playFormat = 0;          // TxEnumFileFormat
  int16_t recordFormat = 0;
  int32_t playing = 0;             // [lock]
  int32_t recording = 0;           // [lock]
  int32_t stopRequest = 0;         // [lock]
  std::string termDigits;          // [lock] of the play or recording running
  // The play: PlayFile opens the file, decides its coding and makes the GSM decoder; the event
  // reader streams it and closes the file at its end or on a terminating digit; the dispatcher
  // releases the decoder when it handles the play's stop. PlayFile moves playGeneration on for
  // every play it starts (NextPlayGeneration, port_message.h) before posting pmPlayStart.
  int16_t activePlayFormat = 0;    // [lock] TxEnumFileFormat of the play running
  uint16_t playGeneration = 0;     // [lock] written by PlayFile only
  File playFile;                   // [lock]
  std::optional<GsmCodec> gsmDecoder;  // [lock]
  PlayChunk playChunk;             // [lock] the reader's place in the file (PlayFile resets it)
  // The recording: RecordFile opens it; the event reader writes it and finishes it (final
  // header, close) on a terminating digit or a failed write; the dispatcher releases the
  // encoder on pmRecordStop. recordTicks belongs to the control's thread (RecordFile resets it,
  // the periodic timer counts it).
  File recordFile;                 // [lock]
  uint32_t recordedBytes = 0;      // [lock]
  int32_t recordPaused = 0;        // [lock]
  int32_t recordTicks = 0;
  std::optional<GsmCodec> gsmEncoder;  // [lock]

  // Play lists and spoken values (owned by the play lists): -1 while no list runs. The event
  // reader abandons a running list when a terminating digit stops its play.
  int16_t listIndex = -1;          // [lock]
  int16_t phraseIndex = -1;        // [lock]
  std::vector<PlayListItem> phraseList;  // [lock]

  // Outbound call (owned by the calls): the reader stops callTimer on dial tone in step 5, the
  // periodic timer acts on callTimer by step.
  int32_t callInProgress = 0;      // [lock]
  int16_t callStep = 0;            // [lock]

  // Menu and prompt (owned by the menus and prompts): 0 while none runs. itemTimer moves a
  // menu waiting for its play list's first item (4) on to 1.
  int16_t menuState = 0;
  int16_t promptState = 0;

  // Idle answering (owned by it). The event reader re-arms pickUpTimer per digit while idle
  // answering collects trunk digits after pick-up (idleWatchAfter); idleTimer's expiry ends the
  // watch of a call (ringCounter, callerDigits).
  int32_t idleActive = 0;          // [lock]
  int32_t idleSuspended = 0;
  int32_t idleWatchAfter = 0;      // [lock] the WatchTrunkAfter setting
  int32_t lineInUse = 0;
  int16_t ringCounter = 0;         // [lock]
  std::string callerDigits;        // [lock]
  // The IdleSettings values PickUp and HangUp read while idle answering runs: the watch type
  // (Format) picks the detection type after a hang-up; the maximum, the terminating digits and
  // the time-out (ms) start the trunk-digit collection after a pick-up. savedDetectionType is
  // the port's detection type from before IdleStart, given back when the line is taken.
  int16_t idleFormat = 0;          // WatchType
  int16_t idleMaxDigits = 0;
  std::string idleTermDigits;
  int16_t idleTimeOut = 0;
  int16_t savedDetectionType = 0;

  // Samples.
  int32_t sampleToApp = 0;         // [lock]
  int32_t sampleToCard = 0;        // [lock]

  // The eleven countdowns, in the order the periodic timer serves them.
  PortTimer idleTimer;
  PortTimer digitsTimer;
  PortTimer interDigitTimer;
  PortTimer recordTimer;
  PortTimer dialTimer;
  PortTimer flashTimer;
  PortTimer pickUpTimer;
  PortTimer hangUpTimer;
  PortTimer callTimer;
  PortTimer itemTimer;
  PortTimer ringTimer;
};

class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The process's one library.
  static Library& Instance();

  // The PortTable entry of a 1-based port, or nullptr outside 1..40 (whatever PortsCount says).
  PortEntry* Port(int port) {
    return port >= 1 && port <= kMaxPorts ? &portTable[static_cast<size_t>(port - 1)] : nullptr;
  }

  // Posts a PortMessage for `port` to the NotifyWindow; false when there is no window.
  // Never blocks: the reader thread and the timer report through this.
  bool Report(int port, uint16_t code, int32_t value) {
    MessageLoop* target = loop;
    if (target == nullptr) return false;
    const uintptr_t wParam = static_cast<uintptr_t>(code) << 16 | static_cast<uint16_t>(port);
    return target->PostMessage(notifyWindow, kPortMessage, wParam, value);
  }

  RecursiveLock libraryLock;
  std::unique_ptr<Event> cardSignal;
  bool libraryRunning = false;          // [lock]
  std::atomic<bool> readerAlive{false};  // set by the reader while it runs

  PortMap ports;                  // cardCount and channelsPerCard while started
  int16_t cardType = 0;           // TxCardType the library runs with
  int16_t fileFormat = 0;         // the library-wide FileFormat property
  std::optional<SharedBlock> block;
  std::array<PortEntry, kMaxPorts> portTable{};

  // The periodic timer's heartbeat watch.
  int32_t heartbeatCountdown = 50;
  std::array<uint32_t, kMaxBoards> savedHeartbeat{};

  // Delivery to the control's thread: its loop and the NotifyWindow registered there. Set by
  // CreateNotifyWindow before the event reader starts and cleared after it has stopped, so the
  // reader reads them without the lock.
  Runtime* runtime = nullptr;
  MessageLoop* loop = nullptr;
  TargetId notifyWindow{};

  // The running event reader and periodic timer (event_reader.h, periodic_timer.h).
  PartId readerPart{};
  TimerId periodicTimer{};

  // The control that runs the library, or nullptr: one control runs it at a time.
  const void* owner = nullptr;
};

}  // namespace tellan
