#pragma once
// How the event reader, the periodic timer and the line and voice methods reach the per-port
// sequences (outbound call, idle answering, menu, play and phrase lists) without knowing their
// states: each sequence implements the hooks of its kind and the control installs them in the
// Library (Library::hooks). A kind left without an implementation does nothing and answers "no".
//
// Threads: the reader calls its hooks from its own thread and the timer from the control's,
// both with libraryLock held; the line and voice methods call theirs on the control's thread
// (with the lock held unless said otherwise). A hook only changes state and posts messages
// (Library::Report); it never fires an event and never waits.
#include <cstdint>

namespace tellan {

class Library;
struct PortEntry;

// The port a hook or a step works on: the library, the port's entry and its 1-based number.
struct PortContext {
  Library& library;
  PortEntry& entry;
  int port;
};

// The outbound call.
class CallHooks {
 public:
  virtual ~CallHooks() = default;
  // Whether a call runs on the port. [lock], but only the control's thread changes it, so that
  // thread may ask without the lock.
  virtual bool InProgress(const PortContext&) const { return false; }
  // The reader heard a dial tone (before reporting it): a call waiting for one stops its wait.
  virtual void DialToneHeard(const PortContext&) {}
  // The periodic timer: callTimer ran out; what that means is the call's business.
  virtual void CallTimerRanOut(const PortContext&) {}
  // HangUp, without the lock, after its commands: the line the call may be waiting on is gone.
  virtual void LineHungUp(const PortContext&) {}
};

// Idle answering.
class IdleHooks {
 public:
  virtual ~IdleHooks() = default;
  // Whether idle answering watches the port (not suspended). [lock], but only the control's
  // thread changes it, so that thread may ask without the lock.
  virtual bool Active(const PortContext&) const { return false; }
  // The reader: a digit of a collection came (before it is matched); idle answering collecting
  // trunk digits after its pick-up gives the caller more time.
  virtual void CollectedDigit(const PortContext&) {}
  // The periodic timer: idleTimer ran out, the watch of an incoming call ends.
  virtual void WatchEnded(const PortContext&) {}
  // PickUp, without the lock, after the pick-up command: true when idle answering takes the
  // line itself (it then reports the pick-up once the trunk digits are in, so PickUp does not
  // arm pickUpTimer).
  virtual bool LineTaken(const PortContext&, int32_t /*pauseMs*/, bool /*autoClearDigits*/) {
    return false;
  }
  // HangUp, without the lock, after its commands: a suspended watch resumes on the free line.
  virtual void LineFreed(const PortContext&) {}
};

// The play list and the phrase list.
class ListHooks {
 public:
  virtual ~ListHooks() = default;
  // A play was ended before its end (a terminating digit, StopPlayFile): a running list or
  // phrase list is abandoned, not continued.
  virtual void Abandon(const PortContext&) {}
  // The application's own play starts on the port (PlayFile found the channel free), before its
  // pmPlayStart is posted: a list waiting between its files ends here, with its own stop
  // (ssStopped), so that the new play reports its own start and stop.
  virtual void ApplicationPlayStarts(const PortContext&) {}
  // The reader: a digit came while no play of the port could take it. A list waiting between
  // two of its files (the pause before the next, or that file being opened) for which it is a
  // terminating digit ends as a digit during one of its files ends it, and posts its stop
  // (ssDigitReceived). True when it did.
  virtual bool DigitBetweenFiles(const PortContext&, char /*digit*/) { return false; }
  // PlayFile of a list's next file, once the file is open and before anything changes: whether
  // the list still waits for it (a digit may have ended the list while the file was opened).
  virtual bool WaitsForFile(const PortContext&) const { return true; }
};

// The menu.
class MenuHooks {
 public:
  virtual ~MenuHooks() = default;
  // The periodic timer: itemTimer ran out (before pmPlayItem is reported). A menu whose message
  // is a play list counts as playing from its first item on.
  virtual void ItemTimerRanOut(const PortContext&) {}
};

// The hooks the library calls; a null member means "no such sequence".
struct SequenceHooks {
  CallHooks* call = nullptr;
  IdleHooks* idle = nullptr;
  ListHooks* lists = nullptr;
  MenuHooks* menu = nullptr;
};

}  // namespace tellan
