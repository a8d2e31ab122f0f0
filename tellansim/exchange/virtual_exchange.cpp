#include "tellansim/exchange/virtual_exchange.h"

#include <algorithm>
#include <sstream>

#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/digit_codes.h"

namespace tellan::sim {

namespace {

constexpr std::size_t kMostPhoneDigits = 20;
constexpr int kMostPorts = 40;

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A stable seed from a phone's number (FNV-1a), so each phone greets in its own voice.
std::uint64_t SeedOf(const std::string& number) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : number) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// The port a number of the plan names, or 0.
int PortOfNumber(const std::string& number) {
  if (number.size() != 3 || !AllDigits(number)) return 0;
  const int port = std::stoi(number) - kPortNumberBase;
  return port >= 1 && port <= kMostPorts ? port : 0;
}

}  // namespace

struct VirtualExchange::LineState {
  LoopWatcher loop;
  std::vector<LoopWatcher::Event> loopEvents;
  Phase phase = Phase::kIdle;
  std::string digits;
  std::int64_t lastDigitAt = 0;
  std::unique_ptr<DigitReceiver> receiver;  // only while dialling
  std::vector<std::uint16_t> codes;
  ToneSource tone;
  int call = 0;
  bool scripted = true;
  StepBlock sent{};
  DigitKeyer callerId;  // identification on its way to this line
};

VirtualExchange::VirtualExchange(std::vector<VirtualLine*> lines, PortOfLine portOfLine,
                                 ExchangeTiming timing)
    : lines_(std::move(lines)), portOfLine_(std::move(portOfLine)), timing_(timing) {
  for (std::size_t i = 0; i < lines_.size(); ++i) state_.push_back(std::make_unique<LineState>());
}

VirtualExchange::~VirtualExchange() = default;

std::string VirtualExchange::NumberOfPort(int port) {
  return std::to_string(kPortNumberBase + port);
}

// ---- Phones and outside calls ----------------------------------------------------------------

bool VirtualExchange::SetPhone(const std::string& number, PhoneBehaviour behaviour) {
  if (!AllDigits(number) || number.size() > kMostPhoneDigits || PortOfNumber(number) != 0)
    return false;
  behaviour.answerAfterRings = std::max(1, behaviour.answerAfterRings);
  std::lock_guard lock(mutex_);
  phones_[number] = std::move(behaviour);
  return true;
}

bool VirtualExchange::RemovePhone(const std::string& number) {
  std::lock_guard lock(mutex_);
  return phones_.erase(number) > 0;
}

bool VirtualExchange::SetCallerIdDelivery(int port, CallerId::Format format) {
  std::lock_guard lock(mutex_);
  if (!LineOfPort(port)) return false;
  callerIdByPort_[port] = format;
  return true;
}

VirtualExchange::CallResult VirtualExchange::CallPort(int port, const CallerId& callerId,
                                                      const std::string& from,
                                                      const PhoneBehaviour& caller) {
  return CallPortFrom(port, callerId, from, caller, nullptr);
}

VirtualExchange::CallResult VirtualExchange::CallPort(int port, const CallerId& callerId,
                                                      const std::string& from,
                                                      std::shared_ptr<OutsideLine> outside) {
  return CallPortFrom(port, callerId, from, {}, std::move(outside));
}

VirtualExchange::CallResult VirtualExchange::CallPortFrom(int port, const CallerId& callerId,
                                                          const std::string& from,
                                                          const PhoneBehaviour& caller,
                                                          std::shared_ptr<OutsideLine> outside) {
  std::lock_guard lock(mutex_);
  const auto line = LineOfPort(port);
  if (!line) return CallResult::kNoSuchPort;
  if (lines_[*line]->Mode() == LineMode::kScripted) return CallResult::kScripted;
  LineState& s = *state_[*line];
  if (s.phase != Phase::kIdle || s.loop.OffHook()) return CallResult::kBusy;
  Call call;
  call.id = nextCall_++;
  call.caller.number = from;
  call.caller.phone = caller;
  call.caller.outside = std::move(outside);
  call.callee.isLine = true;
  call.callee.line = *line;
  call.callee.number = NumberOfPort(port);
  call.callerId = callerId;
  call.since = now_;
  const int id = call.id;
  s.phase = Phase::kCall;
  s.call = id;
  Call& placed = calls_.emplace(id, std::move(call)).first->second;
  if (placed.callerId.format != CallerId::Format::kNone) {
    SendCallerId(placed);
  } else {
    StartRinging(placed);
  }
  return CallResult::kRinging;
}

