#pragma once
// A read-only copy of every port's state and of the boards, for watchers of a running library
// (a status page, metrics). Not part of the automation surface.
//
// Threads: taken on the control's thread (CTellanLib200Ctrl::TakeSnapshot), with libraryLock
// held while the fields the event reader shares are read; the copy is then the caller's to hand
// to any thread. Nothing in it points back into the library.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tellan {

// The per-port sequence that runs, if any; a port runs at most one of these at a time (a menu or
// a prompt may run its play list underneath: the outer one is named).
enum class RunningSequence : std::uint8_t {
  kNone,
  kCall,      // MakeCall
  kMenu,      // MenuStart
  kPrompt,    // PromptStart
  kPlayList,  // PlayList or a speaking method
};

struct PortSnapshot {
  int port = 0;     // 1-based
  int board = 0;    // 0-based
  int channel = 0;  // 0-based on its board
  bool offHook = false;
  bool lineInUse = false;
  bool ringing = false;    // rings are coming in (the ring timer runs)
  int16_t portStatus = 0;  // TxStatusPort
  bool playing = false;    // a file plays (PlayFile, or a list's item)
  int16_t playFormat = 0;  // TxEnumFileFormat of the play running
  bool recording = false;  // a recording runs (paused or not)
  bool recordPaused = false;
  uint32_t recordedBytes = 0;
  std::string listItem;  // the file or value of the running play list's item, if any
  RunningSequence sequence = RunningSequence::kNone;
  std::string sequenceStep;    // the running sequence's step, in words ("dialling", "option")
  bool idleAnswering = false;  // idle answering watches the line
  bool collectingDigits = false;
  std::string digits;  // the digits received and not yet read
  bool callInProgress = false;

  friend bool operator==(const PortSnapshot&, const PortSnapshot&) = default;
};

struct BoardSnapshot {
  int board = 0;      // 0-based
  bool open = false;  // the start opened it and it serves its ports
  int ports = 0;
  uint32_t heartbeat = 0;  // the card's heartbeat counter (it moves while the DSP runs)
  uint32_t restarts = 0;   // RestartCard done on it by this control
};

struct LibrarySnapshot {
  bool started = false;
  std::chrono::nanoseconds takenAt{};  // the runtime's clock (virtual in the simulated runtime)
  std::vector<BoardSnapshot> boards;
  std::vector<PortSnapshot> ports;  // 1..PortsCount
};

// Words for a sequence ("call", "menu", ...); "" for none.
const char* SequenceName(RunningSequence sequence);

}  // namespace tellan
