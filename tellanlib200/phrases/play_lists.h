#pragma once
// A port's play list (PlayListAdd, PlayList) and phrase list (the speaking methods): the items,
// the position of the one playing, and the steps and hooks through which the dispatcher and the
// event reader drive them.
//
// Threads: the positions and the phrase list are [lock]: the event reader abandons a running
// list when a terminating digit stops its play. The play list's items belong to the control's
// thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/dispatch/sequence_steps.h"

namespace tellan::phrases {

// One entry of a port's play list or phrase list.
struct PlayListItem {
  int32_t itemType = 0;     // TxPlayType
  std::string value;        // the file path for ptFile, else the value to speak
  std::string second;       // always empty
  std::string mask;         // ptDate items
  int32_t pauseBefore = 0;  // milliseconds
};

// A list's position: the index of the item playing, or none while the list does not run.
class ListPosition {
 public:
  static constexpr int16_t kNotRunning = -1;
  bool Running() const { return index_ != kNotRunning; }
  int16_t Index() const { return index_; }
  void Start() { index_ = 0; }
  void MoveTo(int16_t index) { index_ = index; }
  void Stop() { index_ = kNotRunning; }

 private:
  int16_t index_ = kNotRunning;
};

struct ListRecord {
  std::vector<PlayListItem> playList;
  ListPosition list;                     // [lock]
  std::string listTermDigits;
  std::vector<PlayListItem> phraseList;  // [lock]
  ListPosition phrase;                   // [lock]
  std::string phraseTermDigits;
};

class PlayLists : public ListSteps {
 public:
  ListRecord& Record(int port) { return records_[static_cast<std::size_t>(port - 1)]; }
  const ListRecord& Record(int port) const { return records_[static_cast<std::size_t>(port - 1)]; }

  // ListHooks
  void Abandon(const PortContext& c) override;

  // ListSteps queries
  bool PhrasesRunning(const PortContext& c) const override {
    return Record(c.port).phrase.Running();
  }
  bool PlayListRunning(const PortContext& c) const override {
    return Record(c.port).list.Running();
  }
  bool FirstItemStarting(const PortContext& c) const override;

  // A start or a restart: no list runs on the port (the play list keeps its items).
  void Reset(int port);

 private:
  std::array<ListRecord, kMaxPorts> records_{};
};

}  // namespace tellan::phrases
