#pragma once
// Test helper: the sequences' real owners (call, menu, idle answering, lists) with their records,
// installed as a test library's hooks, so a test can put a sequence in a state and see what the
// event reader and the periodic timer do with it.
#include "tellanlib200/calls/idle_answering.h"
#include "tellanlib200/calls/menu.h"
#include "tellanlib200/calls/outbound_call.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/phrases/play_lists.h"

namespace tellan::test {

struct RealSequences {
  explicit RealSequences(Library& library) { library.hooks = {&calls, &idle, &lists, &menus}; }
  calls::OutboundCalls calls;
  calls::Menus menus;
  calls::IdleAnswering idle;
  phrases::PlayLists lists;
};

}  // namespace tellan::test
