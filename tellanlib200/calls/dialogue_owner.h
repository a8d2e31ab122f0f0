#pragma once
// What a menu and a prompt share as owners of their per-port records: the records, the port's
// lists, the one place where a transition's step is stored and its actions carried out, the
// start that a message failing to play undoes, the abort, and the dispatcher's steps that only
// pass a message on (Digits, AfterPlay, Done). Menus (menu.h) and Prompts (prompt.h) keep only
// what differs: their settings, their start's checks and arguments, and their own queries and
// steps.
//
// A dialogue's traits name its record, message, steps and transition, and how a step is stored:
//   using Record, Message, Steps;
//   static auto Transition(const Record&, const Message&);
//   static void Store(Record&, Step&);  // the state and whatever else the step moves
//   static int16_t Refusal(const Step&);  // a start's refusal, 0 for none
//   static AutoClearHold* AutoClear(Record&);  // the dialogue's hold on AutoClearDigits
//
// The dialogue belongs to the control's thread; the dispatcher asks its state with libraryLock
// held.
#include <array>
#include <cstdint>
#include <optional>

#include "tellanlib200/calls/dialogue_actions.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/dispatch/sequence_steps.h"
#include "tellanlib200/line/digit_collection.h"

namespace tellan::phrases {
class PlayLists;
}

namespace tellan::calls {

template <class Traits>
class DialogueOwner : public Traits::Steps {
 public:
  using RecordType = typename Traits::Record;
  using Message = typename Traits::Message;
  using Kind = typename Message::Kind;

  // The port's play list (a message "@") and the phrases that say a value.
  void UseLists(phrases::PlayLists* lists) { lists_ = lists; }

  RecordType& Record(int port) { return records_[static_cast<std::size_t>(port - 1)]; }
  const RecordType& Record(int port) const { return records_[static_cast<std::size_t>(port - 1)]; }

  // The abort method on a checked port: the dialogue ends (its result event with the aborted
  // status follows, also when none ran).
  void Abort(const PortContext& c, DispatcherHost& host) {
    Apply(Dialogue(c, host, nullptr), {.kind = Kind::kAbort});
  }

  // pmDigitsDone, pmPlayStop (while no list runs) and the dialogue's done message, with the
  // port's digit buffer.
  void Digits(const StepContext& c, int16_t status) override {
    Apply(Dialogue(c, c.host, &c.events),
          {.kind = Kind::kDigits, .value = status, .digits = line::ReadDigits(c.library, c.port)});
  }
  void AfterPlay(const StepContext& c, int16_t status) override {
    if (PlayRuns(c)) return;
    Apply(
        Dialogue(c, c.host, &c.events),
        {.kind = Kind::kPlayEnded, .value = status, .digits = line::ReadDigits(c.library, c.port)});
  }
  void Done(const StepContext& c, int16_t status) override {
    Apply(Dialogue(c, c.host, &c.events),
          {.kind = Kind::kDone, .value = status, .digits = line::ReadDigits(c.library, c.port)});
  }

 protected:
  struct Applied {
    int16_t refusal = 0;             // the transition's refusal of a start
    std::optional<int16_t> failure;  // a play that could not start, to be fed back
  };

  DialogueContext Dialogue(const PortContext& c, DispatcherHost& host, ControlEvents* events) {
    return {c, host, events, Traits::AutoClear(Record(c.port)), lists_};
  }

  // Runs the transition for `message`: the record takes the step, then the actions run.
  Applied Apply(const DialogueContext& d, Message message) {
    RecordType& r = Record(d.port.port);
    message.listEmpty = PlayListEmpty(lists_, d.port.port);
    auto step = Traits::Transition(r, message);
    Traits::Store(r, step);
    return {Traits::Refusal(step), Carry(d, step.actions)};
  }

  // The start, once the record holds its arguments: 0 started, the transition's refusal, or
  // `messageFailed` when the message could not be played. A dialogue that a refused start has
  // ended (`replacing`) reports its end as the abort would: the application waiting for its
  // result hears of it.
  int16_t Begin(const PortContext& c, DispatcherHost& host, bool replacing, int16_t messageFailed) {
    const DialogueContext d = Dialogue(c, host, nullptr);
    const Applied started = Apply(d, {.kind = Kind::kStart});
    int16_t refusal = started.refusal;
    if (refusal == 0 && started.failure) {
      Apply(d, {.kind = Kind::kStartFailed});
      refusal = messageFailed;
    }
    if (refusal != 0 && replacing) Apply(d, {.kind = Kind::kAbort});
    return refusal;
  }

  phrases::PlayLists* Lists() const { return lists_; }

 private:
  std::array<RecordType, kMaxPorts> records_{};
  phrases::PlayLists* lists_ = nullptr;
};

}  // namespace tellan::calls
