/*
 * Carries out the actions a dialogue's transition has chosen and renders the same actions as text.
 * Carry walks a list in order and hands each action to CarryOne, which picks the handler by the
 * variant's type and calls the line, voice or play list routine behind it. A play or digit
 * collection whose start returns non-zero goes through Failed, which either posts a substitute
 * message and lets the list go on, or makes Carry stop and return the result. Port state shared
 * with the event reader is read here under libraryLock.
 */
#include "tellanlib200/calls/dialogue_actions.h"

#include <mutex>
#include <sstream>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/line/detectors.h"
#include "tellanlib200/line/digit_collection.h"
#include "tellanlib200/phrases/play_lists.h"
#include "tellanlib200/voice/play_file.h"

namespace tellan::calls {

OnFailure PostOnFailure(std::uint16_t code, std::int16_t value) {
  return {OnFailure::Kind::kPost, code, value};
}

// The zero code and value are placeholders: Failed and FailureText both test the kind first and
// return before reading them.
OnFailure ReportFailure() { return {OnFailure::Kind::kReport, 0, 0}; }

namespace {

// A code that FindPortMessage does not know is shown as its decimal number, so the text still
// identifies the message.
std::string MessageName(std::uint16_t code) {
  const PortMessageInfo* info = FindPortMessage(code);
  return info != nullptr ? std::string(info->name) : std::to_string(code);
}

// The text goes just before the closing bracket of the action it belongs to. A PlayFile of
// menu.wav with terms "@" reads "PlayFile(menu.wav,@)" when its failure is reported, and
// "PlayFile(menu.wav,@;else 7(0))" when it posts an unnamed code 7 with value 0.
std::string FailureText(const OnFailure& f) {
  if (f.kind == OnFailure::Kind::kReport) return "";
  return ";else " + MessageName(f.code) + "(" + std::to_string(f.value) + ")";
}

// Joins one lambda per action type into a single visitor, so overload resolution on the held type
// selects the handler. An action type added to DialogueAction without a matching lambda here does
// not compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Clang 14 does not deduce an aggregate's template arguments by itself.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The digit collection ends without a report: both of its timers stop.
void EndCollection(const PortContext& c) { line::EndCollectionQuietly(c.library, c.port); }

// A failed play or collection: posted, or reported to the owner (true).
bool Failed(const DialogueContext& d, const OnFailure& failure) {
  if (failure.kind == OnFailure::Kind::kReport) return true;
  // The substitute message takes the same route as an act::Post. Returning false tells the handler
  // to count the action as dealt with, so the rest of the list still runs.
  d.port.library.Report(d.port.port, failure.code, failure.value);
  return false;
}

// The properties are read when the play action runs, not when the transition built the list, so
// the order of actions that change them matters.
voice::PlayOptions PlayOptionsOf(const DispatcherHost& host) {
  return {.forcePlay = host.ForcePlay(), .autoClearDigits = host.AutoClearDigits()};
}

// The port's play list, or the value said back (digit by digit, as PlayNumber says it): the
// lists' own starts, with the control's properties. Without lists nothing plays.
int16_t StartPlayList(const DialogueContext& d, const std::string& terms) {
  // Returned in place of a start result, so the caller judges a port without lists by the same
  // non-zero test as a start that was tried.
  if (d.lists == nullptr) return phrases::kNothingToPlay;
  return d.lists->StartPlayList(d.port, terms, phrases::SettingsOf(d.host));
}

int16_t StartSayNumber(const DialogueContext& d, const std::string& value, int32_t pauseMs) {
  if (d.lists == nullptr) return phrases::kNothingToPlay;
  return d.lists->Speak(d.port, phrases::SpokenKind::kNumber, value, "", "", pauseMs,
                        phrases::SettingsOf(d.host));
}

// One action; the result of a failure to report, or nullopt.
std::optional<int16_t> CarryOne(const DialogueContext& d, const DialogueAction& action) {
  Library& library = d.port.library;
  const int port = d.port.port;
  return std::visit(Overloaded{
                        [&](const act::Prepare&) -> std::optional<int16_t> {
                          line::DisablePulseDetection(library, port);
                          line::DisableAnswerDetection(library, port);
                          line::SetDetectionType(library, port, dtDTMF);
                          line::EnableCallProgress(library, port, d.host.FrequencyTime());
                          EndCollection(d.port);
                          return std::nullopt;
                        },
                        [&](const act::DisablePulseDetection&) -> std::optional<int16_t> {
                          line::DisablePulseDetection(library, port);
                          return std::nullopt;
                        },
                        [&](const act::EndDetections&) -> std::optional<int16_t> {
                          line::DisablePulseDetection(library, port);
                          line::DisableAnswerDetection(library, port);
                          EndCollection(d.port);
                          return std::nullopt;
                        },
                        [&](const act::StopPlay& a) -> std::optional<int16_t> {
                          bool playing = false;
                          {
                            // One lock spans both the test and the dropping of the list, so code
                            // that takes libraryLock cannot change the play or the item timer
                            // between them. StopPlayFile is called after the scope has closed.
                            std::lock_guard lock(library.libraryLock);
                            playing = d.port.entry.play.Running();
                            if (a.dropWaitingList && !playing && d.port.entry.itemTimer.Running()) {
                              // A play list between two of its files: nothing plays that could be
                              // stopped, so the list itself is dropped before its next file starts.
                              d.port.entry.itemTimer.Stop();
                              // The timer is stopped first, so it is no longer running for a list
                              // that has been abandoned.
                              library.ListHook().Abandon(d.port);
                            }
                          }
                          if (playing) voice::StopPlayFile(library, port);
                          return std::nullopt;
                        },
                        [&](const act::ClearDigits&) -> std::optional<int16_t> {
                          line::ClearDigits(library, port);
                          return std::nullopt;
                        },
                        [&](const act::KeepDigits& a) -> std::optional<int16_t> {
                          line::KeepDigits(library, port, a.digits);
                          return std::nullopt;
                        },
                        [&](const act::PlayFile& a) -> std::optional<int16_t> {
                          const int16_t result = voice::PlayFile(library, port, a.file, a.terms, 0,
                                                                 PlayOptionsOf(d.host));
                          // The order of the test matters: Failed may post a message, so it must
                          // be asked only after a non-zero result. With result 5, a posting
                          // failure sends its message and yields nullopt, while a reporting one
                          // yields 5.
                          if (result != 0 && Failed(d, a.failure)) return result;
                          return std::nullopt;
                        },
                        [&](const act::PlayList& a) -> std::optional<int16_t> {
                          const int16_t result = StartPlayList(d, a.terms);
                          if (result != 0 && Failed(d, a.failure)) return result;
                          return std::nullopt;
                        },
                        [&](const act::SayNumber& a) -> std::optional<int16_t> {
                          const int16_t result = StartSayNumber(d, a.value, a.pauseMs);
                          if (result != 0 && Failed(d, a.failure)) return result;
                          return std::nullopt;
                        },
                        [&](const act::GetDigits& a) -> std::optional<int16_t> {
                          const int16_t result =
                              line::GetDigits(library, port, a.maxDigits, a.terms, a.timeOutMs,
                                              a.interDigitMs, d.host.AutoClearDigits());
                          if (result != 0 && Failed(d, a.failure)) return result;
                          return std::nullopt;
                        },
                        [&](const act::Post& a) -> std::optional<int16_t> {
                          library.Report(port, a.code, a.value);
                          return std::nullopt;
                        },
                        [&](const act::HoldAutoClear&) -> std::optional<int16_t> {
                          // Only the first hold saves the property. Without this test a second
                          // hold would save the false set by the first: starting from true, two
                          // holds and one restore must give back true.
                          if (d.autoClear != nullptr && !d.autoClear->held) {
                            d.autoClear->saved = d.host.AutoClearDigits();
                            d.autoClear->held = true;
                          }
                          d.host.StoreAutoClearDigits(false);
                          return std::nullopt;
                        },
                        [&](const act::RestoreAutoClear&) -> std::optional<int16_t> {
                          // Clearing the flag makes a repeated restore do nothing, so it cannot
                          // overwrite a value set after the first one.
                          if (d.autoClear != nullptr && d.autoClear->held) {
                            d.host.StoreAutoClearDigits(d.autoClear->saved);
                            d.autoClear->held = false;
                          }
                          return std::nullopt;
                        },
                        [&](const act::FireOnMenu& a) -> std::optional<int16_t> {
                          if (d.events != nullptr)
                            d.events->OnMenu(static_cast<int16_t>(port), a.option, a.status);
                          return std::nullopt;
                        },
                        [&](const act::FireOnPrompt& a) -> std::optional<int16_t> {
                          if (d.events != nullptr) {
                            d.events->OnPrompt(static_cast<int16_t>(port), a.value, a.status);
                          }
                          return std::nullopt;
                        },
                    },
                    action);
}

}  // namespace

// Every handler must return the same type for std::visit. Those that return a bare literal
// therefore state std::string, since const char* would be deduced otherwise; the others build a
// string by concatenation.
std::string Describe(const DialogueAction& action) {
  return std::visit(
      Overloaded{
          [](const act::Prepare&) -> std::string { return "Prepare"; },
          [](const act::DisablePulseDetection&) -> std::string { return "DisablePulseDetection"; },
          [](const act::EndDetections&) -> std::string { return "EndDetections"; },
          [](const act::StopPlay& a) -> std::string {
            return a.dropWaitingList ? "StopPlay(list too)" : "StopPlay";
          },
          [](const act::ClearDigits&) -> std::string { return "ClearDigits"; },
          [](const act::KeepDigits& a) { return "KeepDigits(" + a.digits + ")"; },
          [](const act::PlayFile& a) {
            return "PlayFile(" + a.file + "," + a.terms + FailureText(a.failure) + ")";
          },
          [](const act::PlayList& a) {
            return "PlayList(" + a.terms + FailureText(a.failure) + ")";
          },
          [](const act::SayNumber& a) {
            return "SayNumber(" + a.value + "," + std::to_string(a.pauseMs) +
                   FailureText(a.failure) + ")";
          },
          [](const act::GetDigits& a) {
            std::ostringstream os;
            // Both times are in milliseconds: four digits ended by "#", with 5000 and 2000, read
            // "GetDigits(4,#,5000,2000)" when the failure is reported.
            os << "GetDigits(" << a.maxDigits << "," << a.terms << "," << a.timeOutMs << ","
               << a.interDigitMs << FailureText(a.failure) << ")";
            return os.str();
          },
          [](const act::Post& a) {
            return "Post(" + MessageName(a.code) + "," + std::to_string(a.value) + ")";
          },
          [](const act::HoldAutoClear&) -> std::string { return "HoldAutoClear"; },
          [](const act::RestoreAutoClear&) -> std::string { return "RestoreAutoClear"; },
          [](const act::FireOnMenu& a) {
            return "OnMenu(" + a.option + "," + std::to_string(a.status) + ")";
          },
          [](const act::FireOnPrompt& a) {
            return "OnPrompt(" + a.value + "," + std::to_string(a.status) + ")";
          },
      },
      action);
}

std::vector<std::string> Describe(const DialogueActions& actions) {
  std::vector<std::string> out;
  out.reserve(actions.size());
  // One text per action in the same order, so an index means the same step in both lists.
  for (const DialogueAction& a : actions) out.push_back(Describe(a));
  return out;
}

// Actions before the failing one stay done; nothing is rolled back. For StopPlay, PlayFile,
// GetDigits with a reported PlayFile result of 5, the stop has happened, the collection is not
// started and 5 is returned. DialogueOwner::Apply stores the new state before calling this, so
// Begin answers a failure with a further kStartFailed transition.
std::optional<std::int16_t> Carry(const DialogueContext& context, const DialogueActions& actions) {
  for (const DialogueAction& action : actions) {
    if (std::optional<int16_t> failed = CarryOne(context, action)) return failed;
  }
  return std::nullopt;
}

// The null test must come first, as the record is read through the pointer. DialogueOwner::Apply
// puts the answer into the message before each transition, so the transition itself needs no
// access to the lists.
bool PlayListEmpty(const phrases::PlayLists* lists, int port) {
  return lists == nullptr || lists->Record(port).playList.empty();
}

// Takes libraryLock itself, and the answer holds only for the moment it was held.
// DialogueOwner::AfterPlay ignores the stop when this returns true.
bool PlayRuns(const PortContext& c) {
  std::lock_guard lock(c.library.libraryLock);
  return c.entry.play.Running();
}

}  // namespace tellan::calls
