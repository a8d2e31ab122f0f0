/*
 * Gives each firmware command a 16-bit code, a range of data-word counts, a target and a
 * description, all fixed at compile time. CodeWord turns a sender's CommandCode into the word that
 * EnqueueCommand puts into a channel's command FIFO; FindCommand goes the other way, from a
 * received word to its row. The table is constant, so a lookup needs no lock. A compile-time check
 * stops the build when two rows share a code or a row's word counts do not fit.
 */
#pragma once
// The one table of the commands the library sends to a board's firmware. Every sender names a
// command by CommandCode; the card side looks a received code up with FindCommand. A command is
// never acknowledged as such; where the firmware answers, it does so with a card event.
#include <array>
#include <cstdint>
#include <string_view>

namespace tellan {

// A new enumerator needs a row in kCommandTable as well: without one FindCommand returns nullptr
// for its code, and the check at the end does not notice, since it looks at rows only.
enum class CommandCode : std::uint16_t {
  // The two dial commands and kFlash take time on the card, and their end comes back as card event
  // 0x99 with data 1, 2 or 3. The event reader then starts the port's pause timer, or reports at
  // once when that timer has no period.
  kToneDial = 0x82,
  kPulseDial = 0x101,
  kHangUp = 0x83,
  kPickUp = 0x102,
  kFlash = 0x91,
  kEnablePulseDetection = 0x84,
  kDisablePulseDetection = 0x85,
  kEnableBusyDetection = 0x86,
  kDisableBusyDetection = 0x87,
  kEnableCallProgress = 0x88,
  kDisableCallProgress = 0x89,
  kEnableAnswerDetection = 0x97,
  kDisableAnswerDetection = 0x98,
  kSetDetectionType = 0x103,
  kPhoneOn = 0x8B,
  kPhoneOff = 0x8C,
  kMicOn = 0x8D,
  kMicOff = 0x8E,
  kStartPlay = 0x100,
  // EndPlay queues this and ends the play on the host side without waiting for the card to answer.
  kStopPlay = 0x8A,
  kSetRecordGain = 0x12D,
  kSetConferenceGain = 0x12E,
  kImpedance600 = 0x8F,
  kImpedance900 = 0x90,
  kVolumeOne = 0x94,
  kVolumeTwo = 0x95,
  kVolumeThree = 0x96,
  kSetDtmfLevels = 0x106,
  kSetDtmfTiming = 0x107,
  kSetToneFrequency = 0x11A,
  kSetFirstFaxFrequency = 0x128,
  kSetSecondFaxFrequency = 0x129,
  kSetTwist = 0x12A,
  // The event reader tells the two version answers apart by the code of the card event, 0x2A or
  // 0x2B, and not by which request was sent.
  kRequestVersion = 0x126,
  kRequestOtherVersion = 0x127,
};

// Where a command goes.
enum class CommandTarget : std::uint8_t {
  kPort,        // the channel of the port named in the call
  // EnqueueOnEveryBoard does this fan-out. It does not read the row's target, so the sender has to
  // choose the function that matches it.
  kEveryBoard,  // a board-wide setting: channel 0 of every board in use, board 0 first
  kFirstBoard,  // board 0, channel 0
};

struct CommandInfo {
  CommandCode code;
  std::string_view name;
  // Both limits are inclusive. Equal values mean a fixed length, as with the 3 and 3 of SetTwist;
  // the dial commands take 0 to 28, one word per character.
  std::uint8_t minWords;  // data words the command carries
  std::uint8_t maxWords;
  CommandTarget target;
  std::string_view request;  // what the firmware is asked to do, and what the words hold
};

// The array takes its length from the rows, so adding one needs no count to be changed, and the
// loops below follow by themselves.
inline constexpr std::array kCommandTable = std::to_array<CommandInfo>({
    {CommandCode::kToneDial, "ToneDial", 0, 28, CommandTarget::kPort,
     "dial as DTMF tones; one dial word per character (digits 0-15, pauses in samples)"},
    {CommandCode::kPulseDial, "PulseDial", 0, 28, CommandTarget::kPort,
     "dial as pulses; one dial word per character (digits 0-15, pauses in samples)"},
    {CommandCode::kHangUp, "HangUp", 0, 0, CommandTarget::kPort, "go on hook"},
    {CommandCode::kPickUp, "PickUp", 0, 0, CommandTarget::kPort, "go off hook"},
    {CommandCode::kFlash, "Flash", 1, 1, CommandTarget::kPort,
     "hook flash; [flash length in samples at 8 kHz]; ends with card event 0x99 (3)"},
    {CommandCode::kEnablePulseDetection, "EnablePulseDetection", 0, 0, CommandTarget::kPort,
     "detect pulse dialling on the line"},
    {CommandCode::kDisablePulseDetection, "DisablePulseDetection", 0, 0, CommandTarget::kPort,
     "stop pulse detection"},
    {CommandCode::kEnableBusyDetection, "EnableBusyDetection", 0, 0, CommandTarget::kPort,
     "detect busy tone"},
    {CommandCode::kDisableBusyDetection, "DisableBusyDetection", 0, 0, CommandTarget::kPort,
     "stop busy detection"},
    {CommandCode::kEnableCallProgress, "EnableCallProgress", 1, 1, CommandTarget::kPort,
     "detect the custom tone; [frequency duration]"},
    {CommandCode::kDisableCallProgress, "DisableCallProgress", 0, 0, CommandTarget::kPort,
     "stop call-progress detection"},
    {CommandCode::kEnableAnswerDetection, "EnableAnswerDetection", 2, 2, CommandTarget::kPort,
     "detect the called party's answer; [160 - 12 x sensitivity, answer threshold]"},
    {CommandCode::kDisableAnswerDetection, "DisableAnswerDetection", 0, 0, CommandTarget::kPort,
     "stop answer detection"},
    {CommandCode::kSetDetectionType, "SetDetectionType", 1, 1, CommandTarget::kPort,
     "choose the digit detector; [1 DTMF, 2 MFP]"},
    {CommandCode::kPhoneOn, "PhoneOn", 0, 0, CommandTarget::kPort, "connect the local handset"},
    {CommandCode::kPhoneOff, "PhoneOff", 0, 0, CommandTarget::kPort,
     "disconnect the local handset"},
    {CommandCode::kMicOn, "MicOn", 0, 0, CommandTarget::kPort, "connect the microphone"},
    {CommandCode::kMicOff, "MicOff", 0, 0, CommandTarget::kPort, "disconnect the microphone"},
    {CommandCode::kStartPlay, "StartPlay", 0, 0, CommandTarget::kPort,
     "start consuming the channel's play ring"},
    {CommandCode::kStopPlay, "StopPlay", 0, 0, CommandTarget::kPort, "stop the play stream"},
    {CommandCode::kSetRecordGain, "SetRecordGain", 1, 1, CommandTarget::kPort,
     "set the recording gain; [gain 1..10 x 2]"},
    {CommandCode::kSetConferenceGain, "SetConferenceGain", 2, 2, CommandTarget::kFirstBoard,
     "set a conference's gain; [conference handle, gain 1..10, 4 = unity]"},
    {CommandCode::kImpedance600, "Impedance600", 0, 0, CommandTarget::kEveryBoard,
     "600 ohm line impedance"},
    {CommandCode::kImpedance900, "Impedance900", 0, 0, CommandTarget::kEveryBoard,
     "900 ohm line impedance"},
    {CommandCode::kVolumeOne, "VolumeOne", 0, 0, CommandTarget::kEveryBoard, "volume step one"},
    {CommandCode::kVolumeTwo, "VolumeTwo", 0, 0, CommandTarget::kEveryBoard, "volume step two"},
    {CommandCode::kVolumeThree, "VolumeThree", 0, 0, CommandTarget::kEveryBoard,
     "volume step three"},
    {CommandCode::kSetDtmfLevels, "SetDtmfLevels", 2, 2, CommandTarget::kEveryBoard,
     "DTMF generator levels; [low-group amplitude, high-group amplitude], full scale 4095"},
    {CommandCode::kSetDtmfTiming, "SetDtmfTiming", 2, 2, CommandTarget::kEveryBoard,
     "DTMF generator timing; [tone duration, pause]"},
    {CommandCode::kSetToneFrequency, "SetToneFrequency", 1, 1, CommandTarget::kEveryBoard,
     "custom tone frequency; [Goertzel coefficient, Q14]"},
    {CommandCode::kSetFirstFaxFrequency, "SetFirstFaxFrequency", 1, 1, CommandTarget::kEveryBoard,
     "first fax tone frequency; [Goertzel coefficient, Q14]"},
    {CommandCode::kSetSecondFaxFrequency, "SetSecondFaxFrequency", 1, 1, CommandTarget::kEveryBoard,
     "second fax tone frequency; [Goertzel coefficient, Q14]"},
    {CommandCode::kSetTwist, "SetTwist", 3, 3, CommandTarget::kEveryBoard,
     "DTMF and tone twist; [Twist1, Twist2, tone twist]"},
    {CommandCode::kRequestVersion, "RequestVersion", 0, 0, CommandTarget::kFirstBoard,
     "report one version (card event 0x2A or 0x2B)"},
    {CommandCode::kRequestOtherVersion, "RequestOtherVersion", 0, 0, CommandTarget::kFirstBoard,
     "report the other version (card event 0x2A or 0x2B)"},
});

// The table row of a received code, or nullptr for a code the library never sends.
constexpr const CommandInfo* FindCommand(std::uint16_t code) {
  // A plain scan, so the order of the rows does not matter. The comparison is made on raw words,
  // so an unknown one is never turned into a CommandCode: 0x91 finds the Flash row, while 0x92
  // matches no row and falls through to nullptr.
  for (const CommandInfo& info : kCommandTable) {
    if (static_cast<std::uint16_t>(info.code) == code) return &info;
  }
  return nullptr;
}

// The full 16 bits are needed, as codes go beyond one byte: kStartPlay is 0x100, whose low byte
// alone would be 0. The card events have a CodeWord of their own, and the enum type of the
// argument selects between them.
constexpr std::uint16_t CodeWord(CommandCode code) { return static_cast<std::uint16_t>(code); }

namespace command_table_checks {
// Runs during compilation. Unique codes matter because FindCommand stops at its first match and
// would never reach a second row with the same code.
constexpr bool CodesAreUniqueAndFit() {
  for (std::size_t i = 0; i < kCommandTable.size(); ++i) {
    // EnqueueCommand refuses more than 30 data words, so a row that allowed 31 would describe a
    // command that could not be queued.
    if (kCommandTable[i].minWords > kCommandTable[i].maxWords || kCommandTable[i].maxWords > 30) {
      return false;
    }
    // Starting after row i compares each pair once and keeps a row from being matched with itself.
    for (std::size_t j = i + 1; j < kCommandTable.size(); ++j) {
      if (kCommandTable[i].code == kCommandTable[j].code) return false;
    }
  }
  return true;
}
static_assert(CodesAreUniqueAndFit(), "one row per code, at most 30 data words");
}  // namespace command_table_checks

}  // namespace tellan
