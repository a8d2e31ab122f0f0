#include "tellanlib200/calls/menu_transitions.h"

#include "tellanlib200/calls/dialogue_results.h"
#include "tellanlib200/channel/port_message.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan::calls {
namespace {

using Kind = MenuMessage::Kind;

bool IsPlayListMessage(const std::string& message) { return message.starts_with('@'); }

// With an invalid-digit phrase any digit stops the message and is then judged; without one only
// a valid digit does, and the others wait in the buffer.
std::string MessageTerms(const MenuRecord& r) {
  return r.invalidDigitPhrase.empty() ? r.validDigits : "@";
}

// One digit left over from before (pressed during the message, or kept in the buffer) comes
// first: of two or more digits the first is dropped.
std::string WithoutLeftover(const std::string& digits) {
  return digits.size() > 1 ? digits.substr(1) : digits;
}

MenuStep Start(const MenuRecord& r, const MenuMessage& m) {
  MenuStep s{MenuState::kListNotStarted, 1, {act::Prepare{}}, 0};
  if (IsPlayListMessage(r.message)) {
    if (m.listEmpty) {
      s.next = MenuState::kNone;
      s.refusal = kMenuListEmpty;
      return s;
    }
    // The menu counts as playing from the list's first item on.
    s.actions.push_back(act::PlayList{MessageTerms(r), ReportFailure()});
    return s;
  }
  s.next = MenuState::kMessage;
  s.actions.push_back(act::PlayFile{r.message, MessageTerms(r), ReportFailure()});
  return s;
}

MenuStep Abort(const MenuRecord& r) {
  // Nothing checks that a menu runs: without one the application hears of an abort all the
  // same. The message of a running menu ends with it, also a play list between two items.
  const bool running = !r.state.Is(MenuState::kNone);
  return {MenuState::kNone,
          r.attempt,
          {act::EndDetections{}, act::StopPlay{running}, act::Post{pmMenuDone, msAborted}},
          0};
}

MenuStep PlayEnded(const MenuRecord& r) {
  if (r.state == MenuState::kTimeOutPhrase) {
    return {MenuState::kMessage, r.attempt, {act::Post{pmMenuDone, kTimeOutPhraseOver}}, 0};
  }
  return {MenuState::kOption,
          r.attempt,
          {act::GetDigits{1, "", r.timeOut, r.timeOut / 2, PostOnFailure(pmMenuDone, msAborted)}},
          0};
}

MenuStep Digits(const MenuRecord& r, const MenuMessage& m) {
  MenuStep s{r.state.Get(), r.attempt, {act::DisablePulseDetection{}}, 0};
  switch (m.value) {
    case edDigitOverMessage:
    case edMaxDigits:
    case edTermDigit: {
      const std::string d = WithoutLeftover(m.digits);
      if (d.size() != m.digits.size()) s.actions.push_back(act::KeepDigits{d});
      if (d.size() == 1 && r.validDigits.find(d.front()) != std::string::npos) {
        s.actions.push_back(act::Post{pmMenuDone, msValidOptionDetected});
        return s;
      }
      s.actions.push_back(act::ClearDigits{});
      if (r.attempt < r.invalidDigitRetries) {
        // A digit during the phrase is judged at once.
        s.actions.push_back(
            act::PlayFile{r.invalidDigitPhrase, "@", PostOnFailure(pmPlayStop, ssNormal)});
        s.attempt = static_cast<std::int16_t>(r.attempt + 1);
      } else {
        s.actions.push_back(act::Post{pmMenuDone, msRetriesExceeded});
      }
      return s;
    }
    case edDigitTimeOut:
    case edInterDigitTimeOut: s.actions.push_back(act::Post{pmMenuDone, msTimeOut}); return s;
    default:
      // The option's collection has no terminating digits and one digit at most, so no other
      // end is known; one that came all the same is nothing the caller did.
      s.actions.push_back(act::Post{pmMenuDone, msAborted});
      return s;
  }
}

MenuStep Done(const MenuRecord& r, const MenuMessage& m) {
  const bool running = !r.state.Is(MenuState::kNone);
  // A result that was on its way when the menu was aborted belongs to no menu any more (the
  // abort's own msAborted is reported all the same).
  if (!running && m.value != msAborted) return {MenuState::kNone, r.attempt, {}, 0};
  if (m.value == msTimeOut) {
    MenuStep s{MenuState::kTimeOutPhrase, r.attempt, {}, 0};
    if (r.timeOutPhrase.empty()) {
      s.actions.push_back(act::Post{pmPlayStop, ssNormal});
    } else {
      s.actions.push_back(act::PlayFile{r.timeOutPhrase, "", PostOnFailure(pmPlayStop, ssNormal)});
    }
    return s;
  }
  const std::string option = m.value == msValidOptionDetected ? WithoutLeftover(m.digits) : "";
  const std::int16_t status =
      m.value == kTimeOutPhraseOver ? static_cast<std::int16_t>(msTimeOut) : m.value;
  return {MenuState::kNone, r.attempt, {act::FireOnMenu{option, status}}, 0};
}

}  // namespace

MenuStep MenuTransition(const MenuRecord& record, const MenuMessage& message) {
  const MenuStep unchanged{record.state.Get(), record.attempt, {}, 0};
  switch (message.kind) {
    case Kind::kStart: return Start(record, message);
    case Kind::kStartFailed: return {MenuState::kNone, record.attempt, {}, 0};
    case Kind::kAbort: return Abort(record);
    case Kind::kListItemStarting:
      if (record.state == MenuState::kListNotStarted) {
        return {MenuState::kMessage, record.attempt, {}, 0};
      }
      return unchanged;
    case Kind::kPlayEnded:
      if (record.state == MenuState::kNone) return unchanged;
      if (message.value == ssDigitReceived) {
        // The digit is judged when its pmDigitsDone comes. A play list that a digit ended in the
        // pause before its first file was the message all the same.
        if (record.state == MenuState::kListNotStarted) {
          return {MenuState::kMessage, record.attempt, {}, 0};
        }
        return unchanged;
      }
      return PlayEnded(record);
    case Kind::kDigits:
      if (record.state == MenuState::kNone || record.state == MenuState::kListNotStarted) {
        return unchanged;
      }
      return Digits(record, message);
    case Kind::kDone: return Done(record, message);
  }
  return unchanged;
}

}  // namespace tellan::calls
