#pragma once
// The library proper: the state that lives from StartTellanLib to ShutdownTellanLib (in the
// control's LibraryProcess), shared by the control's methods, the dispatcher, the periodic
// timer (all on the control's thread) and the event reader thread.
//
// Threads: fields marked [lock] are read and written only while holding `libraryLock`, because
// the event reader thread touches them in its pass. The other fields belong to the control's
// thread (methods, dispatcher, timer), which runs one thing at a time.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tellanlib200/channel/port_entry.h"
#include "tellanlib200/channel/port_files.h"
#include "tellanlib200/channel/port_map.h"
#include "tellanlib200/channel/port_message.h"
#include "tellanlib200/channel/sequence_hooks.h"
#include "tellanlib200/channel/shared_block.h"
#include "tellanlib200/platform/event.h"
#include "tellanlib200/platform/message_loop.h"
#include "tellanlib200/platform/recursive_lock.h"
#include "tellanlib200/platform/runtime.h"
#include "tellanlib200/platform/thread_checker.h"

namespace tellan {

inline constexpr int kMaxBoards = 10;
inline constexpr int kMaxPorts = 40;

// The window message that carries every port report to the control's NotifyWindow:
// wParam = code << 16 | port (1-based), lParam = the value.
inline constexpr uint32_t kPortMessage = 0x8065;

class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The PortTable entry of a 1-based port, or nullptr outside 1..40 (whatever PortsCount says).
  PortEntry* Port(int port) {
    return port >= 1 && port <= kMaxPorts ? &portTable[static_cast<size_t>(port - 1)] : nullptr;
  }

  // The files of a 1-based port's play and recording (port_files.h), or nullptr outside 1..40.
  PortFiles* Files(int port) {
    return port >= 1 && port <= kMaxPorts ? &portFiles[static_cast<size_t>(port - 1)] : nullptr;
  }

  // The hooks of the sequences; one that is not installed does nothing.
  CallHooks& CallHook() { return hooks.call != nullptr ? *hooks.call : noCall_; }
  IdleHooks& IdleHook() { return hooks.idle != nullptr ? *hooks.idle : noIdle_; }
  ListHooks& ListHook() { return hooks.lists != nullptr ? *hooks.lists : noLists_; }
  MenuHooks& MenuHook() { return hooks.menu != nullptr ? *hooks.menu : noMenu_; }

  // Posts a PortMessage for `port` to the NotifyWindow; false when there is no window.
  // Never blocks: the reader thread and the timer report through this.
  bool Report(int port, uint16_t code, int32_t value) {
    MessageLoop* target = loop;
    if (target == nullptr) return false;
    const uintptr_t wParam = static_cast<uintptr_t>(code) << 16 | static_cast<uint16_t>(port);
    return target->PostMessage(notifyWindow, kPortMessage, wParam, value);
  }

  RecursiveLock libraryLock;
  std::unique_ptr<Event> cardSignal;
  bool libraryRunning TELLAN_GUARDED_BY(libraryLock) = false;
  std::atomic<bool> readerAlive{false};  // set by the reader while it runs

  PortMap ports;           // cardCount and channelsPerCard while started
  int16_t cardType = 0;    // TxCardType the library runs with
  int16_t fileFormat = 0;  // the library-wide FileFormat property
  std::optional<SharedBlock> block;
  std::array<PortEntry, kMaxPorts> portTable{};
  std::array<PortFiles, kMaxPorts> portFiles;

  // The periodic timer's heartbeat watch.
  int32_t heartbeatCountdown = 50;
  std::array<uint32_t, kMaxBoards> savedHeartbeat{};

  // Delivery to the control's thread: its loop and the NotifyWindow registered there. Set by
  // CreateNotifyWindow before the event reader starts and cleared after it has stopped, so the
  // reader reads them without the lock.
  Runtime* runtime = nullptr;
  MessageLoop* loop = nullptr;
  TargetId notifyWindow{};

  // The running event reader and periodic timer (event_reader.h, periodic_timer.h).
  PartId readerPart{};
  TimerId periodicTimer{};

  // The control that runs the library, or nullptr: one control runs it at a time.
  const void* owner = nullptr;

  // Installed by the control before a start; tests install their own.
  SequenceHooks hooks;

  // The control's thread while the library is started: the dispatcher and the port methods
  // check that they run on it (ThreadChecker); nobody owns the library before a start.
  ThreadChecker controlThread;

 private:
  CallHooks noCall_;
  IdleHooks noIdle_;
  ListHooks noLists_;
  MenuHooks noMenu_;
};

// The context of a 1-based port of the table (the port must be in 1..40).
inline PortContext ContextOf(Library& library, int port) {
  return {library, *library.Port(port), port};
}

}  // namespace tellan
