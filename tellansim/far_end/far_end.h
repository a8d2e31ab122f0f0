#pragma once
// FarEnd: the far end of the simulated boards' lines, for programs and their tests — outside
// callers that ring a port, telephones the ports can call, and the keys and hang-up of the party
// on a port's line. Installed with the library (include/tellansim/far_end/far_end.h); a thin
// face of the virtual exchange that serves the simulated lines.
//
// The control reaches boards through a driver kit made when it starts; a FarEnd makes that kit
// (the simulated boards, their lines served by the exchange) and so reaches what is behind it:
//
//   ControlEnvironment env = ControlEnvironment::Simulated();  // virtual time (or Default())
//   sim::FarEnd farEnd;                                        // TELLAN_SIM_BOARDS' boards
//   env.kitFactory = farEnd.KitFactory(env.runtime);
//   CTellanLib200Ctrl ctrl(env);
//   ctrl.SetCardType(ctTBPCI);
//   ctrl.StartTellanLib();
//   farEnd.Call(1, {.number = "1234"});  // port 1 rings, "1234" sent before the first ring
//
// The port numbers are the control's (1 to PortsCount), valid while the library runs; port P
// has the number 200+P on the exchange. Every call answers kNotRunning before the library has
// started the boards (and after it has stopped them). Thread-safe.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tellanlib200/board/driver_kit.h"
#include "tellanlib200/platform/runtime.h"

namespace tellan::sim {

struct FarEndWorld;  // what the kit the control started reaches

// Somebody outside who rings a port.
struct OutsideCaller {
  // The caller's number, sent before the first ring for the port's caller identification (the
  // control reads it on a port that watches the line before it answers: IdleSettings with
  // WatchTrunkBefore). DTMF: "A", the caller's category digit, the number, "C" (the control
  // reports the number alone); MFP: the number and "#". Empty: nothing sent.
  std::string number = {};
  char category = '1';  // DTMF: the caller's category ('1' an ordinary line)
  bool mf = false;      // the number sent as MFP digits ('0'-'9') instead of DTMF
  // What the caller says once the port answers: 16-bit samples at 8000 per second. Empty:
  // silence (Press and Send still reach the line).
  std::vector<std::int16_t> speech = {};
  bool fax = false;  // a calling fax machine (its 1100 Hz tone) instead of a person
};

// A telephone of the exchange, which the ports call by its number.
struct FarEndPhone {
  enum class Kind : std::uint8_t { kAnswers, kBusy, kNeverAnswers, kFax };
  Kind kind = Kind::kAnswers;
  int answerAfterRings = 1;               // kAnswers: picks up at the end of this ring
  std::vector<std::int16_t> speech = {};  // what it says then (empty: two seconds of speech)
  bool hangUpAfterSpeech = false;         // hangs up once it has said it (else stays on the line)
};

// How the party on a line keys digits.
enum class Keys : std::uint8_t { kDtmf, kMf, kPulse };

enum class FarEndResult : std::uint8_t {
  kDone,
  kNotRunning,   // the library has not started the simulated boards (or has stopped them)
  kNoSuchPort,   // no running board serves the port
  kBusy,         // Call: the port's line is in use
  kBadArgument,  // a digit string or phone number the exchange does not take
  kNotInCall,    // HangUp: the port is in no call with a far end
};

// "done", "not running", ... for messages.
const char* FarEndResultText(FarEndResult result);

class FarEnd {
 public:
  // The boards as TELLAN_SIM_BOARDS names them (two four-line box boards and one single-line
  // board when unset), or as `boards` names them ("9080,9080": device ids in scan order).
  FarEnd();
  explicit FarEnd(std::string_view boards);
  ~FarEnd();
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  // The kit factory of a control environment (ControlEnvironment::kitFactory) whose runtime is
  // `runtime`: the control then starts this far end's boards. Throws std::invalid_argument when
  // the boards given at construction do not parse.
  std::function<std::unique_ptr<DriverKit>()> KitFactory(std::shared_ptr<Runtime> runtime);

  // An outside caller rings `port`.
  FarEndResult Call(int port, const OutsideCaller& caller);
  // The party on the far end of the port's call (a caller, a phone) hangs up.
  FarEndResult HangUp(int port);
  // The party on the port's line keys `digits` ('0'-'9', 'A'-'D', '*', '#'; pulses: '0'-'9')
  // into the sound it sends, one after the other.
  FarEndResult Press(int port, std::string_view digits, Keys keys = Keys::kDtmf);
  // The party on the port's line says `samples` (8000 per second), after what it still says.
  FarEndResult Send(int port, std::span<const std::int16_t> samples);

  // A telephone with `number` (1 to 20 digits, not a port's 201-240), replacing one of that
  // number; RemovePhone takes it away.
  FarEndResult SetPhone(const std::string& number, const FarEndPhone& phone);
  FarEndResult RemovePhone(const std::string& number);

  // The exchange as lines of text: the numbering plan, the phones and the calls.
  std::vector<std::string> Describe() const;

 private:
  std::string boards_;
  bool fromEnvironment_ = true;
  std::shared_ptr<FarEndWorld> world_;
};

}  // namespace tellan::sim
