#pragma once
// The prompt (PromptStart): the per-port PromptRecord, and the owner that runs the prompt's
// transitions for the methods (start, abort) and the dispatcher (steps).
//
// The prompt belongs to the control's thread; the dispatcher asks its state with libraryLock
// held.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tellanlib200/calls/dialogue_actions.h"
#include "tellanlib200/calls/prompt_transitions.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/dispatch/sequence_steps.h"

namespace tellan::phrases {
class PlayLists;
}

namespace tellan::calls {

// PromptStart's arguments.
struct PromptRequest {
  std::string message;
  std::int16_t minDigits = 0;
  std::int16_t maxDigits = 0;
  std::int16_t timeOut = 0;
  std::int16_t interDigitTimeOut = 0;
  std::string termDigits;
  bool withConfirmation = false;
  bool withPlayback = false;
  std::int16_t retries = 0;
};

class Prompts : public PromptSteps {
 public:
  // The port's play list (a message "@") and the phrases that say the value back.
  void UseLists(phrases::PlayLists* lists) { lists_ = lists; }

  PromptRecord& Record(int port) { return records_[static_cast<std::size_t>(port - 1)]; }
  const PromptRecord& Record(int port) const {
    return records_[static_cast<std::size_t>(port - 1)];
  }

  // PromptSettings for a port of the table; always stored (0).
  int16_t Settings(int port, const std::string& playbackPhrase,
                   const std::string& confirmationPhrase, const std::string& retryDigit,
                   const std::string& confirmationDigit, const std::string& cancelDigit);
  // PromptStart on a checked port: 0 started; 2 a negative time-out (nothing changes); 4 the
  // message could not be played (AutoClearDigits has its value back). The host gives the
  // control's properties and takes AutoClearDigits for the prompt's run.
  int16_t Start(const PortContext& c, DispatcherHost& host, const PromptRequest& request);
  // PromptAbort on a checked port: the prompt ends (OnPrompt with mpAborted follows, also when
  // no prompt ran).
  void Abort(const PortContext& c, DispatcherHost& host);
  // A start or a board's restart: no prompt runs on the port and the settings take their start
  // values, but for the cancel digit, which stays.
  void Reset(int port);

  // PromptSteps queries [lock]
  bool Running(const PortContext& c) const override {
    return !Record(c.port).state.Is(PromptState::kNone);
  }
  // While the phrases saying the value run. Once they have ended (or were stopped), the stop
  // that ends them moves the prompt on.
  bool SayingValue(const PortContext& c) const override;

  // PromptSteps
  void Digits(const StepContext& c, int16_t status) override;
  void AfterPlay(const StepContext& c, int16_t status) override;
  void Done(const StepContext& c, int16_t status) override;
  void Speak(const StepContext& c) override;
  void ValueSaid(const StepContext& c) override;

 private:
  DialogueContext Dialogue(const PortContext& c, DispatcherHost& host, ControlEvents* events);
  // Runs the transition for `message`: the record takes the next state, then the actions run;
  // the result of a play that failed to start and is to be fed back, or nullopt.
  std::optional<int16_t> Apply(const DialogueContext& d, PromptMessage message);

  std::array<PromptRecord, kMaxPorts> records_{};
  phrases::PlayLists* lists_ = nullptr;
};

}  // namespace tellan::calls
