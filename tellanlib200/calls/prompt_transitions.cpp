#include "tellanlib200/calls/prompt_transitions.h"

#include "tellanlib200/channel/port_message.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan::calls {
namespace {

using Kind = PromptMessage::Kind;

bool IsTimeOut(std::int16_t status) {
  return status == edDigitTimeOut || status == edInterDigitTimeOut;
}

// An answer digit as set; an empty setting is no digit and matches nothing.
bool Is(const std::string& answer, const std::string& setting) {
  return !setting.empty() && answer == setting;
}

// A step from the record as it stands: same state, attempts and value, no action yet.
PromptStep Stay(const PromptRecord& r) {
  return {r.state.Get(), r.attempt, r.confirmAttempt, r.value, {}};
}

// The message again (or for the first time): "@" the play list, "" nothing; a message with
// nothing to play is passed over as if it had been played.
void PlayMessage(const PromptRecord& r, bool listEmpty, const OnFailure& failure,
                 DialogueActions& actions) {
  if (r.message.starts_with('@')) {
    if (listEmpty) {
      actions.push_back(act::Post{pmPlayStop, ssNormal});
    } else {
      actions.push_back(act::PlayList{"@", failure});
    }
  } else if (r.message.empty()) {
    actions.push_back(act::Post{pmPlayStop, ssNormal});
  } else {
    actions.push_back(act::PlayFile{r.message, "@", failure});
  }
}

// A phrase of the prompt's own, or its substitute when there is none: the play stop.
void PlayPhrase(const std::string& phrase, const std::string& terms, DialogueActions& actions) {
  if (phrase.empty()) {
    actions.push_back(act::Post{pmPlayStop, ssNormal});
  } else {
    actions.push_back(act::PlayFile{phrase, terms, PostOnFailure(pmPlayStop, ssNormal)});
  }
}

void Finish(PromptStep& s, std::int16_t status) {
  s.actions.push_back(act::Post{pmPromptDone, status});
}

// Another entry attempt: the message again and a fresh value. A message that cannot be played
// again ends the prompt (OnPrompt with mpAborted), so the application hears of it and
// AutoClearDigits gets its value back.
void Retry(const PromptRecord& r, bool listEmpty, PromptStep& s) {
  s.attempt = static_cast<std::int16_t>(s.attempt + 1);
  s.next = PromptState::kMessage;
  s.actions.push_back(act::Prepare{});
  s.actions.push_back(act::ClearDigits{});
  PlayMessage(r, listEmpty, PostOnFailure(pmPromptDone, mpAborted), s.actions);
}

void Confirmation(const PromptRecord& r, PromptStep& s) {
  s.next = PromptState::kConfirmation;
  s.confirmAttempt = static_cast<std::int16_t>(s.confirmAttempt + 1);
  s.actions.push_back(act::ClearDigits{});
  PlayPhrase(r.confirmationPhrase, r.cancelDigit + r.retryDigit + r.confirmationDigit, s.actions);
}

void AfterEntry(const PromptRecord& r, PromptStep& s) {
  if (r.withPlayback) {
    s.next = PromptState::kPlayback;
    PlayPhrase(r.playbackPhrase, "", s.actions);
  } else if (r.withConfirmation) {
    Confirmation(r, s);
  } else {
    Finish(s, mpOk);
  }
}

void TakeValue(const std::string& digits, const PromptRecord& r, PromptStep& s) {
  s.value = digits;
  s.actions.push_back(act::ClearDigits{});
  AfterEntry(r, s);
}

PromptStep Start(const PromptRecord& r, const PromptMessage& m) {
  PromptStep s{PromptState::kMessage, 1, 1, "", {act::HoldAutoClear{}, act::Prepare{}}};
  PlayMessage(r, m.listEmpty, ReportFailure(), s.actions);
  return s;
}

PromptStep Abort(const PromptRecord& r) {
  PromptStep s = Stay(r);
  s.next = PromptState::kNone;
  s.actions = {act::EndDetections{}, act::StopPlay{!r.state.Is(PromptState::kNone)},
               act::RestoreAutoClear{}, act::Post{pmPromptDone, mpAborted}};
  return s;
}

PromptStep PlayEnded(const PromptRecord& r, const PromptMessage& m) {
  PromptStep s = Stay(r);
  switch (r.state.Get()) {
    case PromptState::kMessage:
      if (!m.digits.empty() && r.maxDigits == 1) {
        // The digit that stopped the message is the whole value.
        TakeValue(m.digits, r, s);
      } else {
        s.value = m.digits;
        s.next = PromptState::kEntry;
        s.actions.push_back(act::GetDigits{r.maxDigits, r.termDigits, r.timeOut,
                                           r.interDigitTimeOut,
                                           PostOnFailure(pmPromptDone, mpAborted)});
      }
      break;
    case PromptState::kPlayback: s.actions.push_back(act::Post{pmPromptSpeak, 0}); break;
    case PromptState::kSayingValue:  // the phrases ended without word (stopped): said
    case PromptState::kValueSaid:
      s.next = PromptState::kValueSaid;
      if (r.withConfirmation) {
        Confirmation(r, s);
      } else {
        Finish(s, mpOk);
      }
      break;
    case PromptState::kConfirmation:
      // A digit that stopped the phrase is the answer already (pmDigitsDone follows).
      if (m.value != ssDigitReceived) {
        s.actions.push_back(
            act::GetDigits{kConfirmationDigits, r.cancelDigit + r.retryDigit + r.confirmationDigit,
                           r.timeOut, r.interDigitTimeOut, PostOnFailure(pmPromptDone, mpAborted)});
      }
      break;
    case PromptState::kNone:
    case PromptState::kEntry: break;
  }
  return s;
}

PromptStep EntryDigits(const PromptRecord& r, const PromptMessage& m, PromptStep s) {
  if (m.value == edMaxDigits || m.value == edTermDigit) {
    TakeValue(m.digits, r, s);
  } else if (IsTimeOut(m.value)) {
    if (static_cast<int>(m.digits.size()) >= r.minDigits) {
      TakeValue(m.digits, r, s);
    } else if (r.attempt < r.retries) {
      Retry(r, m.listEmpty, s);
    } else {
      Finish(s, mpRetriesExceeded);
    }
  }
  // A digit over the message: the entry it started is still running.
  return s;
}

PromptStep ConfirmationDigits(const PromptRecord& r, const PromptMessage& m, PromptStep s) {
  const std::string d = m.digits.size() > 1 ? m.digits.substr(1) : m.digits;
  if (IsTimeOut(m.value) || Is(d, r.cancelDigit)) {
    Finish(s, mpCanceled);
  } else if (d.empty()) {
    // No answer yet: the report of the digit that stopped the message before the confirmation.
  } else if (Is(d, r.confirmationDigit)) {
    Finish(s, mpOk);
  } else if (s.confirmAttempt > r.retries) {
    // The retry digit, or an answer that is none of the three, once no attempt is left.
    Finish(s, mpRetriesExceeded);
  } else if (Is(d, r.retryDigit)) {
    s.attempt = 1;
    Retry(r, m.listEmpty, s);
  } else {
    // An answer that is none of the three: the question again, as one more attempt.
    Confirmation(r, s);
  }
  return s;
}

PromptStep Digits(const PromptRecord& r, const PromptMessage& m) {
  PromptStep s = Stay(r);
  s.actions.push_back(act::DisablePulseDetection{});
  switch (r.state.Get()) {
    case PromptState::kEntry: return EntryDigits(r, m, std::move(s));
    case PromptState::kConfirmation: return ConfirmationDigits(r, m, std::move(s));
    default: return s;
  }
}

PromptStep Done(const PromptRecord& r, const PromptMessage& m) {
  PromptStep s = Stay(r);
  // A result that was on its way when the prompt was aborted belongs to no prompt any more (the
  // abort's own mpAborted is reported all the same).
  if (r.state == PromptState::kNone && m.value != mpAborted) return s;
  s.next = PromptState::kNone;
  if (m.value != mpOk) s.value.clear();
  s.actions = {act::EndDetections{}, act::RestoreAutoClear{}, act::FireOnPrompt{s.value, m.value}};
  return s;
}

PromptStep Speak(const PromptRecord& r) {
  PromptStep s = Stay(r);
  // Posted by the end of the playback phrase; after an abort it finds no prompt.
  if (r.state != PromptState::kPlayback) return s;
  if (r.value.empty()) {
    s.next = PromptState::kValueSaid;
    s.actions.push_back(act::Post{pmPlayStop, ssNormal});
  } else {
    s.next = PromptState::kSayingValue;
    s.actions.push_back(act::SayNumber{r.value, kPauseBeforeValue, ReportFailure()});
  }
  return s;
}

}  // namespace

PromptStep PromptTransition(const PromptRecord& record, const PromptMessage& message) {
  switch (message.kind) {
    case Kind::kStart: return Start(record, message);
    case Kind::kStartFailed: {
      PromptStep s = Stay(record);
      s.next = PromptState::kNone;
      s.actions.push_back(act::RestoreAutoClear{});
      return s;
    }
    case Kind::kAbort: return Abort(record);
    case Kind::kPlayEnded: return PlayEnded(record, message);
    case Kind::kDigits: return Digits(record, message);
    case Kind::kDone: return Done(record, message);
    case Kind::kSpeak: return Speak(record);
    case Kind::kValueSaid:
    case Kind::kValueNotSaid: {
      PromptStep s = Stay(record);
      if (record.state != PromptState::kSayingValue) return s;
      s.next = PromptState::kValueSaid;
      // Nothing was said, so no list will re-post a stop: the step after the value comes now.
      if (message.kind == Kind::kValueNotSaid) s.actions.push_back(act::Post{pmPlayStop, ssNormal});
      return s;
    }
  }
  return Stay(record);
}

}  // namespace tellan::calls
