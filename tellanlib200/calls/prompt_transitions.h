#pragma once
// The prompt's state machine: one function from (record, message) to (next state, actions). It
// reads the record's settings and what the message brings (the digits in the buffer, whether the
// play list is empty) and decides; Prompts (prompt.h) carries the actions out.
//
// A prompt plays its message (a file, "@" for the port's play list, or nothing) and collects a
// value of min to max digits; a short entry is asked again while attempts remain. It can then
// play a phrase and say the value back, and ask the caller to confirm it (confirmation digit),
// enter it again (retry digit) or cancel (cancel digit). For its whole run AutoClearDigits is
// false, so the digit that interrupts the message counts as the value's first digit. OnPrompt
// tells the result.
#include <cstdint>
#include <string>

#include "tellanlib200/calls/dialogue_actions.h"
#include "tellanlib200/channel/port_state.h"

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

// The pause before the value said back, in ms.
inline constexpr std::int32_t kPauseBeforeValue = 400;
// The most digits of an answer to the confirmation.
inline constexpr std::int16_t kConfirmationDigits = 5;

struct PromptRecord {
  PortState<PromptState> state;
  std::int16_t attempt = 0;         // entry attempt, from 1
  std::int16_t confirmAttempt = 0;  // confirmation attempt, from 1
  std::string value;                // the digits entered
  AutoClearHold autoClear;          // AutoClearDigits as it was before the prompt
  // PromptStart
  std::string message;  // a file, "@" for the play list, "" for none
  std::string termDigits;
  std::int16_t minDigits = 0;
  std::int16_t maxDigits = 0;
  std::int16_t timeOut = 10000;           // ms
  std::int16_t interDigitTimeOut = 5000;  // ms
  std::int16_t retries = 1;               // entry attempts, and confirmation attempts, allowed
  bool withConfirmation = false;
  bool withPlayback = false;
  // PromptSettings
  std::string playbackPhrase;
  std::string confirmationPhrase;
  std::string confirmationDigit = "*";
  std::string retryDigit = "#";
  std::string cancelDigit;  // none until set: only a time-out cancels
};

struct PromptMessage {
  enum class Kind : std::uint8_t {
    kStart,         // PromptStart, once the record holds its arguments
    kStartFailed,   // the message of a start could not be played
    kAbort,         // PromptAbort
    kPlayEnded,     // pmPlayStop, no list running and the value not being said
    kDigits,        // pmDigitsDone
    kDone,          // pmPromptDone
    kSpeak,         // pmPromptSpeak
    kValueSaid,     // the phrases saying the value have ended
    kValueNotSaid,  // the value could not be said (nothing to say, no phrase)
  };
  Kind kind = Kind::kStart;
  std::int16_t value = 0;  // kPlayEnded: TxStopStatus; kDigits: TxWaitDigit; kDone: TxPromptType
  std::string digits{};    // kPlayEnded, kDigits: the port's digit buffer
  bool listEmpty = false;  // the port's play list has no item (a message "@" plays nothing)
};

struct PromptStep {
  PromptState next = PromptState::kNone;
  std::int16_t attempt = 0;
  std::int16_t confirmAttempt = 0;
  std::string value;
  DialogueActions actions;
};

PromptStep PromptTransition(const PromptRecord& record, const PromptMessage& message);

}  // namespace tellan::calls
