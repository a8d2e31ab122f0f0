#pragma once
// The path from the library to the control that runs it: the NotifyWindow on the control
// thread's loop, with the dispatcher behind it that fires the control's events. It exists from
// the start-up step that makes the window to the end of the shutdown, one per LibraryProcess.
//
// An application may stop the library from inside an event handler; the dispatcher that fired
// the event is then still running below the handler and must outlive it. So a closed path's
// window goes at once (nothing more reaches it) and its dispatcher only once no event is being
// fired any more.
//
// Threads: the control's thread only.
#include <memory>
#include <vector>

#include "tellanlib200/automation/connection_point.h"
#include "tellanlib200/channel/control_events.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/dispatch/dispatcher_host.h"
#include "tellanlib200/dispatch/sequence_steps.h"
#include "tellanlib200/platform/message_loop.h"

namespace tellan {

class NotifyPaths {
 public:
  NotifyPaths();
  ~NotifyPaths();
  NotifyPaths(const NotifyPaths&) = delete;
  NotifyPaths& operator=(const NotifyPaths&) = delete;

  // Makes the window on `loop` (the calling thread's) and the dispatcher that fires `events`
  // and runs `steps`. False, keeping nothing, when the window cannot be made there.
  bool Open(Library& library, SequenceSteps steps, ConnectionPoint<ControlEvents>& events,
            MessageLoop& loop, std::unique_ptr<DispatcherHost> host);
  // Closes the open path, if any.
  void Close();

 private:
  struct Path;
  void FreeRetired();

  std::unique_ptr<Path> open_;
  // Paths whose window was closed from inside one of their own events: kept until no event is
  // being fired any more.
  std::vector<std::unique_ptr<Path>> retired_;
  // How many events are being fired on the control's thread right now.
  int firingDepth_ = 0;
};

}  // namespace tellan
