#pragma once
// The per-port sequences of a library: the outbound calls, menus, prompts, idle answering and
// play lists, each with its records for the 40 ports. They live as long as the library's
// PortTable (library_process.h); the control installs their hooks in the Library and their
// steps in the dispatcher.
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
  explicit PortSequences(Library& library);
  PortSequences(const PortSequences&) = delete;
  PortSequences& operator=(const PortSequences&) = delete;

  calls::OutboundCalls calls;
  calls::Menus menus;
  calls::Prompts prompts;
  calls::IdleAnswering idle;
  phrases::PlayLists lists;

  SequenceSteps Steps() { return {&calls, &menus, &prompts, &idle, &lists}; }
  SequenceHooks Hooks() { return {&calls, &idle, &lists, &menus}; }

  // A start or a board's restart: the records of `port` take their start values.
  void ResetPort(int port, PortReset reset);

 private:
  Library& library_;
};

}  // namespace tellan