bool VirtualExchange::HangUpFarEnd(int port) {
  std::lock_guard lock(mutex_);
  const auto line = LineOfPort(port);
  if (!line) return false;
  Call* call = CallOf(*line);
  if (call == nullptr) return false;
  const bool portCalled = PartyIsLine(call->callee, *line);
  const Party& other = portCalled ? call->caller : call->callee;
  if (other.isLine) return false;
  EndCall(call->id, portCalled);
  return true;
}

bool VirtualExchange::HangUpOutside(const OutsideLine* outside) {
  std::lock_guard lock(mutex_);
  Call* call = CallOfOutside(outside);
  if (call == nullptr) return false;
  // It leaves quietly: it knows it has gone.
  const bool callerLeft = call->caller.outside.get() == outside;
  (callerLeft ? call->caller : call->callee).outside.reset();
  EndCall(call->id, callerLeft);
  return true;
}

void VirtualExchange::SetOutsideRoute(OutsideRoute route) {
  std::lock_guard lock(mutex_);
  outsideRoute_ = std::move(route);
}

bool VirtualExchange::OutsideRinging(const OutsideLine* outside) {
  std::lock_guard lock(mutex_);
  Call* call = CallOfOutside(outside);
  if (call == nullptr || call->callee.outside.get() != outside) return false;
  if (call->state == CallState::kSettingUp) StartRinging(*call);
  return true;
}

bool VirtualExchange::OutsideAnswered(const OutsideLine* outside) {
  std::lock_guard lock(mutex_);
  Call* call = CallOfOutside(outside);
  if (call == nullptr || call->callee.outside.get() != outside) return false;
  if (call->state != CallState::kConnected) Connect(*call);
  return true;
}

bool VirtualExchange::OutsideFailed(const OutsideLine* outside) {
  std::lock_guard lock(mutex_);
  Call* call = CallOfOutside(outside);
  if (call == nullptr || call->callee.outside.get() != outside) return false;
  const int id = call->id;
  const std::size_t line = call->caller.line;
  call->callee.outside.reset();
  calls_.erase(id);
  ToBusyTone(line);  // what a number nobody has gets
  return true;
}

// ---- The step ------------------------------------------------------------------------------

void VirtualExchange::Step() {
  std::lock_guard lock(mutex_);
  // What every line did in the card's step.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    LineState& s = *state_[i];
    if (lines_[i]->Mode() == LineMode::kScripted) {
      if (!s.scripted) {
        // Taken out of the exchange: its call ends as if it had hung up.
        if (s.call != 0) {
          const Call* call = CallOf(i);
          EndCall(s.call, call != nullptr && PartyIsLine(call->caller, i));
        }
        *state_[i] = LineState{};
      }
      continue;
    }
    s.scripted = false;
    bool loopClosed = false;
    lines_[i]->TakeTransmit(loopClosed, s.sent);
    s.loopEvents.clear();
    s.loop.Step(loopClosed, kStepSamples, s.loopEvents);
    for (const LoopWatcher::Event& event : s.loopEvents) OnLoopEvent(i, event);
    if (s.phase == Phase::kDialling && s.receiver) {
      s.codes.clear();
      s.receiver->Hear(s.sent, s.codes);
      for (const std::uint16_t code : s.codes) AddDigit(i, code);
    }
    if (s.phase == Phase::kDialling && !s.digits.empty() &&
        now_ - s.lastDigitAt >= Samples(timing_.interDigit)) {
      RouteIfComplete(i, true);
    }
  }

  // The calls.
  std::vector<int> ended;
  for (auto& [id, call] : calls_) {
    if (!AdvanceCall(call)) ended.push_back(id);
  }
  for (const int id : ended) {
    const auto it = calls_.find(id);
    // A phone hung up: it is the side that left.
    if (it != calls_.end()) EndCall(id, !it->second.caller.isLine);
  }

  // What every line hears from the exchange.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    LineState& s = *state_[i];
    if (s.scripted) continue;
    StepBlock out{};
    bool any = false;
    switch (s.phase) {
      case Phase::kIdle: break;
      case Phase::kDialling:
      case Phase::kBusyTone:
        any = s.tone.Tone() != ExchangeTone::kNone;
        s.tone.AddTo(out);
        break;
      case Phase::kCall: {
        Call* call = CallOf(i);
        if (call == nullptr) break;
        const bool caller = PartyIsLine(call->caller, i);
        if (call->state == CallState::kConnected) {
          out = caller ? call->calleeSound : call->callerSound;
          any = true;
        } else if (caller && call->callee.outside && call->callee.outside->EarlyMedia(out)) {
          any = true;
        } else if (caller && call->state == CallState::kRinging) {
          s.tone.AddTo(out);
          any = true;
        } else if (!caller && !s.callerId.Idle()) {
          s.callerId.AddTo(out);
          any = true;
        }
        break;
      }
    }
    if (any) lines_[i]->Feed(out);
  }
  now_ += kStepSamples;
}

