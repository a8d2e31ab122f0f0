/*
 * Turns a comma-separated list of device ids into the boards of an installation and tells each
 * model's type and channel count. BoardTypeOfDevice is the base of the rest: channel counts derive
 * from it, and the parser accepts an id only if it gives a nonzero type.
 */
#include "tellansim/kit/installation.h"

#include <cstdio>
#include <cstdlib>

namespace tellan::sim {

int BoardTypeOfDevice(std::uint16_t deviceId) {
  switch (deviceId) {
    case kDeviceBox: return 1;
    case kDeviceSingleLine:
    case kDeviceSingleLine52: return 2;
    default: return 0;
  }
}

int ChannelsOfDevice(std::uint16_t deviceId) {
  switch (BoardTypeOfDevice(deviceId)) {
    case 1: return 4;
    case 2: return 1;
    default: return 0;
  }
}

Installation DefaultInstallation() {
  Installation installation;
  installation.boards = {BoardModel{kDeviceBox}, BoardModel{kDeviceBox},
                         BoardModel{kDeviceSingleLine}};
  return installation;
}

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint16_t> ParseDeviceId(std::string_view s) {
  s = Trim(s);
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  // Four hex digits at most keep the value within 16 bits, so the casts below lose nothing.
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  if (BoardTypeOfDevice(static_cast<std::uint16_t>(value)) == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<Installation> ParseBoardList(std::string_view text) {
  Installation installation;
  // Blank text is a valid list without boards, which differs from the nullopt of a bad one.
  if (Trim(text).empty()) return installation;
  while (true) {
    const auto comma = text.find(',');
    const auto id = ParseDeviceId(text.substr(0, comma));
    // The limit is tested before adding, so entry 33 fails the whole list. An empty entry fails
    // too, as after the last comma of "9080,".
    if (!id || installation.boards.size() == kMaxSimulatedBoards) return std::nullopt;
    installation.boards.push_back(BoardModel{*id});
    if (comma == std::string_view::npos) return installation;
    text.remove_prefix(comma + 1);
  }
}

Installation InstallationFromEnvironment() {
  const char* value = std::getenv("TELLAN_SIM_BOARDS");
  // Only an unset variable gives the default silently; one set to blanks parses to no boards.
  if (value == nullptr) return DefaultInstallation();
  if (auto parsed = ParseBoardList(value)) return *parsed;
  std::fprintf(stderr,
               "TELLAN_SIM_BOARDS=\"%s\" is not a list of 9080, 9050 or 9052; "
               "using two 9080 boards and one 9050\n",
               value);
  return DefaultInstallation();
}

}  // namespace tellan::sim
