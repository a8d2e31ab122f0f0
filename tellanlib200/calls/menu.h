#pragma once
// The menu (MenuStart): the per-port MenuRecord with its state, and the steps and hooks through
// which the dispatcher and the periodic timer drive it. The menu belongs to the control's
// thread; the dispatcher asks its state with libraryLock held.
#include <array>
#include <cstdint>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/port_state.h"
#include "tellanlib200/dispatch/sequence_steps.h"

namespace tellan::calls {

enum class MenuState : std::uint8_t {
  kNone,               // no menu
  kMessage,            // the message plays (or its play list has started)
  kOption,             // waiting for the option, or the invalid-digit phrase plays
  kTimeOutPhrase,      // the time-out phrase plays
  kListNotStarted,     // the message is the play list and its first item has not started
};

struct MenuRecord {
  PortState<MenuState> state;
};

class Menus : public MenuSteps {
 public:
  MenuRecord& Record(int port) { return records_[static_cast<std::size_t>(port - 1)]; }
  const MenuRecord& Record(int port) const { return records_[static_cast<std::size_t>(port - 1)]; }

  bool Running(const PortContext& c) const override {
    return !Record(c.port).state.Is(MenuState::kNone);
  }
  bool TakesDigits(const PortContext& c) const override {
    return Running(c) && !Record(c.port).state.Is(MenuState::kListNotStarted);
  }
  // The list's first item is about to start: the menu's message counts as playing.
  void ItemTimerRanOut(const PortContext& c) override {
    MenuRecord& r = Record(c.port);
    if (r.state == MenuState::kListNotStarted) r.state.Set(MenuState::kMessage);
  }

 private:
  std::array<MenuRecord, kMaxPorts> records_{};
};

}  // namespace tellan::calls
