#include "tellansim/script/world_commands.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "tellanlib200/audiofiles/file.h"
#include "tellanlib200/automation/quoted_text.h"
#include "tellanlib200/channel/digit_codes.h"
#include "tellansim/card/card_report.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/line/line_wav.h"

namespace tellan::ctl {

namespace {

constexpr const char* kLineUsage =
    "usage: line PORT ring [COUNT] | digits STRING | event CODE [DATA] | press STRING "
    "[--dtmf|--mf|--pulse] | send FILE | capture FILE | echo on|off [DELAY_MS] [LOSS_DB] | "
    "hangup | mode scripted|exchange";
constexpr const char* kPhoneUsage =
    "usage: phone NUMBER answer-after N [FILE] | speak FILE | busy | fax | silent | remove";
constexpr const char* kCallUsage =
    "usage: call PORT [--caller-id DIGITS] [--dtmf|--mf] [--from NUMBER] [--say FILE] [--fax]";
constexpr const char* kExchangeUsage = "usage: exchange [PORT caller-id dtmf|mf|none]";

ShellError Invalid(std::string text) { return ShellError{E_INVALIDARG, std::move(text)}; }

ShellError NoBoards(const std::string& what) {
  return ShellError{E_FAIL, what + " is on no running simulated board (is the library started?)"};
}

ShellError NoExchange() {
  return ShellError{E_FAIL,
                    "no simulated boards are running, nor the exchange behind them (is the "
                    "library started?)"};
}

// The sound files of the far end are regular files only, as the library's audio files are: a
// FIFO would hold the shell on its open for ever, a device would be read without end.
std::optional<ShellError> NotASoundFile(const std::string& path) {
  if (!IsSpecialFile(path)) return std::nullopt;
  return ShellError{E_FAIL, path + ": not a regular file"};
}

// An integer word within [low, high].
std::optional<std::int32_t> Integer(const Word& word, std::int32_t low, std::int32_t high) {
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
  if (!(number >= low && number <= high)) return std::nullopt;
  return number;
}

// line PORT echo on|off [DELAY_MS] [LOSS_DB]: the line's hybrid echo; the values not given keep
// what the line had.
std::optional<ShellError> Echo(sim::VirtualLine& line, const std::vector<Word>& words,
                               const std::string& prefix, std::ostream& out) {
  const std::size_t extra = words.size() - 3;
  sim::HybridEchoSettings settings = line.HybridEchoSetting();
  const std::string& mode = words[3].text;
  const auto delay = extra >= 2 ? Integer(words[4], 0, sim::kMaxEchoDelayMs)
                                : std::optional<std::int32_t>(settings.delayMs);
  const auto loss = extra >= 3 ? Number(words[5], 0, sim::kMaxEchoLossDb)
                               : std::optional<double>(settings.lossDb);
  if (words[3].quoted || (mode != "on" && mode != "off") || extra > 3 || !delay || !loss) {
    char usage[128];
    std::snprintf(usage, sizeof usage,
                  "usage: line PORT echo on|off [DELAY_MS] [LOSS_DB] (0 to %d ms, 0 to %.0f dB)",
                  sim::kMaxEchoDelayMs, sim::kMaxEchoLossDb);
    return Invalid(usage);
  }
  settings = {mode == "on", *delay, *loss};
  line.SetHybridEcho(settings);
  out << prefix << "echo " << mode << ' ' << settings.delayMs << " ms "
      << FormatValue(Variant(settings.lossDb)) << " dB\n";
  return std::nullopt;
}

std::optional<ShellError> Line(sim::CardSide& cardSide, int port, sim::VirtualLine& line,
                               const std::vector<Word>& words, const std::string& prefix,
                               std::ostream& out) {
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
  } else if (what == "press" && (extra == 1 || extra == 2)) {
    sim::Keying keying = sim::Keying::kDtmf;
    if (extra == 2) {
      const std::string& how = words[4].text;
      if (how == "--mf") {
        keying = sim::Keying::kMf;
      } else if (how == "--pulse") {
        keying = sim::Keying::kPulse;
      } else if (how != "--dtmf") {
        return Invalid("usage: line PORT press STRING [--dtmf|--mf|--pulse]");
      }
    }
    if (!line.Press(words[3].text, keying)) {
      return Invalid(keying == sim::Keying::kPulse
                         ? "not a digit string for pulse dialling (0-9): " + words[3].text
                         : "not a digit string (0-9, A-D, *, #): " + words[3].text);
    }
    out << prefix << "press " << QuoteText(words[3].text) << '\n';
  } else if (what == "event" && (extra == 1 || extra == 2)) {
    const auto code = Integer(words[3], 0, 0xFFFF);
    const auto data = extra == 2 ? Integer(words[4], -32768, 0xFFFF) : std::optional<int>(0);
    if (!code || !data) return Invalid("usage: line PORT event CODE [DATA] (16-bit words)");
    line.Event(static_cast<std::uint16_t>(*code), static_cast<std::uint16_t>(*data));
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(*code));
    out << prefix << "event " << hex << ' ' << *data << '\n';
  } else if (what == "send" && extra == 1) {
    if (auto refused = NotASoundFile(words[3].text)) return refused;
    const std::size_t before = line.SoundWaiting();
    std::string error;
    if (!line.SendWav(words[3].text, &error)) return ShellError{E_FAIL, error};
    out << prefix << "send " << QuoteText(words[3].text) << ' ' << line.SoundWaiting() - before
        << " samples\n";
  } else if (what == "echo" && extra >= 1) {
    return Echo(line, words, prefix, out);
  } else if (what == "capture" && extra == 1) {
    if (auto refused = NotASoundFile(words[3].text)) return refused;
    const std::size_t count = line.ReceivedCount();
    std::string error;
    if (!line.WriteReceivedWav(words[3].text, &error)) return ShellError{E_FAIL, error};
    out << prefix << "capture " << QuoteText(words[3].text) << ' ' << count << " samples\n";
  } else if (what == "hangup" && extra == 0) {
    if (!cardSide.Exchange().HangUpFarEnd(port)) {
      return ShellError{E_FAIL, "port " + std::to_string(port) + " is in no call with a far end"};
    }
    out << prefix << "hangup\n";
  } else if (what == "mode" && extra == 1 &&
             (words[3].text == "scripted" || words[3].text == "exchange")) {
    line.SetMode(words[3].text == "scripted" ? sim::LineMode::kScripted : sim::LineMode::kExchange);
    out << prefix << "mode " << words[3].text << '\n';
  } else {
    return Invalid(kLineUsage);
  }
  return std::nullopt;
}

