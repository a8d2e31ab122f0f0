#pragma once
// The prompt (PromptStart): the per-port PromptRecord with its state, and the steps through
// which the dispatcher drives it. The prompt belongs to the control's thread; the dispatcher
// asks its state with libraryLock held.
#include <array>
#include <cstdint>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/port_state.h"
#include "tellanlib200/dispatch/sequence_steps.h"

namespace tellan::calls {

enum class PromptState : std::uint8_t {
  kNone,          // no prompt
  kMessage,       // the message plays
  kEntry,         // the value is being typed
  kPlayback,      // the playback phrase plays
  kValueSaid,     // the value has been said back
  kConfirmation,  // the confirmation phrase plays, or its answer is awaited
  kSayingValue,   // the value is being said back (a phrase list)
};

struct PromptRecord {
  PortState<PromptState> state;
};

class Prompts : public PromptSteps {
 public:
  PromptRecord& Record(int port) { return records_[static_cast<std::size_t>(port - 1)]; }
  const PromptRecord& Record(int port) const {
    return records_[static_cast<std::size_t>(port - 1)];
  }

  bool Running(const PortContext& c) const override {
    return !Record(c.port).state.Is(PromptState::kNone);
  }
  bool SayingValue(const PortContext& c) const override {
    return Record(c.port).state.Is(PromptState::kSayingValue);
  }

 private:
  std::array<PromptRecord, kMaxPorts> records_{};
};

}  // namespace tellan::calls
