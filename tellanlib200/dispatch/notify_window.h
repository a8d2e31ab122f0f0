#pragma once
// The NotifyWindow: the hidden target on the control thread's MessageLoop through which all
// asynchronous work reaches the application. Its only message is PortMessage (kPortMessage),
// which it hands to the dispatcher; every other message is ignored.
//
// While it exists, the library's `loop` and `notifyWindow` name it, so the event reader, the
// periodic timer and the methods can post to it (Library::Report).
//
// Threads: made and destroyed on the loop's owner thread (the control's thread); the event
// reader must be started after it is made and stopped before it is destroyed, since the reader
// reads library.loop without a lock.
#include <cstdint>
#include <memory>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/dispatch/dispatcher.h"
#include "tellanlib200/platform/message_loop.h"

namespace tellan {

class NotifyWindow final : public MessageTarget {
 public:
  // Registers on `loop` and stores the loop and the target in `library`. Throws
  // std::logic_error off the loop's owner thread.
  NotifyWindow(Library& library, MessageLoop& loop, Dispatcher& dispatcher);
  // Unregisters (messages still queued for it are dropped) and clears the library's delivery
  // fields if they still name this window.
  ~NotifyWindow() override;
  NotifyWindow(const NotifyWindow&) = delete;
  NotifyWindow& operator=(const NotifyWindow&) = delete;

  void HandleMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override;
  TargetId Id() const { return id_; }

 private:
  Library& library_;
  MessageLoop& loop_;
  Dispatcher& dispatcher_;
  TargetId id_;
};

// Start-up's step: makes the window on the calling thread's `loop`; nullptr when it cannot be
// made there (the caller does not own the loop).
std::unique_ptr<NotifyWindow> CreateNotifyWindow(Library& library, MessageLoop& loop,
                                                 Dispatcher& dispatcher);
// Shutdown's step: destroys the window, if any. Stop the event reader first.
void DestroyNotifyWindow(std::unique_ptr<NotifyWindow>& window);

}  // namespace tellan