std::optional<std::vector<std::int16_t>> Speech(const Word& file, ShellError& error) {
  if (auto refused = NotASoundFile(file.text)) {
    error = *refused;
    return std::nullopt;
  }
  std::string reason;
  auto samples = sim::ReadLineWav(file.text, &reason);
  if (!samples) error = ShellError{E_FAIL, reason};
  return samples;
}

std::optional<ShellError> Phone(sim::CardSide* cardSide, const std::vector<Word>& words,
                                std::ostream& out) {
  if (words.size() < 3) return Invalid(kPhoneUsage);
  const std::string& number = words[1].text;
  const std::string& what = words[2].text;
  const std::size_t extra = words.size() - 3;
  sim::PhoneBehaviour phone;
  std::string shown = what;
  if (what == "answer-after" && (extra == 1 || extra == 2)) {
    const auto rings = Integer(words[3], 1, 1000);
    if (!rings) return Invalid("usage: phone NUMBER answer-after N [FILE] (1 to 1000 rings)");
    phone.answerAfterRings = *rings;
    shown += " " + std::to_string(*rings);
    if (extra == 2) {
      ShellError error;
      auto speech = Speech(words[4], error);
      if (!speech) return error;
      phone.speech = std::move(*speech);
      phone.speechName = words[4].text;
      shown +=
          " " + QuoteText(words[4].text) + " " + std::to_string(phone.speech.size()) + " samples";
    }
  } else if (what == "speak" && extra == 1) {
    ShellError error;
    auto speech = Speech(words[3], error);
    if (!speech) return error;
    phone.speech = std::move(*speech);
    phone.speechName = words[3].text;
    phone.hangUpAfterSpeech = true;
    shown +=
        " " + QuoteText(words[3].text) + " " + std::to_string(phone.speech.size()) + " samples";
  } else if (what == "busy" && extra == 0) {
    phone.kind = sim::PhoneBehaviour::Kind::kBusy;
  } else if (what == "fax" && extra == 0) {
    phone.kind = sim::PhoneBehaviour::Kind::kFax;
  } else if (what == "silent" && extra == 0) {
    phone.kind = sim::PhoneBehaviour::Kind::kNeverAnswers;
  } else if (what == "remove" && extra == 0) {
  } else {
    return Invalid(kPhoneUsage);
  }
  if (cardSide == nullptr) return NoExchange();
  if (what == "remove") {
    if (!cardSide->Exchange().RemovePhone(number)) {
      return ShellError{E_FAIL, "no phone has the number " + number};
    }
  } else if (!cardSide->Exchange().SetPhone(number, std::move(phone))) {
    return Invalid("not a phone number (1 to 20 digits, not a port's 201-240): " + number);
  }
  out << "phone " << number << ' ' << shown << '\n';
  return std::nullopt;
}

