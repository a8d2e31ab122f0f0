/*
 * Renders one channel's snapshot and its board's settings as text, a named item per line in a
 * fixed order, with the snapshot's commands at the end. It reads only the values passed in and
 * takes no lock, so the caller's copies decide which moment the report shows.
 */
#include "tellansim/card/card_report.h"

#include <cstdio>
#include <optional>
#include <sstream>

namespace tellan::sim {

namespace {

const char* OnOff(bool on) { return on ? "on" : "off"; }

// Coefficient words are Q14 values and read best signed; "-" when never set.
std::string Signed(const std::optional<std::uint16_t>& word) {
  // The cast reads the 16 bits as two's complement: 0xC000 prints as -16384, which is -1.0 in Q14.
  return word ? std::to_string(static_cast<std::int16_t>(*word)) : "-";
}

}  // namespace

std::string CommandLine(const ReceivedCommand& command) {
  char code[16];
  // The width of 4 is a minimum; even eight hex digits with prefix and terminator need 11 bytes,
  // so the buffer suffices.
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(command.code));
  std::string line = std::string("command ") + code;
  // A command without data words ends right after its code, with no trailing space.
  for (std::uint16_t w : command.data) line += " " + std::to_string(static_cast<std::int16_t>(w));
  return line;
}

std::string CardReport(const ChannelSnapshot& c, const BoardSettings& b) {
  std::ostringstream out;
  out << "hook " << (c.offHook ? "off-hook" : "on-hook") << '\n'
      << "phone " << OnOff(c.phoneOn) << '\n'
      << "mic " << OnOff(c.micOn) << '\n'
      << "pulse-detection " << OnOff(c.pulseDetection) << '\n'
      << "busy-detection " << OnOff(c.busyDetection) << '\n'
      << "call-progress " << OnOff(c.callProgress) << ' ' << c.callProgressTime << '\n'
      << "answer-detection " << OnOff(c.answerDetection) << ' ' << c.answerWords[0] << ' '
      << c.answerWords[1] << '\n'
      << "detection-type " << c.detectionType << '\n'
      << "record-gain " << c.recordGain << '\n'
      << "conference-gain " << c.conferenceGain[0] << ' ' << c.conferenceGain[1] << '\n'
      << "playing " << (c.playing ? "yes" : "no") << '\n'
      << "timed-commands " << c.timedCommands << '\n'
      << "impedance " << b.impedance << '\n'
      << "volume " << b.volume << '\n'
      << "dtmf-levels " << b.dtmfLevels[0] << ' ' << b.dtmfLevels[1] << '\n'
      << "dtmf-timing " << b.dtmfTiming[0] << ' ' << b.dtmfTiming[1] << '\n'
      << "tone-frequency " << Signed(b.toneFrequency) << '\n'
      << "fax-frequencies " << Signed(b.firstFaxFrequency) << ' ' << Signed(b.secondFaxFrequency)
      << '\n'
      << "twist " << b.twist[0] << ' ' << b.twist[1] << ' ' << b.twist[2] << '\n';
  // Keeps the snapshot's order; with no commands the report ends at the twist line.
  for (const ReceivedCommand& command : c.lastCommands) out << CommandLine(command) << '\n';
  return out.str();
}

}  // namespace tellan::sim
