#include "tellanlib200/calls/menu.h"

#include "tellanlib200/calls/dialogue_results.h"
#include "tellanlib200/line/digit_collection.h"

namespace tellan::calls {

using Kind = MenuMessage::Kind;

DialogueContext Menus::Dialogue(const PortContext& c, DispatcherHost& host, ControlEvents* events) {
  return {c, host, events, nullptr, lists_};
}

Menus::Applied Menus::Apply(const DialogueContext& d, MenuMessage message) {
  MenuRecord& r = Record(d.port.port);
  const MenuStep step = MenuTransition(r, message);
  r.state.Set(step.next);
  r.attempt = step.attempt;
  return {step.refusal, Carry(d, step.actions)};
}

int16_t Menus::ErrorSettings(int port, const std::string& invalidDigitPhrase, int16_t retries,
                             const std::string& timeOutPhrase) {
  if (retries < 1) return kMenuRetriesBelowOne;
  MenuRecord& r = Record(port);
  r.invalidDigitPhrase = invalidDigitPhrase;
  r.invalidDigitRetries = retries;
  r.timeOutPhrase = timeOutPhrase;
  return kMenuSettingsStored;
}

int16_t Menus::Start(const PortContext& c, DispatcherHost& host, const std::string& message,
                     const std::string& validDigits, int16_t timeOut) {
  if (validDigits.empty()) return kMenuNoValidDigit;
  if (timeOut < 0) return kMenuNegativeTimeOut;
  MenuRecord& r = Record(c.port);
  const bool replacing = !r.state.Is(MenuState::kNone);
  r.message = message;
  r.validDigits = validDigits;
  r.timeOut = timeOut;
  const DialogueContext d = Dialogue(c, host, nullptr);
  const Applied started =
      Apply(d, {.kind = Kind::kStart, .listEmpty = PlayListEmpty(lists_, c.port)});
  int16_t refusal = started.refusal;
  if (refusal == 0 && started.failure) {
    Apply(d, {.kind = Kind::kStartFailed});
    refusal = kMenuMessageFailed;
  }
  // The menu the refused start has ended reports its end as MenuAbort would: the application
  // waiting for its OnMenu hears of it.
  if (refusal != 0 && replacing) Apply(d, {.kind = Kind::kAbort});
  return refusal;
}

void Menus::Abort(const PortContext& c, DispatcherHost& host) {
  Apply(Dialogue(c, host, nullptr), {.kind = Kind::kAbort});
}

void Menus::Reset(int port) {
  MenuRecord& r = Record(port);
  r.state.Set(MenuState::kNone);
  r.attempt = 0;
}

void Menus::ItemTimerRanOut(const PortContext& c) {
  // Only the state moves: the transition gives no action here.
  MenuRecord& r = Record(c.port);
  r.state.Set(MenuTransition(r, {.kind = Kind::kListItemStarting}).next);
}

void Menus::Digits(const StepContext& c, int16_t status) {
  Apply(Dialogue(c, c.host, &c.events),
        {.kind = Kind::kDigits, .value = status, .digits = line::ReadDigits(c.library, c.port)});
}

void Menus::AfterPlay(const StepContext& c, int16_t status) {
  if (PlayRuns(c)) return;
  Apply(Dialogue(c, c.host, &c.events), {.kind = Kind::kPlayEnded, .value = status});
}

void Menus::Done(const StepContext& c, int16_t status) {
  Apply(Dialogue(c, c.host, &c.events),
        {.kind = Kind::kDone, .value = status, .digits = line::ReadDigits(c.library, c.port)});
}

}  // namespace tellan::calls
