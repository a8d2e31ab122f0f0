#pragma once
// The prompt (PromptStart): the owner that runs the prompt's transitions (prompt_transitions.h)
// for the methods (start, abort) and the dispatcher (steps); what it shares with the menu is in
// DialogueOwner (dialogue_owner.h).
//
// The prompt belongs to the control's thread; the dispatcher asks its state with libraryLock
// held.
#include <cstdint>
#include <string>
#include <utility>

#include "tellanlib200/calls/dialogue_owner.h"
#include "tellanlib200/calls/prompt_transitions.h"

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

struct PromptTraits {
  using Record = PromptRecord;
  using Message = PromptMessage;
  using Steps = PromptSteps;
  static PromptStep Transition(const PromptRecord& r, const PromptMessage& m) {
    return PromptTransition(r, m);
  }
  static void Store(PromptRecord& r, PromptStep& s) {
    r.state.Set(s.next);
    r.attempt = s.attempt;
    r.confirmAttempt = s.confirmAttempt;
    r.value = std::move(s.value);
  }
  static int16_t Refusal(const PromptStep&) { return 0; }
  static AutoClearHold* AutoClear(PromptRecord& r) { return &r.autoClear; }
};

class Prompts : public DialogueOwner<PromptTraits> {
 public:
  // PromptSettings for a port of the table; always stored (0).
  int16_t Settings(int port, const std::string& playbackPhrase,
                   const std::string& confirmationPhrase, const std::string& retryDigit,
                   const std::string& confirmationDigit, const std::string& cancelDigit);
  // PromptStart on a checked port: 0 started; 2 a negative time-out (nothing changes); 4 the
  // message could not be played (AutoClearDigits has its value back). The host gives the
  // control's properties and takes AutoClearDigits for the prompt's run.
  int16_t Start(const PortContext& c, DispatcherHost& host, const PromptRequest& request);
  // PromptAbort on a checked port (DialogueOwner::Abort): the prompt ends (OnPrompt with
  // mpAborted follows, also when no prompt ran).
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

  // PromptSteps of the prompt's own
  void Speak(const StepContext& c) override;
  void ValueSaid(const StepContext& c) override;
};

}  // namespace tellan::calls
