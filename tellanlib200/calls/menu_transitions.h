#pragma once
// The menu's state machine: one function from (record, message) to (next state, actions). It
// reads the record's settings and what the message brings (the digits in the buffer, whether the
// play list is empty) and decides; Menus (menu.h) carries the actions out.
//
// A menu plays its message (a file, or the port's play list for "@") and waits for one digit out
// of its valid digits. An invalid digit is answered with the invalid-digit phrase and another
// try while attempts remain; silence with the time-out phrase and the end of the menu. OnMenu
// tells the result.
#include <cstdint>
#include <string>

#include "tellanlib200/calls/dialogue_actions.h"
#include "tellanlib200/channel/port_state.h"

namespace tellan::calls {

enum class MenuState : std::uint8_t {
  kNone,            // no menu
  kMessage,         // the message plays (or its play list has started)
  kOption,          // waiting for the option, or the invalid-digit phrase plays
  kTimeOutPhrase,   // the time-out phrase plays
  kListNotStarted,  // the message is the play list and its first item has not started
};

// pmMenuDone's value for "the time-out phrase is over".
inline constexpr std::int16_t kTimeOutPhraseOver = 99;

struct MenuRecord {
  PortState<MenuState> state;
  std::int16_t attempt = 0;  // the current attempt, from 1
  // MenuStart
  std::string message;       // a file, or "@" for the port's play list
  std::string validDigits;   // each character is one option
  std::int16_t timeOut = 0;  // ms, before the first digit; half of it between digits
  // MenuErrorSettings
  std::string invalidDigitPhrase;
  std::string timeOutPhrase;
  std::int16_t invalidDigitRetries = 0;  // attempts allowed
};

struct MenuMessage {
  enum class Kind : std::uint8_t {
    kStart,             // MenuStart, once the record holds its arguments
    kStartFailed,       // the message of a start could not be played
    kAbort,             // MenuAbort
    kListItemStarting,  // the play list's first item is about to play
    kPlayEnded,         // pmPlayStop, no list running
    kDigits,            // pmDigitsDone
    kDone,              // pmMenuDone
  };
  Kind kind = Kind::kStart;
  // kPlayEnded: TxStopStatus; kDigits: TxWaitDigit; kDone: TxMenuStatus or kTimeOutPhraseOver
  std::int16_t value = 0;
  std::string digits{};    // kDigits, kDone: the port's digit buffer
  bool listEmpty = false;  // kStart: the port's play list has no item
};

struct MenuStep {
  MenuState next = MenuState::kNone;
  std::int16_t attempt = 0;
  DialogueActions actions;
  std::int16_t refusal = 0;  // kStart: not 0 when MenuStart refuses with this result
};

MenuStep MenuTransition(const MenuRecord& record, const MenuMessage& message);

}  // namespace tellan::calls
