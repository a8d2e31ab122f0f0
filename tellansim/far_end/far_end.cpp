/*
 * Lets a program act as the outside party of the simulated lines by passing its requests to the
 * virtual exchange or to a port's line. The factory from KitFactory builds a kit and leaves a weak
 * pointer to the kit's world in a slot shared with this object. Each later request locks that
 * pointer, takes the card side from the world and translates the outcome into a FarEndResult. The
 * kit must therefore have been made first; until then, and once the world is gone, requests answer
 * kNotRunning and Describe returns no lines.
 */
#include "tellansim/far_end/far_end.h"

#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "tellansim/exchange/virtual_exchange.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/installation.h"
#include "tellansim/kit/sim_world.h"

namespace tellan::sim {

// The world of the kit the control's latest start made; it goes when the library stops.
struct FarEndWorld {
  // Guards only the pointer below, which a factory may replace while another thread reads it. Work
  // on the world itself runs outside this lock.
  mutable std::mutex mutex;
  std::weak_ptr<SimWorld> world;

  // Returns an owning pointer, or null once the world is gone. Callers keep it in a local for the
  // whole request, because the raw CardSide pointer they use lives only as long as the world.
  std::shared_ptr<SimWorld> Get() const {
    std::lock_guard lock(mutex);
    return world.lock();
  }
};

namespace {

// The card side of a running world, or null.
CardSide* CardSideOf(const std::shared_ptr<SimWorld>& world) {
  return world ? world->cardSide() : nullptr;
}

PhoneBehaviour Behaviour(const FarEndPhone& phone) {
  PhoneBehaviour b;
  switch (phone.kind) {
    case FarEndPhone::Kind::kAnswers: b.kind = PhoneBehaviour::Kind::kAnswers; break;
    case FarEndPhone::Kind::kBusy: b.kind = PhoneBehaviour::Kind::kBusy; break;
    case FarEndPhone::Kind::kNeverAnswers: b.kind = PhoneBehaviour::Kind::kNeverAnswers; break;
    case FarEndPhone::Kind::kFax: b.kind = PhoneBehaviour::Kind::kFax; break;
  }
  b.answerAfterRings = phone.answerAfterRings;
  b.speech = phone.speech;
  b.hangUpAfterSpeech = phone.hangUpAfterSpeech;
  return b;
}

}  // namespace

// The texts are literals, so the pointer stays valid and needs no freeing. A value outside the
// enumeration gives "?".
const char* FarEndResultText(FarEndResult result) {
  switch (result) {
    case FarEndResult::kDone: return "done";
    case FarEndResult::kNotRunning: return "the simulated boards are not running";
    case FarEndResult::kNoSuchPort: return "no running board serves the port";
    case FarEndResult::kBusy: return "the port's line is in use";
    case FarEndResult::kBadArgument: return "not a digit string or phone number";
    case FarEndResult::kNotInCall: return "the port is in no call with a far end";
  }
  return "?";
}

FarEnd::FarEnd() : world_(std::make_shared<FarEndWorld>()) {}

// Keeps the list as plain text; it is parsed in KitFactory, so a bad list throws there and not
// here.
FarEnd::FarEnd(std::string_view boards)
    : boards_(boards), fromEnvironment_(false), world_(std::make_shared<FarEndWorld>()) {}

FarEnd::~FarEnd() = default;

std::function<std::unique_ptr<DriverKit>()> FarEnd::KitFactory(std::shared_ptr<Runtime> runtime) {
  Installation installation;
  if (fromEnvironment_) {
    installation = InstallationFromEnvironment();
  } else if (auto parsed = ParseBoardList(boards_)) {
    installation = std::move(*parsed);
  } else {
    throw std::invalid_argument("not a list of simulated boards: " + boards_);
  }
  // The lambda shares ownership of the slot and holds its own installation, so it does not depend
  // on this FarEnd still existing. It can run more than once; each run points the slot at the
  // newest world.
  return [runtime = std::move(runtime), installation = std::move(installation),
          slot = world_]() -> std::unique_ptr<DriverKit> {
    auto kit = MakeSimulatedDriverKit(runtime, installation);
    std::lock_guard lock(slot->mutex);
    slot->world = kit->world();
    return kit;
  };
}

FarEndResult FarEnd::Call(int port, const OutsideCaller& caller) {
  const auto world = world_->Get();
  CardSide* cardSide = CardSideOf(world);
  if (cardSide == nullptr) return FarEndResult::kNotRunning;
  CallerId id;
  if (!caller.number.empty()) {
    id.format = caller.mf ? CallerId::Format::kMf : CallerId::Format::kDtmf;
    // The category goes in front only for DTMF: category '1' and number "1234" give "11234", while
    // MF sends "1234".
    id.digits = caller.mf ? caller.number : caller.category + caller.number;
  }
  PhoneBehaviour behaviour;
  behaviour.speech = caller.speech;
  if (caller.fax) behaviour.kind = PhoneBehaviour::Kind::kFax;
  for (const char c : id.digits) {
    const bool digit = c >= '0' && c <= '9';
    const bool dtmfOnly = (c >= 'A' && c <= 'D') || c == '*' || c == '#';
    // MF takes decimal digits only; DTMF also takes A to D, * and #. The check covers the category
    // too and comes before the port is looked at, so bad digits on an unknown port answer
    // kBadArgument.
    if (!digit && (caller.mf || !dtmfOnly)) return FarEndResult::kBadArgument;
  }
  switch (cardSide->Exchange().CallPort(port, id, caller.number, behaviour)) {
    case VirtualExchange::CallResult::kRinging: return FarEndResult::kDone;
    case VirtualExchange::CallResult::kBusy: return FarEndResult::kBusy;
    case VirtualExchange::CallResult::kScripted:  // a line taken out of the exchange's hands
      return FarEndResult::kBusy;
    case VirtualExchange::CallResult::kNoSuchPort: break;
  }
  return FarEndResult::kNoSuchPort;
}

FarEndResult FarEnd::HangUp(int port) {
  const auto world = world_->Get();
  CardSide* cardSide = CardSideOf(world);
  if (cardSide == nullptr) return FarEndResult::kNotRunning;
  // HangUpFarEnd answers only yes or no, so the port is looked up first to tell an unknown port
  // from one without a call.
  if (!cardSide->Port(port)) return FarEndResult::kNoSuchPort;
  return cardSide->Exchange().HangUpFarEnd(port) ? FarEndResult::kDone : FarEndResult::kNotInCall;
}

FarEndResult FarEnd::Press(int port, std::string_view digits, Keys keys) {
  const auto world = world_->Get();
  CardSide* cardSide = CardSideOf(world);
  if (cardSide == nullptr) return FarEndResult::kNotRunning;
  const auto place = cardSide->Port(port);
  if (!place) return FarEndResult::kNoSuchPort;
  const Keying keying = keys == Keys::kMf      ? Keying::kMf
                        : keys == Keys::kPulse ? Keying::kPulse
                                               : Keying::kDtmf;
  return place->line->Press(digits, keying) ? FarEndResult::kDone : FarEndResult::kBadArgument;
}

FarEndResult FarEnd::Send(int port, std::span<const std::int16_t> samples) {
  const auto world = world_->Get();
  CardSide* cardSide = CardSideOf(world);
  if (cardSide == nullptr) return FarEndResult::kNotRunning;
  const auto place = cardSide->Port(port);
  if (!place) return FarEndResult::kNoSuchPort;
  // The samples join the line directly, without passing through the exchange, and an empty span
  // still answers kDone.
  place->line->Send(samples);
  return FarEndResult::kDone;
}

FarEndResult FarEnd::SetPhone(const std::string& number, const FarEndPhone& phone) {
  const auto world = world_->Get();
  CardSide* cardSide = CardSideOf(world);
  if (cardSide == nullptr) return FarEndResult::kNotRunning;
  return cardSide->Exchange().SetPhone(number, Behaviour(phone)) ? FarEndResult::kDone
                                                                 : FarEndResult::kBadArgument;
}

FarEndResult FarEnd::RemovePhone(const std::string& number) {
  const auto world = world_->Get();
  CardSide* cardSide = CardSideOf(world);
  if (cardSide == nullptr) return FarEndResult::kNotRunning;
  return cardSide->Exchange().RemovePhone(number) ? FarEndResult::kDone
                                                  : FarEndResult::kBadArgument;
}

std::vector<std::string> FarEnd::Describe() const {
  const auto world = world_->Get();
  CardSide* cardSide = CardSideOf(world);
  if (cardSide == nullptr) return {};
  return cardSide->Exchange().Describe();
}

}  // namespace tellan::sim
