#include "tellanlib200/calls/prompt.h"

#include "tellanlib200/calls/dialogue_results.h"
#include "tellanlib200/line/digit_collection.h"
#include "tellanlib200/phrases/play_lists.h"

namespace tellan::calls {

using Kind = PromptMessage::Kind;

DialogueContext Prompts::Dialogue(const PortContext& c, DispatcherHost& host,
                                  ControlEvents* events) {
  return {c, host, events, &Record(c.port).autoClear, lists_};
}

std::optional<int16_t> Prompts::Apply(const DialogueContext& d, PromptMessage message) {
  PromptRecord& r = Record(d.port.port);
  message.listEmpty = PlayListEmpty(lists_, d.port.port);
  PromptStep step = PromptTransition(r, message);
  r.state.Set(step.next);
  r.attempt = step.attempt;
  r.confirmAttempt = step.confirmAttempt;
  r.value = std::move(step.value);
  return Carry(d, step.actions);
}

int16_t Prompts::Settings(int port, const std::string& playbackPhrase,
                          const std::string& confirmationPhrase, const std::string& retryDigit,
                          const std::string& confirmationDigit, const std::string& cancelDigit) {
  PromptRecord& r = Record(port);
  r.playbackPhrase = playbackPhrase;
  r.confirmationPhrase = confirmationPhrase;
  r.retryDigit = retryDigit;
  r.confirmationDigit = confirmationDigit;
  r.cancelDigit = cancelDigit;
  return kPromptSettingsStored;
}

int16_t Prompts::Start(const PortContext& c, DispatcherHost& host, const PromptRequest& request) {
  if (request.timeOut < 0 || request.interDigitTimeOut < 0) return kPromptNegativeTimeOut;
  PromptRecord& r = Record(c.port);
  const bool replacing = !r.state.Is(PromptState::kNone);
  r.message = request.message;
  r.minDigits = request.minDigits;
  r.maxDigits = request.maxDigits;
  r.timeOut = request.timeOut;
  r.interDigitTimeOut = request.interDigitTimeOut;
  r.termDigits = request.termDigits;
  r.withConfirmation = request.withConfirmation;
  r.withPlayback = request.withPlayback;
  r.retries = request.retries;
  const DialogueContext d = Dialogue(c, host, nullptr);
  if (Apply(d, {.kind = Kind::kStart})) {
    Apply(d, {.kind = Kind::kStartFailed});
    // The prompt the refused start has ended reports its end as PromptAbort would.
    if (replacing) Apply(d, {.kind = Kind::kAbort});
    return kPromptMessageFailed;
  }
  return kPromptStarted;
}

void Prompts::Abort(const PortContext& c, DispatcherHost& host) {
  Apply(Dialogue(c, host, nullptr), {.kind = Kind::kAbort});
}

void Prompts::Reset(int port) {
  PromptRecord& r = Record(port);
  PromptRecord fresh;
  fresh.cancelDigit = r.cancelDigit;
  // A hold left open by a prompt that ran at a shutdown keeps the value from before it, which the
  // next prompt's end gives back.
  fresh.autoClear = r.autoClear;
  r = std::move(fresh);
}

bool Prompts::SayingValue(const PortContext& c) const {
  if (!Record(c.port).state.Is(PromptState::kSayingValue)) return false;
  return lists_ == nullptr || lists_->PhrasesRunning(c);
}

void Prompts::Digits(const StepContext& c, int16_t status) {
  Apply(Dialogue(c, c.host, &c.events),
        {.kind = Kind::kDigits, .value = status, .digits = line::ReadDigits(c.library, c.port)});
}

void Prompts::AfterPlay(const StepContext& c, int16_t status) {
  if (PlayRuns(c)) return;
  Apply(Dialogue(c, c.host, &c.events),
        {.kind = Kind::kPlayEnded, .value = status, .digits = line::ReadDigits(c.library, c.port)});
}

void Prompts::Done(const StepContext& c, int16_t status) {
  Apply(Dialogue(c, c.host, &c.events), {.kind = Kind::kDone, .value = status});
}

void Prompts::Speak(const StepContext& c) {
  const DialogueContext d = Dialogue(c, c.host, &c.events);
  if (Apply(d, {.kind = Kind::kSpeak})) Apply(d, {.kind = Kind::kValueNotSaid});
}

void Prompts::ValueSaid(const StepContext& c) {
  Apply(Dialogue(c, c.host, &c.events), {.kind = Kind::kValueSaid});
}

}  // namespace tellan::calls
