#include "tellanlib200/phrases/play_lists.h"

namespace tellan::phrases {

void PlayLists::Abandon(const PortContext& c) {
  ListRecord& r = Record(c.port);
  if (r.phrase.Running()) {
    r.phrase.Stop();
    r.phraseList.clear();
  }
  r.list.Stop();
}

bool PlayLists::FirstItemStarting(const PortContext& c) const {
  const ListRecord& r = Record(c.port);
  const bool atListStart = !r.list.Running() || r.list.Index() == 0;
  // A single file, a play list's first item, or the first phrase of a play list's first item.
  return (!r.phrase.Running() && atListStart) ||
         (r.phrase.Index() == 0 && r.list.Index() == 0);
}

void PlayLists::Reset(int port) {
  ListRecord& r = Record(port);
  r.list.Stop();
  r.phrase.Stop();
}

}  // namespace tellan::phrases
