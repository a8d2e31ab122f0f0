#pragma once
// The one table of PortMessage codes: every report that reaches the control's NotifyWindow
// (message kPortMessage, library.h) carries one of these in the high 16 bits of its wParam and
// the 1-based port in the low 16 bits; lParam is the value.
//
// Codes 27 to 43 carry the number of the card event that the event reader forwards; 276 to 293
// exist only inside the library. The event reader, the periodic timer, the methods and the
// dispatcher all post them; the dispatcher is the only reader. The table lives here, at the
// bottom, because the event reader and the periodic timer post these codes too.
#include <array>
#include <cstdint>
#include <string_view>

namespace tellan {

enum PortMessageCode : std::uint16_t {
  pmRing = 27,
  pmDigit = 28,
  pmCalling = 29,
  pmDialTone = 30,
  pmAnswer = 31,
  pmBusy = 33,
  pmFax = 34,
  pmLineReady = 37,
  pmLineOff = 39,
  pmFirmwareVersion = 42,
  pmDriverVersion = 43,
  pmAfterDial = 276,
  pmAfterFlash = 277,
  pmError = 278,
  pmDigitsDone = 279,
  pmPlayStart = 280,
  pmPlayStop = 281,
  pmRecordStart = 283,
  pmRecordStop = 284,
  pmRecordTick = 285,
  pmSamples = 286,
  pmAfterPickUp = 287,
  pmPlayItem = 288,
  pmCallDone = 289,
  pmAfterAnswer = 290,
  pmMenuDone = 291,
  pmPromptDone = 292,
  pmPromptSpeak = 293,
};

struct PortMessageInfo {
  PortMessageCode code;
  std::string_view name;
  std::string_view postedBy;
  std::string_view value;
};

inline constexpr std::array kPortMessageTable = std::to_array<PortMessageInfo>({
    {pmRing, "pmRing", "periodic timer: ringTimer ran out after the ring events stopped", "0"},
    {pmDigit, "pmDigit", "event reader: a digit while no collection waits",
     "the digit's character code"},
    {pmCalling, "pmCalling", "event reader: ring-back tone", "0"},
    {pmDialTone, "pmDialTone", "event reader: dial tone; the dispatcher", "0 or passed on"},
    {pmAnswer, "pmAnswer", "event reader: answer; periodic timer: callTimer in the analysis",
     "energy; 5 from the timer"},
    {pmBusy, "pmBusy", "event reader: busy tone", "0"},
    {pmFax, "pmFax", "event reader: fax tone", "0"},
    {pmLineReady, "pmLineReady", "event reader: line ready", "0"},
    {pmLineOff, "pmLineOff", "event reader: line off outside the hang-up guard", "0"},
    {pmFirmwareVersion, "pmFirmwareVersion", "event reader: answer to the version request",
     "version"},
    {pmDriverVersion, "pmDriverVersion", "event reader: answer to the version request", "version"},
    {pmAfterDial, "pmAfterDial", "event reader (no pause) or dialTimer; the dispatcher",
     "0 or passed on"},
    {pmAfterFlash, "pmAfterFlash", "event reader (no pause) or flashTimer; the dispatcher",
     "0 or passed on"},
    {pmError, "pmError", "periodic timer: heartbeat stopped (1); event reader: card errors",
     "ErrorType: 1 heartbeat, 2 event 0x113, 3 event 0xF1, 4 event 0xF2"},
    {pmDigitsDone, "pmDigitsDone", "event reader, periodic timer, the dispatcher (6)",
     "TxWaitDigit"},
    {pmPlayStart, "pmPlayStart", "PlayFile (0); the speaking methods (9)", "0 or 9"},
    {pmPlayStop, "pmPlayStop", "event reader, StopPlayFile, sequences, the dispatcher",
     "TxStopStatus in bits 0-15, the play's generation in bits 16-31"},
    {pmRecordStart, "pmRecordStart", "RecordFile", "0"},
    {pmRecordStop, "pmRecordStop", "event reader: terminating digit (1), failed write (2)",
     "TxStopStatus"},
    {pmRecordTick, "pmRecordTick", "periodic timer: recordTimer while not paused",
     "recordTicks after the increment (32-bit)"},
    {pmSamples, "pmSamples", "event reader: samples queued for the application", "0"},
    {pmAfterPickUp, "pmAfterPickUp", "periodic timer: pickUpTimer ran out", "0"},
    {pmPlayItem, "pmPlayItem", "periodic timer: itemTimer ran out", "0"},
    {pmCallDone, "pmCallDone", "the dispatcher; periodic timer (1); AbortCall (6)",
     "TxAfterMakeCallType"},
    {pmAfterAnswer, "pmAfterAnswer", "the dispatcher or the periodic timer", "5"},
    {pmMenuDone, "pmMenuDone", "the dispatcher; MenuAbort (0)",
     "TxMenuStatus, or 99 = the time-out phrase is over"},
    {pmPromptDone, "pmPromptDone", "the dispatcher; PromptAbort (0)", "TxPromptType"},
    {pmPromptSpeak, "pmPromptSpeak", "the dispatcher", "0"},
});

// The table row of a code, or nullptr for a code the dispatcher ignores (32, 35, 36, 38, 40,
// 41, 282 and everything outside 27-43 and 276-293).
constexpr const PortMessageInfo* FindPortMessage(std::uint16_t code) {
  for (const PortMessageInfo& info : kPortMessageTable) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

// wParam of a PortMessage: code << 16 | 1-based port.
constexpr std::uintptr_t PortMessageWParam(std::uint16_t code, int port) {
  return static_cast<std::uintptr_t>(code) << 16 | static_cast<std::uint16_t>(port);
}
constexpr std::uint16_t PortMessageCodeOf(std::uintptr_t wParam) {
  return static_cast<std::uint16_t>(wParam >> 16);
}
constexpr int PortMessagePortOf(std::uintptr_t wParam) {
  return static_cast<std::uint16_t>(wParam);
}
// The value as most handlers take it: the low 16 bits, signed.
constexpr std::int16_t PortMessageShortValue(std::intptr_t lParam) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lParam));
}