bool VirtualExchange::AdvanceCall(Call& call) {
  switch (call.state) {
    case CallState::kSettingUp:
      if (call.callee.outside) return true;  // until it reports ringing or an answer
      if (now_ - call.since < Samples(timing_.postDial)) return true;
      if (call.callerId.format != CallerId::Format::kNone) {
        SendCallerId(call);
        return true;
      }
      StartRinging(call);
      return AdvanceCall(call);  // the first ring comes in this very step
    case CallState::kCallerId:
      if (now_ < call.callerIdEnds + Samples(timing_.callerIdToRing)) return true;
      StartRinging(call);
      return AdvanceCall(call);
    case CallState::kRinging: {
      const std::int64_t period = Samples(std::chrono::milliseconds(kRingOnMs + kRingOffMs));
      const std::int64_t on = Samples(std::chrono::milliseconds(kRingOnMs));
      const std::int64_t elapsed = now_ - call.since;
      const std::int64_t offset = elapsed % period;
      if (call.callee.isLine) {
        const std::int64_t every =
            std::max<std::int64_t>(kStepSamples, Samples(timing_.ringEventEvery));
        if (offset < on && offset % every < kStepSamples) {
          lines_[call.callee.line]->Event(CodeWord(CardEventCode::kRing));
        }
      } else if (call.callee.outside) {
        // It answers when it says so.
      } else if (call.callee.phone.kind == PhoneBehaviour::Kind::kAnswers ||
                 call.callee.phone.kind == PhoneBehaviour::Kind::kFax) {
        const std::int64_t answerAt =
            (call.callee.phone.answerAfterRings - 1) * period + on + Samples(timing_.phoneAnswers);
        if (elapsed >= answerAt) Connect(call);
      }
      return true;
    }
    case CallState::kConnected: {
      const bool on = SoundOf(call.caller, false, call.callerSound) &&
                      SoundOf(call.callee, true, call.calleeSound);
      if (call.caller.outside) call.caller.outside->Hear(call.calleeSound);
      if (call.callee.outside) call.callee.outside->Hear(call.callerSound);
      return on;
    }
  }
  return true;
}

bool VirtualExchange::SoundOf(Party& party, bool called, StepBlock& out) {
  if (party.isLine) {
    out = state_[party.line]->sent;
    return true;
  }
  out.fill(0);
  if (party.outside) {
    party.outside->Speak(out);
    return true;
  }
  if (!party.voice)
    party.voice = std::make_unique<PhoneVoice>(party.phone, called, SeedOf(party.number));
  return party.voice->Step(out);
}

void VirtualExchange::StartRinging(Call& call) {
  call.state = CallState::kRinging;
  call.since = now_;
  if (call.caller.isLine) state_[call.caller.line]->tone.Start(ExchangeTone::kRingBack);
}

