/*
 * Keeps each port's menu settings and start arguments, and refuses bad ones before anything is
 * stored. A valid start goes on to Begin, inherited from DialogueOwner, and the transitions read
 * the arguments from the record.
 */
#include "tellanlib200/calls/menu.h"

#include "tellanlib200/calls/dialogue_results.h"

namespace tellan::calls {

int16_t Menus::ErrorSettings(int port, const std::string& invalidDigitPhrase, int16_t retries,
                             const std::string& timeOutPhrase) {
  // The first attempt counts as 1, so with retries 3 two invalid digits each play the phrase and
  // the third ends the menu.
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
  return Begin(c, host, replacing, kMenuMessageFailed);
}

void Menus::Reset(int port) {
  MenuRecord& r = Record(port);
  r.state.Set(MenuState::kNone);
  r.attempt = 0;
}

void Menus::ItemTimerRanOut(const PortContext& c) {
  // Only the state moves: the transition gives no action here.
  MenuRecord& r = Record(c.port);
  // Only kListNotStarted moves on, to kMessage; in other states the same state is stored again.
  r.state.Set(MenuTransition(r, {.kind = Kind::kListItemStarting}).next);
}

}  // namespace tellan::calls