// ---- Tying a play's stop to its play ----
//
// A new play may start on a port before the stop of the previous one has been handled
// (StopPlayFile followed by PlayFile, ForcePlay). The stop's handling must then leave the new
// play alone: its `playing` flag and its GSM decoder. So every play gets a generation number
// (PortEntry::playGeneration, moved on by PlayFile), and every pmPlayStop carries the generation
// of the play it was posted for in bits 16-31 of its value; the status stays in bits 0-15, where
// every handler reads it. The dispatcher touches the play's state only when the generations
// match. Generation 0 is never a play's: it marks a stop posted where nothing was played (a
// sequence step with nothing to play), which concerns no play at all.
//
// 16 bits suffice: every generation step posts a pmPlayStart, and a loop holds at most 10000
// messages, so a stop still waiting can never meet its own generation number again.
inline constexpr std::uint16_t kNoPlayGeneration = 0;

struct PlayStop {
  std::int16_t status = 0;       // TxStopStatus
  std::uint16_t generation = 0;  // the play the stop concerns; kNoPlayGeneration for none
};

constexpr std::int32_t PlayStopValue(std::int16_t status, std::uint16_t generation) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(generation) << 16 |
                                   static_cast<std::uint16_t>(status));
}
constexpr PlayStop PlayStopOf(std::intptr_t lParam) {
  const auto bits = static_cast<std::uint32_t>(lParam);
  return {static_cast<std::int16_t>(static_cast<std::uint16_t>(bits)),
          static_cast<std::uint16_t>(bits >> 16)};
}

// The generation after `generation`, skipping kNoPlayGeneration.
constexpr std::uint16_t NextPlayGeneration(std::uint16_t generation) {
  const auto next = static_cast<std::uint16_t>(generation + 1);
  return next == kNoPlayGeneration ? static_cast<std::uint16_t>(1) : next;
}

namespace port_message_checks {
constexpr bool CodesAreUnique() {
  for (std::size_t i = 0; i < kPortMessageTable.size(); ++i) {
    for (std::size_t j = i + 1; j < kPortMessageTable.size(); ++j) {
      if (kPortMessageTable[i].code == kPortMessageTable[j].code) return false;
    }
  }
  return true;
}
static_assert(CodesAreUnique(), "one row per code");
static_assert(PlayStopOf(PlayStopValue(3, 0xFFFF)).status == 3 &&
              PlayStopOf(PlayStopValue(3, 0xFFFF)).generation == 0xFFFF);
static_assert(PortMessageShortValue(PlayStopValue(1, 7)) == 1);
}  // namespace port_message_checks

}  // namespace tellan
