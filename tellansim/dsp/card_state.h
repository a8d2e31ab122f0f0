#pragma once
// What the simulated card holds: the board-wide settings and, per channel, the switches and
// values the commands set, with the channel's counters. The card engine keeps them; its DSP
// reads them every step.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tellan::sim {

// The board-wide settings (sent to channel 0 of the board; kept whatever channel brings them).
// The values before any command are the card's own start values.
struct BoardSettings {
  std::uint16_t impedance = 600;                        // 0x8F: 600, 0x90: 900 (ohm)
  int volume = 1;                                       // 0x94/0x95/0x96: step 1, 2, 3
  std::array<std::uint16_t, 2> dtmfLevels{2052, 2583};  // 0x106: low group, high group
  std::array<std::uint16_t, 2> dtmfTiming{100, 100};    // 0x107: tone ms, pause ms
  std::optional<std::uint16_t> toneFrequency;           // 0x11A: Goertzel coefficient word
  std::optional<std::uint16_t> firstFaxFrequency;       // 0x128
  std::optional<std::uint16_t> secondFaxFrequency;      // 0x129
  std::array<std::uint16_t, 3> twist{10, 0, 5};         // 0x12A
};

// One command as the card received it: its code and its meaningful data words.
struct ReceivedCommand {
  std::uint16_t code = 0;
  std::vector<std::uint16_t> data;
  friend bool operator==(const ReceivedCommand&, const ReceivedCommand&) = default;
};

// What the card holds for one channel.
struct ChannelSnapshot {
  bool offHook = false;                           // 0x102 / 0x83
  bool phoneOn = false;                           // 0x8B / 0x8C
  bool micOn = false;                             // 0x8D / 0x8E
  bool pulseDetection = false;                    // 0x84 / 0x85
  bool busyDetection = false;                     // 0x86 / 0x87
  bool callProgress = false;                      // 0x88 / 0x89
  std::uint16_t callProgressTime = 0;             // word of the last 0x88
  bool answerDetection = false;                   // 0x97 / 0x98
  std::array<std::uint16_t, 2> answerWords{};     // words of the last 0x97
  std::uint16_t detectionType = 1;                // 0x103: 1 DTMF, 2 MFP
  std::uint16_t recordGain = 8;                   // 0x12D: gain x 2
  std::array<std::uint16_t, 2> conferenceGain{};  // 0x12E: handle, gain
  bool playing = false;
  std::size_t timedCommands = 0;  // dials and flashes taken and not yet answered
  std::uint64_t commandsTaken = 0;
  std::uint64_t unknownCommands = 0;
  std::uint64_t entriesPlayed = 0;
  std::uint64_t playUnderruns = 0;  // steps of silence while playing from an empty ring
  std::uint64_t recordEntriesPut = 0;
  std::uint64_t recordEntriesLost = 0;  // the record ring was full
  std::uint64_t eventsLost = 0;         // the event queue overflowed, or a dropped-event fault
  std::vector<ReceivedCommand> lastCommands;  // the last kCommandHistory, oldest first
};

}  // namespace tellan::sim