void VirtualExchange::SendCallerId(Call& call) {
  call.state = CallState::kCallerId;
  call.since = now_;
  std::string sent = call.callerId.digits;
  DigitSignalling signalling = DigitSignalling::kDtmf;
  if (call.callerId.format == CallerId::Format::kDtmf) {
    sent = "A" + sent + "C";
  } else {
    sent += "#";
    signalling = DigitSignalling::kMf;
  }
  const int on = static_cast<int>(Samples(timing_.callerIdDigitOn));
  const int off = static_cast<int>(Samples(timing_.callerIdDigitOff));
  DigitKeyer& keyer = state_[call.callee.line]->callerId;
  std::int64_t length = 0;
  for (const char c : sent) {
    const auto code = DigitCode(c);
    if (!code) continue;
    keyer.Key({signalling, *code, on, off});
    length += on + off;
  }
  call.callerIdEnds = now_ + length;
}

void VirtualExchange::Connect(Call& call) {
  call.state = CallState::kConnected;
  call.since = now_;
  if (call.caller.outside) call.caller.outside->Answered();
  if (call.caller.isLine) state_[call.caller.line]->tone.Start(ExchangeTone::kNone);
  if (call.callee.isLine) state_[call.callee.line]->callerId.Clear();
}

void VirtualExchange::EndCall(int id, bool callerLeft) {
  const auto it = calls_.find(id);
  if (it == calls_.end()) return;
  Call call = std::move(it->second);
  calls_.erase(it);
  const Party& left = callerLeft ? call.caller : call.callee;
  const Party& stays = callerLeft ? call.callee : call.caller;
  // An outside line still in the call hears that it is over (one that hung up has left it).
  for (const Party* party : {&call.caller, &call.callee}) {
    if (party->outside) party->outside->Ended();
  }
  if (left.isLine) {
    LineState& s = *state_[left.line];
    s.call = 0;
    if (s.loop.OffHook()) {
      ToBusyTone(left.line);
    } else {
      ToIdle(left.line);
    }
  }
  if (!stays.isLine) return;
  LineState& s = *state_[stays.line];
  s.call = 0;
  if (!s.loop.OffHook()) {
    ToIdle(stays.line);  // a ringing port stops ringing
    return;
  }
  if (call.state == CallState::kConnected) {
    lines_[stays.line]->Event(CodeWord(CardEventCode::kLineOff));
  }
  ToBusyTone(stays.line);
}

// ---- Lines ---------------------------------------------------------------------------------

void VirtualExchange::OnLoopEvent(std::size_t line, const LoopWatcher::Event& event) {
  LineState& s = *state_[line];
  switch (event.kind) {
    case LoopWatcher::Kind::kSeized:
      if (Call* call = CallOf(line)) {
        if (PartyIsLine(call->callee, line) && call->state != CallState::kConnected) Connect(*call);
        return;
      }
      s.phase = Phase::kDialling;
      s.digits.clear();
      s.receiver = std::make_unique<DigitReceiver>(DigitSignalling::kDtmf);
      s.tone.Start(ExchangeTone::kDial);
      return;
    case LoopWatcher::Kind::kHungUp:
      if (s.call != 0) {
        const Call* call = CallOf(line);
        EndCall(s.call, call != nullptr && PartyIsLine(call->caller, line));
      }
      ToIdle(line);
      return;
    case LoopWatcher::Kind::kFlash:
      if (s.phase == Phase::kDialling || s.phase == Phase::kBusyTone) {
        s.phase = Phase::kDialling;
        s.digits.clear();
        s.receiver = std::make_unique<DigitReceiver>(DigitSignalling::kDtmf);
        s.tone.Start(ExchangeTone::kDial);
      }
      return;
    case LoopWatcher::Kind::kDigit:
      if (s.phase == Phase::kDialling) AddDigit(line, event.code);
      return;
  }
}

void VirtualExchange::AddDigit(std::size_t line, std::uint16_t code) {
  LineState& s = *state_[line];
  const auto c = DigitCharacter(code);
  if (!c) return;
  s.digits += *c;
  s.lastDigitAt = now_;
  s.tone.Start(ExchangeTone::kNone);  // dial tone stops at the first digit
  RouteIfComplete(line, false);
}

