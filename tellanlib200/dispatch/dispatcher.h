#pragma once
// The dispatcher: the single routine that handles PortMessages. For each message, in a fixed
// order of checks per code, it advances the port's running sequences (sequence_steps.h),
// updates the port's state and fires the control's events (ControlEvents).
//
// Messages come one at a time from the NotifyWindow (notify_window.h), in posting order, on the
// control's thread; so the dispatcher, the periodic timer and the control's methods never run at
// once. State that the event reader shares is read and written under libraryLock, never while
// an event is fired or a sequence step runs: a handler may call any method of the control, and
// the reader must not wait for the application.
//
// A stop message concerns the play it was posted for (port_message.h): a pmPlayStop whose
// generation is not the port's current play leaves `playing` and the GSM decoder of the play
// now running alone; and a running play list or phrase list moves on only with the stop of its
// own file, so the stop of a play it replaced still reaches the application as that play's end.
#include <array>
#include <cstdint>

#include "tellanlib200/channel/control_events.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/dispatch/dispatcher_host.h"
#include "tellanlib200/dispatch/sequence_steps.h"

namespace tellan {

class Dispatcher {
 public:
  // All three must outlive the dispatcher. `events` forwards to the control's connection point.
  Dispatcher(Library& library, ControlEvents& events, DispatcherHost& host);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Plugs the features' steps in; null members do nothing. The objects must outlive their use.
  // Control thread, between messages.
  void SetSequenceSteps(const SequenceSteps& steps);

  // What HandlePortMessage answers the window for every message, handled or dropped.
  static constexpr int32_t kMessageHandled = 1;

  // Handles one PortMessage: wParam = code << 16 | 1-based port, lParam = the value. A code
  // outside the table, or a port outside 1..PortsCount, is dropped. Returns kMessageHandled.
  int32_t HandlePortMessage(std::uintptr_t wParam, std::intptr_t lParam);

 private:
  // What the checks of the handlers look at, asked of the sequences at once under libraryLock.
  struct Sequences {
    bool call = false;
    bool menu = false;
    bool menuTakesDigits = false;
    bool prompt = false;
    bool promptSayingValue = false;
    bool idle = false;
    bool playList = false;
    bool phrases = false;
    bool firstItem = true;
  };
  Sequences Read(int port);
  // Whether `owner` claims this stop, asked under libraryLock.
  bool Owns(const PlayStopOwner& owner, int port, PlayStop stop);
  StepContext Context(int port);

  void Ring(int port);
  void Digit(int port, std::intptr_t value);
  void Calling(int port);
  void DialTone(int port, int16_t value);
  void Answer(int port, int16_t value);
  void Busy(int port);
  void Fax(int port);
  void LineReady(int port);
  void LineOff(int port);
  void AfterDial(int port, int16_t value);
  void AfterFlash(int port, int16_t value);
  void DigitsDone(int port, int16_t status);
  void PlayStart(int port, int16_t value);
  void PlayStopped(int port, PlayStop stop);
  void RecordStop(int port, int16_t status);
  void AfterPickUp(int port);
  void CallDone(int port, int16_t status);

  Library& library_;
  PortEntry& Entry(int port) { return *library_.Port(port); }
  ControlEvents& events_;
  DispatcherHost& host_;
  CallSteps* calls_;
  MenuSteps* menus_;
  PromptSteps* prompts_;
  IdleSteps* idle_;
  ListSteps* lists_;
  // The routing table of play stops (SetSequenceSteps).
  std::array<PlayStopOwner*, 2> stopOwners_{};
};

}  // namespace tellan
