#include "tellanlib200/control/port_sequences.h"

namespace tellan {

PortSequences& PortSequences::Instance() {
  // Never destroyed: the library it serves lives as long as the process.
  static PortSequences* const sequences = [] {
    auto* made = new PortSequences();
    // A menu's or prompt's message "@" is the port's play list; a prompt says its value back
    // with the phrases.
    made->menus.UseLists(&made->lists);
    made->prompts.UseLists(&made->lists);
    return made;
  }();
  return *sequences;
}

void PortSequences::ResetPort(int port, PortReset reset) {
  if (port < 1 || port > kMaxPorts) return;
  calls.Reset(Library::Instance(), port, reset == PortReset::kRestart);
  // A start and a restart give the same start values: no menu, prompt or idle answering runs;
  // the prompt's and idle answering's settings go back to theirs but for the prompt's cancel
  // digit and the watch type, and the menu keeps its error settings (it has no start values).
  menus.Reset(port);
  prompts.Reset(port);
  idle.Reset(port);
  lists.Reset(port);
}

}  // namespace tellan
