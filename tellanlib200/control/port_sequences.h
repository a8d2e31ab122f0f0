#pragma once
// The per-port sequences of the process's library: the outbound calls, menus, prompts, idle
// answering and play lists, each with its records for the 40 ports. They exist once per process,
// like the PortTable; the control installs their hooks in the Library and their steps in the
// dispatcher.
#include "tellanlib200/calls/idle_answering.h"
#include "tellanlib200/calls/menu.h"
#include "tellanlib200/calls/outbound_call.h"
#include "tellanlib200/calls/prompt.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/dispatch/sequence_steps.h"
#include "tellanlib200/phrases/play_lists.h"
#include "tellanlib200/startup/lifecycle_host.h"

namespace tellan {

struct PortSequences {
  // The lists tell the prompt when the value it says back has been said.
  PortSequences() { lists.SetPromptSteps(&prompts); }

  calls::OutboundCalls calls;
  calls::Menus menus;
  calls::Prompts prompts;
  calls::IdleAnswering idle;
  phrases::PlayLists lists;

  static PortSequences& Instance();

  SequenceSteps Steps() { return {&calls, &menus, &prompts, &idle, &lists}; }
  SequenceHooks Hooks() { return {&calls, &idle, &lists, &menus}; }

  // A start or a board's restart: the records of `port` take their start values.
  void ResetPort(int port, PortReset reset);
};

}  // namespace tellan
