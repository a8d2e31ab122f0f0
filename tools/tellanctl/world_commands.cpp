/*
 * Carries out the line and card commands on the simulated boards. The word count and the port are
 * checked first, then the port is looked up on the card side; a card command prints that channel's
 * report, and a line command goes on to the code that rings, sends, captures or sets the echo. A
 * command prints its confirmation after its action has succeeded, and a failure is returned to the
 * caller instead of being printed here.
 */
#include "tools/tellanctl/world_commands.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "tellanlib200/automation/quoted_text.h"
#include "tellansim/card_report.h"
#include "tellansim/card_side.h"

namespace tellan::ctl {

namespace {

constexpr const char* kLineUsage =
    "usage: line PORT ring [COUNT] | digits STRING | event CODE [DATA] | send FILE | "
    "capture FILE | echo on|off [DELAY_MS] [LOSS_DB]";

ShellError Invalid(std::string text) { return ShellError{E_INVALIDARG, std::move(text)}; }

// An integer word within [low, high].
std::optional<std::int32_t> Integer(const Word& word, std::int32_t low, std::int32_t high) {
  // Quoted digits are text, not a number. Both ends of the range are allowed.
  if (word.quoted) return std::nullopt;
  const auto value = ParseValue(word);
  if (!value || value->Type() != VT_I4 || value->I4() < low || value->I4() > high) {
    return std::nullopt;
  }
  return value->I4();
}

// A number word (integer or decimal) within [low, high].
std::optional<double> Number(const Word& word, double low, double high) {
  if (word.quoted) return std::nullopt;
  const auto value = ParseValue(word);
  if (!value || (value->Type() != VT_I4 && value->Type() != VT_R8)) return std::nullopt;
  const double number = value->Type() == VT_I4 ? value->I4() : value->R8();
  // Written as a negation so that a NaN, which fails every comparison, is refused too.
  if (!(number >= low && number <= high)) return std::nullopt;
  return number;
}

// line PORT echo on|off [DELAY_MS] [LOSS_DB]: the line's hybrid echo; the values not given keep
// what the line had.
std::optional<ShellError> Echo(sim::VirtualLine& line, const std::vector<Word>& words,
                               const std::string& prefix, std::ostream& out) {
  const std::size_t extra = words.size() - 3;
  // A copy: the line itself stays unchanged until every word has been checked.
  sim::HybridEchoSettings settings = line.HybridEchoSetting();
  const std::string& mode = words[3].text;
  const auto delay = extra >= 2 ? Integer(words[4], 0, sim::kMaxEchoDelayMs)
                                : std::optional<std::int32_t>(settings.delayMs);
  const auto loss = extra >= 3 ? Number(words[5], 0, sim::kMaxEchoLossDb)
                               : std::optional<double>(settings.lossDb);
  if (words[3].quoted || (mode != "on" && mode != "off") || extra > 3 || !delay || !loss) {
    // Built here rather than kept as a constant, so the limits shown are the ones the checks use.
    char usage[128];
    std::snprintf(usage, sizeof usage,
                  "usage: line PORT echo on|off [DELAY_MS] [LOSS_DB] (0 to %d ms, 0 to %.0f dB)",
                  sim::kMaxEchoDelayMs, sim::kMaxEchoLossDb);
    return Invalid(usage);
  }
  settings = {mode == "on", *delay, *loss};
  // "off" hands over the delay and loss as well, not just the switch.
  line.SetHybridEcho(settings);
  out << prefix << "echo " << mode << ' ' << settings.delayMs << " ms "
      << FormatValue(Variant(settings.lossDb)) << " dB\n";
  return std::nullopt;
}

// Expects at least three words, which RunWorldCommand ensures. The word count is part of each
// condition, so "ring 2 5" matches no branch and gets the general usage, while "ring x" gets the
// ring command's own.
std::optional<ShellError> Line(sim::VirtualLine& line, const std::vector<Word>& words,
                               const std::string& prefix, std::ostream& out) {
  const std::string& what = words[2].text;
  const std::size_t extra = words.size() - 3;
  if (what == "ring" && extra <= 1) {
    const auto count = extra == 1 ? Integer(words[3], 0, 1000) : std::optional<std::int32_t>(1);
    if (!count) return Invalid("usage: line PORT ring [COUNT] (0 to 1000 bursts)");
    line.Ring(*count);
    out << prefix << "ring " << *count << '\n';
  } else if (what == "digits" && extra == 1) {
    if (!line.Digits(words[3].text)) {
      return Invalid("not a digit string (0-9, A-D, *, #): " + words[3].text);
    }
    out << prefix << "digits " << QuoteText(words[3].text) << '\n';
  } else if (what == "event" && (extra == 1 || extra == 2)) {
    const auto code = Integer(words[3], 0, 0xFFFF);
    // The range takes a 16-bit word in signed or unsigned form: -1 and 65535 both reach the line
    // as 0xFFFF. The confirmation repeats the number as given, so "event 32 -1" prints "event
    // 0x0020 -1".
    const auto data = extra == 2 ? Integer(words[4], -32768, 0xFFFF) : std::optional<int>(0);
    if (!code || !data) return Invalid("usage: line PORT event CODE [DATA] (16-bit words)");
    line.Event(static_cast<std::uint16_t>(*code), static_cast<std::uint16_t>(*data));
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(*code));
    out << prefix << "event " << hex << ' ' << *data << '\n';
  } else if (what == "send" && extra == 1) {
    // Sound from earlier sends may still be waiting, so the count printed is the difference: 800
    // before and 2400 after gives 1600 samples.
    const std::size_t before = line.SoundWaiting();
    std::string error;
    if (!line.SendWav(words[3].text, &error)) return ShellError{E_FAIL, error};
    out << prefix << "send " << QuoteText(words[3].text) << ' ' << line.SoundWaiting() - before
        << " samples\n";
  } else if (what == "echo" && extra >= 1) {
    return Echo(line, words, prefix, out);
  } else if (what == "capture" && extra == 1) {
    const std::size_t count = line.ReceivedCount();
    std::string error;
    if (!line.WriteReceivedWav(words[3].text, &error)) return ShellError{E_FAIL, error};
    out << prefix << "capture " << QuoteText(words[3].text) << ' ' << count << " samples\n";
  } else {
    return Invalid(kLineUsage);
  }
  return std::nullopt;
}

}  // namespace

// Any first word other than "card" is treated as "line", so the caller must pass no other command.
std::optional<ShellError> RunWorldCommand(sim::CardSide* cardSide, const std::vector<Word>& words,
                                          std::ostream& out) {
  const bool card = words[0].text == "card";
  if (card ? words.size() != 2 : words.size() < 3) {
    return Invalid(card ? "usage: card PORT" : kLineUsage);
  }
  // Refused before the lookup: port 0 is an invalid argument, whereas a valid number found on no
  // board is a failure of the command.
  const auto port = Integer(words[1], 1, 0x7FFF);
  if (!port) return Invalid("not a port: " + words[1].text);
  // Having no card side and having no such port end in the same error.
  const auto place = cardSide ? cardSide->Port(*port) : std::nullopt;
  if (!place) {
    return ShellError{E_FAIL, "port " + std::to_string(*port) +
                                  " is on no running simulated board (is the library started?)"};
  }
  if (card) {
    out << sim::CardReport(place->engine->Channel(place->channel), place->engine->Settings());
    return std::nullopt;
  }
  return Line(*place->line, words, "line " + std::to_string(*port) + ' ', out);
}

}  // namespace tellan::ctl
