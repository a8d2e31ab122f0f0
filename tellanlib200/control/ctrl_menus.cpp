// Menus, prompts and idle answering: the entry checks, and the hand-over to the sequences in
// calls/ (Menus, Prompts, IdleAnswering), which run them on the port.
#include "tellanlib200/control/control_results.h"
#include "tellanlib200/control/library_process.h"
#include "tellanlib200/control/sequence_members.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

// ---- Menu ----------------------------------------------------------------------------------

int16_t CTellanLib200Ctrl::MenuErrorSettings(int16_t port, const std::string& invalidDigitPhrase,
                                             int16_t invalidDigitRetries,
                                             const std::string& timeOutPhrase) {
  // StartedWithPort fails while the library is stopped and for a port outside 1..PortsCount, so
  // nothing below it sees such a port. With 8 ports, 0 and 9 both end here with kPortCheckFailed
  // and no setting changes.
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // Settings go in under the port number alone, without a port context. The sequence's own answer
  // is returned unchanged, so a refusal there reaches the client.
  return sequences_.menus.ErrorSettings(port, invalidDigitPhrase, invalidDigitRetries,
                                        timeOutPhrase);
}

// Starts a menu on the port and returns the answer of the start, not the caller's choice of digit.
int16_t CTellanLib200Ctrl::MenuStart(int16_t port, const std::string& message,
                                     const std::string& validDigits, int16_t timeOut) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // Gives the sequence its access to this control. The object is local and ends with the call, so
  // Start must not keep a pointer or reference to it.
  SequenceMembers members(*this);
  // ContextOf is given the port number, so it has to stay below the check.
  return sequences_.menus.Start(ContextOf(library_, port), members, message, validDigits, timeOut);
}

int16_t CTellanLib200Ctrl::MenuAbort(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  SequenceMembers members(*this);
  // Abort needs the same context and members as Start, built afresh here because nothing is kept
  // from the MenuStart call.
  sequences_.menus.Abort(ContextOf(library_, port), members);
  // Once the port check has passed the client gets kDone, with no hint whether a menu was running.
  return control_result::kDone;
}

// ---- Prompt --------------------------------------------------------------------------------

int16_t CTellanLib200Ctrl::PromptSettings(int16_t port, const std::string& playbackPhrase,
                                          const std::string& confirmationPhrase,
                                          const std::string& retryDigit,
                                          const std::string& confirmationDigit,
                                          const std::string& cancelDigit) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // Five strings in a row: swapping two of them still compiles, so their order must match Settings
  // exactly.
  return sequences_.prompts.Settings(port, playbackPhrase, confirmationPhrase, retryDigit,
                                     confirmationDigit, cancelDigit);
}

// Passes the request to the prompt sequence in one structure. PromptStart(2, "pin", 4, 6, 10, 3,
// "#", true, false, 2) gives minDigits 4, maxDigits 6, timeOut 10, interDigitTimeOut 3,
// confirmation on, playback off and retries 2.
int16_t CTellanLib200Ctrl::PromptStart(int16_t port, const std::string& message, int16_t minDigit,
                                       int16_t maxDigit, int16_t timeOut, int16_t interdigitTimeOut,
                                       const std::string& termDigits, bool withConfirmation,
                                       bool withPlayback, int16_t retries) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  SequenceMembers members(*this);
  // Naming the fields keeps the neighbouring integers and the two flags from being mixed up. C++
  // requires the names in the order in which the structure declares them, so a new field must be
  // inserted at its declared place.
  return sequences_.prompts.Start(ContextOf(library_, port), members,
                                  {.message = message,
                                   .minDigits = minDigit,
                                   .maxDigits = maxDigit,
                                   .timeOut = timeOut,
                                   .interDigitTimeOut = interdigitTimeOut,
                                   .termDigits = termDigits,
                                   .withConfirmation = withConfirmation,
                                   .withPlayback = withPlayback,
                                   .retries = retries});
}

int16_t CTellanLib200Ctrl::PromptAbort(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  SequenceMembers members(*this);
  // As with menus, the outcome of the abort is not passed on; kDone says just that the port was
  // valid.
  sequences_.prompts.Abort(ContextOf(library_, port), members);
  return control_result::kDone;
}

// ---- Idle answering ------------------------------------------------------------------------

int16_t CTellanLib200Ctrl::IdleSettings(int16_t port, bool autoPickUp, int16_t ringCount,
                                        int16_t pauseAfterPickUp, bool watchTrunkBefore,
                                        bool watchTrunkAfter, int16_t format, int16_t timeOut,
                                        int16_t max, const std::string& termDigits) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // Some names change on the way: max becomes maxDigits, and the watchTrunk pair becomes
  // watchBefore and watchAfter. No value is range-checked here, so negative counts or times reach
  // Configure as given.
  sequences_.idle.Configure(ContextOf(library_, port), {.autoPickUp = autoPickUp,
                                                        .ringCount = ringCount,
                                                        .pauseAfterPickUp = pauseAfterPickUp,
                                                        .watchBefore = watchTrunkBefore,
                                                        .watchAfter = watchTrunkAfter,
                                                        .format = format,
                                                        .timeOut = timeOut,
                                                        .maxDigits = max,
                                                        .termDigits = termDigits});
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::IdleStart(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // Start receives no settings as arguments. They come in through IdleSettings, so a client that
  // wants its own values calls that first. Unlike menus and prompts, idle answering gets no
  // SequenceMembers.
  sequences_.idle.Start(ContextOf(library_, port));
  return control_result::kDone;
}

int16_t CTellanLib200Ctrl::IdleAbort(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // Needs the port's context as Start does, so an abort after the library has stopped fails at the
  // check above.
  sequences_.idle.Abort(ContextOf(library_, port));
  return control_result::kDone;
}

}  // namespace tellan
