#pragma once
// The state of one library: the Library (PortTable, SharedBlock, lock, reader and timer), what it
// holds of the hardware, the per-port sequences and the path to the control that runs it. It
// lives from before a start to after the shutdown, and one control at a time runs it.
//
// A control gets one through its ControlEnvironment. Controls made without one share the
// process's default (DefaultLibraryProcess), so the automation entry points still run one
// library per process; tests and tools that want state of their own hand in a fresh one.
#include <memory>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/control/notify_path.h"
#include "tellanlib200/control/port_sequences.h"
#include "tellanlib200/startup/library_hardware.h"

namespace tellan {

struct LibraryProcess {
  LibraryProcess() : sequences(library) {}
  LibraryProcess(const LibraryProcess&) = delete;
  LibraryProcess& operator=(const LibraryProcess&) = delete;

  Library library;
  LibraryHardware hardware;
  PortSequences sequences;
  // Last: its dispatcher reads the library and the sequences until it goes.
  NotifyPaths notify;
};

// The process's default library: made on first use and never destroyed, since the reader thread
// of a library still running at exit must not find it gone.
std::shared_ptr<LibraryProcess> DefaultLibraryProcess();

}  // namespace tellan