void VirtualExchange::RouteIfComplete(std::size_t line, bool timedOut) {
  std::string digits = state_[line]->digits;
  // With a way out, '#' ends a number as the inter-digit pause does.
  if (outsideRoute_ && digits.size() > 1 && digits.back() == '#') {
    digits.pop_back();
    timedOut = true;
  }
  const auto known = [this](const std::string& number) {
    return PortOfNumber(number) != 0 || phones_.count(number) != 0;
  };
  bool longer = false;
  for (int port = 1; port <= kMostPorts && !longer; ++port) {
    const std::string n = NumberOfPort(port);
    longer = n.size() > digits.size() && n.starts_with(digits);
  }
  for (const auto& [number, phone] : phones_) {
    longer = longer || (number.size() > digits.size() && number.starts_with(digits));
  }
  // A number the exchange does not know may go on for as long as the outside's numbers do.
  if ((longer || (outsideRoute_ && !known(digits))) && !timedOut) return;
  if (known(digits)) {
    Route(line, digits);
  } else if (!RouteOutside(line, digits)) {
    ToBusyTone(line);
  }
}

void VirtualExchange::Route(std::size_t line, const std::string& number) {
  LineState& s = *state_[line];
  s.digits.clear();
  s.receiver.reset();
  Call call;
  call.id = nextCall_++;
  call.caller.isLine = true;
  call.caller.line = line;
  call.caller.number = NumberOfPort(portOfLine_(line));
  call.since = now_;
  if (const int port = PortOfNumber(number)) {
    const auto target = LineOfPort(port);
    if (!target || *target == line || lines_[*target]->Mode() == LineMode::kScripted ||
        state_[*target]->phase != Phase::kIdle || state_[*target]->loop.OffHook()) {
      ToBusyTone(line);
      return;
    }
    call.callee.isLine = true;
    call.callee.line = *target;
    call.callee.number = number;
    const auto format = callerIdByPort_.find(port);
    if (format != callerIdByPort_.end() && format->second != CallerId::Format::kNone) {
      call.callerId.format = format->second;
      call.callerId.digits =
          format->second == CallerId::Format::kDtmf ? "1" + call.caller.number : call.caller.number;
    }
    state_[*target]->phase = Phase::kCall;
    state_[*target]->call = call.id;
  } else {
    const auto phone = phones_.find(number);
    if (phone == phones_.end() || phone->second.kind == PhoneBehaviour::Kind::kBusy) {
      ToBusyTone(line);
      return;
    }
    call.callee.number = number;
    call.callee.phone = phone->second;
  }
  const int id = call.id;
  s.phase = Phase::kCall;
  s.call = id;
  calls_.emplace(id, std::move(call));
}

bool VirtualExchange::RouteOutside(std::size_t line, const std::string& number) {
  if (!outsideRoute_) return false;
  const std::string from = NumberOfPort(portOfLine_(line));
  std::shared_ptr<OutsideLine> outside = outsideRoute_(number, from);
  if (!outside) return false;
  LineState& s = *state_[line];
  s.digits.clear();
  s.receiver.reset();
  Call call;
  call.id = nextCall_++;
  call.caller.isLine = true;
  call.caller.line = line;
  call.caller.number = from;
  call.callee.number = number;
  call.callee.outside = std::move(outside);
  call.since = now_;
  s.phase = Phase::kCall;
  s.call = call.id;
  calls_.emplace(call.id, std::move(call));
  return true;
}

void VirtualExchange::ToBusyTone(std::size_t line) {
  LineState& s = *state_[line];
  s.phase = Phase::kBusyTone;
  s.call = 0;
  s.digits.clear();
  s.receiver.reset();
  s.tone.Start(ExchangeTone::kBusy);
}

void VirtualExchange::ToIdle(std::size_t line) {
  LineState& s = *state_[line];
  s.phase = Phase::kIdle;
  s.call = 0;
  s.digits.clear();
  s.receiver.reset();
  s.tone.Start(ExchangeTone::kNone);
  s.callerId.Clear();
}