std::optional<ShellError> Call(sim::CardSide* cardSide, const std::vector<Word>& words,
                               std::ostream& out) {
  if (words.size() < 2) return Invalid(kCallUsage);
  const auto port = Integer(words[1], 1, 0x7FFF);
  if (!port) return Invalid("not a port: " + words[1].text);
  sim::CallerId id;
  std::string from;
  sim::PhoneBehaviour caller;
  bool mf = false;
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& option = words[i].text;
    const bool hasValue = i + 1 < words.size();
    if (option == "--caller-id" && hasValue) {
      id.digits = words[++i].text;
    } else if (option == "--from" && hasValue) {
      from = words[++i].text;
    } else if (option == "--say" && hasValue) {
      ShellError error;
      auto speech = Speech(words[++i], error);
      if (!speech) return error;
      caller.speech = std::move(*speech);
    } else if (option == "--dtmf") {
      mf = false;
    } else if (option == "--mf") {
      mf = true;
    } else if (option == "--fax") {
      caller.kind = sim::PhoneBehaviour::Kind::kFax;
    } else {
      return Invalid(kCallUsage);
    }
  }
  if (!id.digits.empty()) {
    for (const char c : id.digits) {
      if (!DigitCode(c) || (mf && (c < '0' || c > '9'))) {
        return Invalid("not a caller identification (DTMF: 0-9, A-D, *, #; MF: 0-9): " + id.digits);
      }
    }
    id.format = mf ? sim::CallerId::Format::kMf : sim::CallerId::Format::kDtmf;
  }
  const std::string what = "port " + std::to_string(*port);
  if (cardSide == nullptr) return NoBoards(what);
  switch (cardSide->Exchange().CallPort(*port, id, from, caller)) {
    case sim::VirtualExchange::CallResult::kRinging:
      out << "call " << *port << " ringing\n";
      return std::nullopt;
    case sim::VirtualExchange::CallResult::kBusy: return ShellError{E_FAIL, what + " is busy"};
    case sim::VirtualExchange::CallResult::kScripted:
      return ShellError{E_FAIL, what + " is scripted (line " + std::to_string(*port) +
                                    " mode exchange puts it on the exchange)"};
    case sim::VirtualExchange::CallResult::kNoSuchPort: break;
  }
  return NoBoards(what);
}

std::optional<ShellError> Exchange(sim::CardSide* cardSide, const std::vector<Word>& words,
                                   std::ostream& out) {
  if (words.size() == 1) {
    if (cardSide == nullptr) return NoExchange();
    for (const std::string& line : cardSide->Exchange().Describe()) out << line << '\n';
    return std::nullopt;
  }
  const auto port = words.size() == 4 ? Integer(words[1], 1, 0x7FFF) : std::nullopt;
  if (!port || words[2].text != "caller-id") return Invalid(kExchangeUsage);
  const std::string& format = words[3].text;
  sim::CallerId::Format f = sim::CallerId::Format::kNone;
  if (format == "dtmf") {
    f = sim::CallerId::Format::kDtmf;
  } else if (format == "mf") {
    f = sim::CallerId::Format::kMf;
  } else if (format != "none") {
    return Invalid(kExchangeUsage);
  }
  if (cardSide == nullptr) return NoExchange();
  if (!cardSide->Exchange().SetCallerIdDelivery(*port, f)) {
    return NoBoards("port " + std::to_string(*port));
  }
  out << "exchange " << *port << " caller-id " << format << '\n';
  return std::nullopt;
}

}  // namespace

bool IsWorldCommand(const std::string& first) {
  return first == "line" || first == "card" || first == "phone" || first == "call" ||
         first == "exchange";
}

std::optional<ShellError> RunWorldCommand(sim::CardSide* cardSide, const std::vector<Word>& words,
                                          std::ostream& out) {
  const std::string& first = words[0].text;
  if (first == "phone") return Phone(cardSide, words, out);
  if (first == "call") return Call(cardSide, words, out);
  if (first == "exchange") return Exchange(cardSide, words, out);
  const bool card = first == "card";
  if (card ? words.size() != 2 : words.size() < 3) {
    return Invalid(card ? "usage: card PORT" : kLineUsage);
  }
  const auto port = Integer(words[1], 1, 0x7FFF);
  if (!port) return Invalid("not a port: " + words[1].text);
  const auto place = cardSide ? cardSide->Port(*port) : std::nullopt;
  if (!place) return NoBoards("port " + std::to_string(*port));
  if (card) {
    out << sim::CardReport(place->engine->Channel(place->channel), place->engine->Settings());
    return std::nullopt;
  }
  return Line(*cardSide, *port, *place->line, words, "line " + std::to_string(*port) + ' ', out);
}

}  // namespace tellan::ctl
