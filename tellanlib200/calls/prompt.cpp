/*
 * Stores a port's prompt settings and arguments in its record and turns the dispatcher's steps
 * into messages for PromptTransition, which makes the decisions. Settings outlive a prompt, while
 * Start overwrites the arguments each time, so Settings has to come first to affect the phrases
 * and digits of a run.
 */
#include "tellanlib200/calls/prompt.h"

#include "tellanlib200/calls/dialogue_results.h"
#include "tellanlib200/phrases/play_lists.h"

namespace tellan::calls {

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
  // Checked before the record is touched, so a refused start leaves a running prompt and its
  // arguments as they were.
  if (request.timeOut < 0 || request.interDigitTimeOut < 0) return kPromptNegativeTimeOut;
  PromptRecord& r = Record(c.port);
  // Read before Begin, because the start transition moves the state to kMessage.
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
  return Begin(c, host, replacing, kPromptMessageFailed);
}

void Prompts::Reset(int port) {
  PromptRecord& r = Record(port);
  PromptRecord fresh;
  // The other settings fall back to the record's defaults, such as "*" to confirm and "#" to
  // retry.
  fresh.cancelDigit = r.cancelDigit;
  // A hold left open by a prompt that ran at a shutdown keeps the value from before it, which the
  // next prompt's end gives back.
  fresh.autoClear = r.autoClear;
  r = std::move(fresh);
}

bool Prompts::SayingValue(const PortContext& c) const {
  if (!Record(c.port).state.Is(PromptState::kSayingValue)) return false;
  // Without play lists the state alone decides.
  return Lists() == nullptr || Lists()->PhrasesRunning(c);
}

void Prompts::Speak(const StepContext& c) {
  const DialogueContext d = Dialogue(c, c.host, &c.events);
  // The second transition counts only in kSayingValue, which the first chose for a non-empty
  // value; it posts the play stop that no phrase list will bring.
  if (Apply(d, {.kind = Kind::kSpeak}).failure) Apply(d, {.kind = Kind::kValueNotSaid});
}

// Only moves the state to kValueSaid; the next play stop then asks for confirmation or finishes
// with mpOk.
void Prompts::ValueSaid(const StepContext& c) {
  Apply(Dialogue(c, c.host, &c.events), {.kind = Kind::kValueSaid});
}

}  // namespace tellan::calls
