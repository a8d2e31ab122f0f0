#pragma once
// The menu (MenuStart): the per-port MenuRecord, and the owner that runs the menu's transitions
// for the method (start, abort), the dispatcher (steps) and the periodic timer (hook).
//
// The menu belongs to the control's thread; the dispatcher asks its state with libraryLock held,
// and the periodic timer's hook changes it with the lock held (also on the control's thread).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tellanlib200/calls/dialogue_actions.h"
#include "tellanlib200/calls/menu_transitions.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/dispatch/sequence_steps.h"

namespace tellan::phrases {
class PlayLists;
}

namespace tellan::calls {

class Menus : public MenuSteps {
 public:
  // The port's play list, played for a message "@".
  void UseLists(phrases::PlayLists* lists) { lists_ = lists; }

  MenuRecord& Record(int port) { return records_[static_cast<std::size_t>(port - 1)]; }
  const MenuRecord& Record(int port) const { return records_[static_cast<std::size_t>(port - 1)]; }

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
  // MenuAbort on a checked port: the menu ends (OnMenu with msAborted follows, also when no
  // menu ran).
  void Abort(const PortContext& c, DispatcherHost& host);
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

  // MenuSteps
  void Digits(const StepContext& c, int16_t status) override;
  void AfterPlay(const StepContext& c, int16_t status) override;
  void Done(const StepContext& c, int16_t status) override;

 private:
  DialogueContext Dialogue(const PortContext& c, DispatcherHost& host, ControlEvents* events);
  struct Applied {
    int16_t refusal = 0;             // the transition's refusal of a start
    std::optional<int16_t> failure;  // a play that could not start, to be fed back
  };
  // Runs the transition for `message`: the record takes the next state, then the actions run.
  Applied Apply(const DialogueContext& d, MenuMessage message);

  std::array<MenuRecord, kMaxPorts> records_{};
  phrases::PlayLists* lists_ = nullptr;
};

}  // namespace tellan::calls
