#include "tellanlib200/control/port_sequences.h"

namespace tellan {

PortSequences::PortSequences(Library& library) : library_(library) {
  // The lists tell the prompt when the value it says back has been said.
  lists.SetPromptSteps(&prompts);
  // A menu's or prompt's message "@" is the port's play list; a prompt says its value back with
  // the phrases.
  menus.UseLists(&lists);
  prompts.UseLists(&lists);
}

void PortSequences::ResetPort(int port, PortReset reset) {
  if (port < 1 || port > kMaxPorts) return;
  calls.Reset(library_, port, reset == PortReset::kRestart);
  // A start and a restart give the same start values: no menu, prompt or idle answering runs;
  // the prompt's and idle answering's settings go back to theirs but for the prompt's cancel
  // digit and the watch type, and the menu keeps its error settings (it has no start values).
  menus.Reset(port);
  prompts.Reset(port);
  idle.Reset(port);
  lists.Reset(port);
}

}  // namespace tellan
