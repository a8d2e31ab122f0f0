#pragma once
// What a menu or a prompt does on its port when it moves from one state to the next: the
// actions its transition function returns, and the one routine that carries them out.
//
// The transition functions (menu_transitions.h, prompt_transitions.h) only decide; this file
// acts. A play or a digit collection that cannot start is answered the way its action says:
// by posting the message the finished operation would have posted (so the dialogue moves on or
// ends instead of waiting), or by telling the owner, which feeds the failure to its transition.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tellanlib200/channel/control_events.h"
#include "tellanlib200/channel/sequence_hooks.h"
#include "tellanlib200/dispatch/dispatcher_host.h"

namespace tellan::phrases {
class PlayLists;
}

namespace tellan::calls {

// What happens when a play or a digit collection cannot start.
struct OnFailure {
  enum class Kind : std::uint8_t {
    kPost,    // post `code`(`value`) for the port
    kReport,  // tell the owner (the action list stops there)
  };
  Kind kind = Kind::kPost;
  std::uint16_t code = 0;
  std::int16_t value = 0;
};
OnFailure PostOnFailure(std::uint16_t code, std::int16_t value);
OnFailure ReportFailure();

namespace act {

// Pulse and answer detection off, DTMF digits, call progress on, and no digit collection left
// (the collection ended, both of its timers stopped): how a menu or prompt readies the line.
struct Prepare {};
struct DisablePulseDetection {};
// The end of a dialogue: pulse and answer detection off, no digit collection left.
struct EndDetections {};
// A file that plays on the port is stopped (its stop is posted). With `dropWaitingList`, a play
// list waiting for its next item (the dialogue's message) is dropped as well.
struct StopPlay {
  bool dropWaitingList = false;
};
struct ClearDigits {};
// The digit buffer becomes `digits`.
struct KeepDigits {
  std::string digits;
};
// PlayFile(file, terms, origin 0) with the control's ForcePlay and AutoClearDigits.
struct PlayFile {
  std::string file;
  std::string terms;
  OnFailure failure;
};
// PlayList(terms): the port's play list.
struct PlayList {
  std::string terms;
  OnFailure failure;
};
// PlayNumber(value, "", pause): the value said digit by digit.
struct SayNumber {
  std::string value;
  std::int32_t pauseMs = 0;
  OnFailure failure;
};
// GetDigits with the control's AutoClearDigits.
struct GetDigits {
  std::int16_t maxDigits = 0;
  std::string terms;
  std::int32_t timeOutMs = 0;
  std::int32_t interDigitMs = 0;
  OnFailure failure;
};
struct Post {
  std::uint16_t code = 0;
  std::int16_t value = 0;
};
// A prompt's hold on AutoClearDigits: the property is kept aside (unless already held) and set
// to false; Restore gives the kept value back, once.
struct HoldAutoClear {};
struct RestoreAutoClear {};
struct FireOnMenu {
  std::string option;
  std::int16_t status = 0;
};
struct FireOnPrompt {
  std::string value;
  std::int16_t status = 0;
};

}  // namespace act

using DialogueAction =
    std::variant<act::Prepare, act::DisablePulseDetection, act::EndDetections, act::StopPlay,
                 act::ClearDigits, act::KeepDigits, act::PlayFile, act::PlayList, act::SayNumber,
                 act::GetDigits, act::Post, act::HoldAutoClear, act::RestoreAutoClear,
                 act::FireOnMenu, act::FireOnPrompt>;
using DialogueActions = std::vector<DialogueAction>;

// An action as text, e.g. "PlayFile(menu.wav,@)" or "Post(pmMenuDone,3)": how the tests and a
// trace read them.
std::string Describe(const DialogueAction& action);
std::vector<std::string> Describe(const DialogueActions& actions);

// A prompt's hold on the AutoClearDigits property.
struct AutoClearHold {
  bool held = false;
  bool saved = false;
};

// Where the actions run: the port, the control's members, its events (none when a method runs
// them: methods fire no event), the prompt's AutoClearDigits hold and the port's lists.
struct DialogueContext {
  PortContext port;
  DispatcherHost& host;
  ControlEvents* events = nullptr;
  AutoClearHold* autoClear = nullptr;
  phrases::PlayLists* lists = nullptr;
};

// Carries out `actions` in order on the control's thread, without libraryLock held (each action
// takes it for what the event reader shares). Returns the result of the first action whose
// failure is to be reported (the rest is then left undone), or nullopt when none failed so.
std::optional<std::int16_t> Carry(const DialogueContext& context, const DialogueActions& actions);

// Whether the port's play list is empty (no lists: empty).
bool PlayListEmpty(const phrases::PlayLists* lists, int port);

// Whether a file plays on the port. While one does, the stop being handled is that of an
// earlier play (one that ForcePlay or StopPlayFile replaced), not of the dialogue's own.
bool PlayRuns(const PortContext& c);

}  // namespace tellan::calls
