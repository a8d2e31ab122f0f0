#pragma once
// The menu (MenuStart): the owner that runs the menu's transitions (menu_transitions.h) for the
// methods (start, abort), the dispatcher (steps) and the periodic timer (hook); what it shares
// with the prompt is in DialogueOwner (dialogue_owner.h).
//
// The menu belongs to the control's thread; the dispatcher asks its state with libraryLock held,
// and the periodic timer's hook changes it with the lock held (also on the control's thread).
#include <cstdint>
#include <string>

#include "tellanlib200/calls/dialogue_owner.h"
#include "tellanlib200/calls/menu_transitions.h"

namespace tellan::calls {

struct MenuTraits {
  using Record = MenuRecord;
  using Message = MenuMessage;
  using Steps = MenuSteps;
  static MenuStep Transition(const MenuRecord& r, const MenuMessage& m) {
    return MenuTransition(r, m);
  }
  static void Store(MenuRecord& r, const MenuStep& s) {
    r.state.Set(s.next);
    r.attempt = s.attempt;
  }
  static int16_t Refusal(const MenuStep& s) { return s.refusal; }
  static AutoClearHold* AutoClear(MenuRecord&) { return nullptr; }
};

class Menus : public DialogueOwner<MenuTraits> {
 public:
  // MenuErrorSettings for a port of the table: 0 stored; 1 when `retries` is below 1 (nothing
  // is stored).
  int16_t ErrorSettings(int port, const std::string& invalidDigitPhrase, int16_t retries,
                        const std::string& timeOutPhrase);
  // MenuStart on a checked port: 0 started; 1 no valid digit; 2 a negative time-out (both
  // before anything changes); 5 the message is the play list and it is empty; 4 the message
  // could not be played. The host gives the control's properties (ForcePlay, AutoClearDigits,
  // FrequencyTime).
  int16_t Start(const PortContext& c, DispatcherHost& host, const std::string& message,
                const std::string& validDigits, int16_t timeOut);
  // MenuAbort on a checked port (DialogueOwner::Abort): the menu ends (OnMenu with msAborted
  // follows, also when no menu ran).
  // A start or a board's restart: no menu runs on the port. The error settings and the last
  // start's arguments stay.
  void Reset(int port);

  // MenuSteps queries [lock]
  bool Running(const PortContext& c) const override {
    return !Record(c.port).state.Is(MenuState::kNone);
  }
  bool TakesDigits(const PortContext& c) const override {
    return Running(c) && !Record(c.port).state.Is(MenuState::kListNotStarted);
  }
  // MenuHooks: the list's first item is about to start, the menu's message counts as playing.
  void ItemTimerRanOut(const PortContext& c) override;
};

}  // namespace tellan::calls