VirtualExchange::Call* VirtualExchange::CallOf(std::size_t line) {
  const int id = state_[line]->call;
  const auto it = calls_.find(id);
  return it == calls_.end() ? nullptr : &it->second;
}

bool VirtualExchange::PartyIsLine(const Party& party, std::size_t line) const {
  return party.isLine && party.line == line;
}

VirtualExchange::Call* VirtualExchange::CallOfOutside(const OutsideLine* outside) {
  if (outside == nullptr) return nullptr;
  for (auto& [id, call] : calls_) {
    if (call.caller.outside.get() == outside || call.callee.outside.get() == outside) return &call;
  }
  return nullptr;
}

std::optional<std::size_t> VirtualExchange::LineOfPort(int port) const {
  if (port < 1) return std::nullopt;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (portOfLine_(i) == port) return i;
  }
  return std::nullopt;
}

// ---- What it knows -------------------------------------------------------------------------

std::string VirtualExchange::LineStateWord(std::size_t line) const {
  const LineState& s = *state_[line];
  if (lines_[line]->Mode() == LineMode::kScripted) return "scripted";
  switch (s.phase) {
    case Phase::kIdle: return "idle";
    case Phase::kDialling: return s.digits.empty() ? "dial-tone" : "dialling " + s.digits;
    case Phase::kBusyTone: return "busy-tone";
    case Phase::kCall: return "in-call";
  }
  return "idle";
}

std::string VirtualExchange::PortState(int port) const {
  std::lock_guard lock(mutex_);
  const auto line = LineOfPort(port);
  return line ? LineStateWord(*line) : "";
}

bool VirtualExchange::Connected(int portA, int portB) const {
  std::lock_guard lock(mutex_);
  const auto a = LineOfPort(portA);
  const auto b = LineOfPort(portB);
  if (!a || !b) return false;
  for (const auto& [id, call] : calls_) {
    if (call.state != CallState::kConnected) continue;
    if ((PartyIsLine(call.caller, *a) && PartyIsLine(call.callee, *b)) ||
        (PartyIsLine(call.caller, *b) && PartyIsLine(call.callee, *a))) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> VirtualExchange::Describe() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  std::vector<std::pair<int, std::size_t>> ports;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (const int port = portOfLine_(i); port > 0) ports.emplace_back(port, i);
  }
  std::sort(ports.begin(), ports.end());
  for (const auto& [port, line] : ports) {
    out.push_back("port " + std::to_string(port) + " " + NumberOfPort(port) + " " +
                  LineStateWord(line));
  }
  for (const auto& [number, phone] : phones_) {
    std::ostringstream text;
    text << "phone " << number << ' ';
    switch (phone.kind) {
      case PhoneBehaviour::Kind::kAnswers:
        text << "answers after " << phone.answerAfterRings
             << (phone.answerAfterRings == 1 ? " ring" : " rings");
        if (!phone.speechName.empty()) text << " \"" << phone.speechName << '"';
        if (phone.hangUpAfterSpeech) text << " then hangs up";
        break;
      case PhoneBehaviour::Kind::kBusy: text << "busy"; break;
      case PhoneBehaviour::Kind::kNeverAnswers: text << "never answers"; break;
      case PhoneBehaviour::Kind::kFax:
        text << "fax after " << phone.answerAfterRings
             << (phone.answerAfterRings == 1 ? " ring" : " rings");
        break;
    }
    out.push_back(text.str());
  }
  for (const auto& [id, call] : calls_) {
    const char* state = "setting-up";
    switch (call.state) {
      case CallState::kSettingUp: state = "setting-up"; break;
      case CallState::kCallerId: state = "caller-id"; break;
      case CallState::kRinging: state = "ringing"; break;
      case CallState::kConnected: state = "connected"; break;
    }
    const std::string from = call.caller.number.empty() ? "outside" : call.caller.number;
    out.push_back("call " + from + " -> " + call.callee.number + " " + state);
  }
  return out;
}

}  // namespace tellan::sim
