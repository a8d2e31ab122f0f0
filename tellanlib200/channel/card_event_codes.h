#pragma once
// The one table of the card events: what the card side writes into a channel's EventFifo. The
// event reader thread takes at most one per channel per pass and decides what each means for the
// port; the card side names what it sends with CardEventCode.
#include <array>
#include <cstdint>
#include <string_view>

namespace tellan {

enum class CardEventCode : std::uint16_t {
  kRing = 0x1B,
  kDigit = 0x1C,
  kCalling = 0x1D,
  kDialTone = 0x1E,
  kAnswer = 0x1F,
  kBusyTone = 0x21,
  kFaxTone = 0x22,
  kLineReady = 0x25,
  kPlayFinished = 0x26,
  kLineOff = 0x27,
  kFirmwareVersion = 0x2A,
  kDriverVersion = 0x2B,
  kTimedCommandEnded = 0x99,
  kCardError = 0x113,
  kNoOperation = 0xF0,
  kCardErrorF1 = 0xF1,
  kCardErrorF2 = 0xF2,
};

// Data of kTimedCommandEnded: which timed command finished.
enum class TimedCommand : std::uint16_t {
  kToneDial = 1,
  kPulseDial = 2,
  kFlash = 3,
};

struct CardEventInfo {
  CardEventCode code;
  std::string_view name;
  std::string_view data;  // what the event's data word holds
};

inline constexpr std::array kCardEventTable = std::to_array<CardEventInfo>({
    {CardEventCode::kRing, "Ring", "-"},
    {CardEventCode::kDigit, "Digit", "digit 0-15 (0-9, A-D = 10-13, * = 14, # = 15)"},
    {CardEventCode::kCalling, "Calling", "-"},
    {CardEventCode::kDialTone, "DialTone", "-"},
    {CardEventCode::kAnswer, "Answer", "energy"},
    {CardEventCode::kBusyTone, "BusyTone", "-"},
    {CardEventCode::kFaxTone, "FaxTone", "-"},
    {CardEventCode::kLineReady, "LineReady", "-"},
    {CardEventCode::kPlayFinished, "PlayFinished",
     "- (the audio queued after a play's end is out)"},
    {CardEventCode::kLineOff, "LineOff", "-"},
    {CardEventCode::kFirmwareVersion, "FirmwareVersion", "version"},
    {CardEventCode::kDriverVersion, "DriverVersion", "version"},
    {CardEventCode::kTimedCommandEnded, "TimedCommandEnded",
     "1 tone dialling, 2 pulse dialling, 3 hook flash"},
    {CardEventCode::kCardError, "CardError", "-"},
    {CardEventCode::kNoOperation, "NoOperation", "-"},
    {CardEventCode::kCardErrorF1, "CardErrorF1", "-"},
    {CardEventCode::kCardErrorF2, "CardErrorF2", "-"},
});

// The table row of a code, or nullptr for a code the library ignores.
constexpr const CardEventInfo* FindCardEvent(std::uint16_t code) {
  for (const CardEventInfo& info : kCardEventTable) {
    if (static_cast<std::uint16_t>(info.code) == code) return &info;
  }
  return nullptr;
}

constexpr std::uint16_t CodeWord(CardEventCode code) { return static_cast<std::uint16_t>(code); }

}  // namespace tellan
