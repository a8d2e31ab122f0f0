#include "tellanlib200/control/port_sequences.h"

namespace tellan {

PortSequences& PortSequences::Instance() {
  // Never destroyed: the library it serves lives as long as the process.
  static PortSequences* const sequences = new PortSequences();
  return *sequences;
}

void PortSequences::ResetPort(int port, PortReset reset) {
  if (port < 1 || port > kMaxPorts) return;
  calls.Reset(Library::Instance(), port, reset == PortReset::kRestart);
  menus.Record(port) = {};
  prompts.Record(port) = {};
  idle.Record(port) = {};
  lists.Reset(port);
}

}  // namespace tellan
