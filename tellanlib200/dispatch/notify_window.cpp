/*
 * Connects a message loop to the dispatcher for as long as the window object lives, publishing
 * where to post in the shared library record.
 */
#include "tellanlib200/dispatch/notify_window.h"

#include <stdexcept>

namespace tellan {

NotifyWindow::NotifyWindow(Library& library, MessageLoop& loop, Dispatcher& dispatcher)
    : library_(library), loop_(loop), dispatcher_(dispatcher), id_(loop.RegisterTarget(*this)) {
  library_.loop = &loop_;
  library_.notifyWindow = id_;
}

NotifyWindow::~NotifyWindow() {
  loop_.UnregisterTarget(id_);
  // Both fields are compared so that a window made later, which has stored its own id, keeps its
  // delivery when this one goes.
  if (library_.loop == &loop_ && library_.notifyWindow == id_) {
    library_.loop = nullptr;
    library_.notifyWindow = TargetId::kNone;
  }
}

void NotifyWindow::HandleMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  if (msg == kPortMessage) dispatcher_.HandlePortMessage(wParam, lParam);
}

std::unique_ptr<NotifyWindow> CreateNotifyWindow(Library& library, MessageLoop& loop,
                                                 Dispatcher& dispatcher) {
  try {
    return std::make_unique<NotifyWindow>(library, loop, dispatcher);
  } catch (const std::logic_error&) {
    // Registration runs in the initializer list, so a throw there leaves both library fields as
    // they were.
    return nullptr;
  }
}

void DestroyNotifyWindow(std::unique_ptr<NotifyWindow>& window) { window.reset(); }

}  // namespace tellan
