#pragma once
// VirtualExchange: the telephone exchange behind the simulated boards. It serves every line in
// exchange mode (virtual_line.h); lines in scripted mode it leaves alone.
//
// Numbering plan: port p is number 200 + p ("201" ... "240"); far-end phones take any other
// number of 1 to 20 digits. A line that goes off hook hears dial tone; the digits it dials, as
// DTMF in its sound or as pulses (loop breaks), are collected, and as soon as they are a number
// that no longer number begins with, the call is routed (after an inter-digit pause of 4 s when
// a longer number might follow). After 1 s:
//   - to an idle port: the port rings (1 s on, 4 s off, ring events every 50 ms while a burst
//     lasts), after its caller identification when the port has it on; the caller hears
//     ring-back in step with the ringing; when the port goes off hook the two lines are
//     connected, sound flowing both ways;
//   - to a far-end phone: it behaves as far_end_phone.h says;
//   - to a busy port (off hook or in a call), a busy phone, a scripted port or a number that does
//     not exist: busy tone.
// When one side of a call hangs up (its loop open for 1 s; shorter breaks are hook flashes, which
// the exchange ignores in a call and take as a fresh dial tone while dialling) the other side,
// if it is an off-hook port, gets the line-off signal (card event 0x27) and then busy tone until
// it hangs up; a ringing port stops ringing.
// Outside callers ring a port (CallPort) with caller identification sent before the first ring:
// DTMF "A" + digits + "C", or MFP digits + "#". An outside caller is either scripted here (a
// PhoneBehaviour) or an OutsideLine (outside_line.h: a SIP trunk's call), whose sound it gives
// and takes step by step. With an outside route set (SetOutsideRoute), a dialled number that is
// neither a port's nor a phone's goes to it instead of busy tone; the caller then hears nothing
// until the outside reports ringing (ring-back, or its early media), answer (connected) or a
// failure (busy tone).
//
// Time is the card side's: Step() runs once per card step (2 ms), after every engine's step,
// and reads what each line sent in that step. Deterministic: the exchange has no other clock and
// its only randomness is seeded.
//
// Thread-safe: Step() runs on the card side's part; the other members may be called from any
// thread. Lock order: the exchange, then a line (never the other way).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tellansim/exchange/exchange_tones.h"
#include "tellansim/exchange/far_end_phone.h"
#include "tellansim/exchange/outside_line.h"
#include "tellansim/line/virtual_line.h"
#include "tellansim/signals/digit_signals.h"
#include "tellansim/signals/pulse_dialling.h"

namespace tellan::sim {

inline constexpr int kPortNumberBase = 200;

struct ExchangeTiming {
  std::chrono::milliseconds postDial{1000};    // from the routed number to the first ring
  std::chrono::milliseconds interDigit{4000};  // a number a longer one might follow waits this
  std::chrono::milliseconds ringEventEvery{50};
  std::chrono::milliseconds callerIdDigitOn{100};
  std::chrono::milliseconds callerIdDigitOff{100};
  std::chrono::milliseconds callerIdToRing{500};  // from the last identification digit
  std::chrono::milliseconds phoneAnswers{500};    // after the end of the ring it answers at
};

// Caller identification sent to a ringing port before the first ring.
struct CallerId {
  enum class Format : std::uint8_t { kNone, kDtmf, kMf };
  Format format = Format::kNone;
  std::string digits;  // '0'-'9' (DTMF also 'A'-'D', '*', '#')
};

class VirtualExchange {
 public:
  // The port a line serves now (0: none yet), by the line's index in `lines`.
  using PortOfLine = std::function<int(std::size_t line)>;

  VirtualExchange(std::vector<VirtualLine*> lines, PortOfLine portOfLine,
                  ExchangeTiming timing = {});
  ~VirtualExchange();
  VirtualExchange(const VirtualExchange&) = delete;
  VirtualExchange& operator=(const VirtualExchange&) = delete;

  static std::string NumberOfPort(int port);

  // ---- Far-end phones ----
  // False (nothing changes) for a number that is not 1 to 20 digits '0'-'9' or is a port's.
  bool SetPhone(const std::string& number, PhoneBehaviour behaviour);
  bool RemovePhone(const std::string& number);

  // ---- Calls from outside ----
  enum class CallResult : std::uint8_t { kRinging, kBusy, kNoSuchPort, kScripted };
  // An outside caller (number `from`, "" for none) rings `port`, sending `callerId` first;
  // once answered it behaves as `caller` says (speech, fax).
  CallResult CallPort(int port, const CallerId& callerId, const std::string& from = "",
                      const PhoneBehaviour& caller = {});
  // An outside line rings `port`: its sound comes and goes through `outside`, which hears of the
  // answer and of the end of the call (outside_line.h).
  CallResult CallPort(int port, const CallerId& callerId, const std::string& from,
                      std::shared_ptr<OutsideLine> outside);
  // The far end of the port's call (an outside caller or a phone) hangs up. False when the port
  // is in no call with one.
  bool HangUpFarEnd(int port);
  // The outside line hangs up (or gives up ringing): its call ends as when a phone hangs up.
  // False when it is in no call (the call has ended already). Ended() is not called for it.
  bool HangUpOutside(const OutsideLine* outside);

  // ---- Calls to the outside ----
  // Decides who takes a dialled `number` the exchange does not know, called by `from` (the
  // caller's number): an outside line, or null (busy tone). Runs in the exchange's step with its
  // lock held (outside_line.h).
  using OutsideRoute = std::function<std::shared_ptr<OutsideLine>(const std::string& number,
                                                                  const std::string& from)>;
  void SetOutsideRoute(OutsideRoute route);
  // What an outside line that was called reports: it rings (the caller hears ring-back, or the
  // early media once it has some), it answered (connected), it failed (busy tone). False when it
  // is in no call.
  bool OutsideRinging(const OutsideLine* outside);
  bool OutsideAnswered(const OutsideLine* outside);
  bool OutsideFailed(const OutsideLine* outside);
  // Caller identification the port gets on calls from other ports: DTMF "A1" + the caller's
  // number + "C", or MFP the number + "#" (kNone: none, the start value). False (nothing
  // changes) for a port that no line serves.
  bool SetCallerIdDelivery(int port, CallerId::Format format);

  // ---- What it knows ----
  // The numbering plan and the calls, one line each:
  //   "port P NUMBER scripted|idle|dial-tone|dialling DIGITS|busy-tone|in-call"
  //   "phone NUMBER answers after N ring(s) [SPEECH] [then hangs up]|busy|never answers|
  //    fax after N ring(s)"
  //   "call FROM -> TO setting-up|caller-id|ringing|connected"
  std::vector<std::string> Describe() const;
  // The state word of a port as Describe gives it ("" when no line serves the port).
  std::string PortState(int port) const;
  bool Connected(int portA, int portB) const;

  // ---- Card side ----
  void Step();

 private:
  struct Party {
    bool isLine = false;
    std::size_t line = 0;
    std::string number;
    PhoneBehaviour phone;
    std::unique_ptr<PhoneVoice> voice;
    std::shared_ptr<OutsideLine> outside;  // a far end beyond the exchange
  };
  enum class CallState : std::uint8_t { kSettingUp, kCallerId, kRinging, kConnected };
  struct Call {
    int id = 0;
    Party caller;
    Party callee;
    CallState state = CallState::kSettingUp;
    std::int64_t since = 0;  // sample the state began
    CallerId callerId;
    std::int64_t callerIdEnds = 0;
    StepBlock callerSound{};  // what each side sends this step
    StepBlock calleeSound{};
  };
  enum class Phase : std::uint8_t { kIdle, kDialling, kCall, kBusyTone };
  struct LineState;

  CallResult CallPortFrom(int port, const CallerId& callerId, const std::string& from,
                          const PhoneBehaviour& caller, std::shared_ptr<OutsideLine> outside);

  // All below run with mutex_ held.
  bool RouteOutside(std::size_t line, const std::string& number);
  std::optional<std::size_t> LineOfPort(int port) const;
  void OnLoopEvent(std::size_t line, const LoopWatcher::Event& event);
  void AddDigit(std::size_t line, std::uint16_t code);
  void RouteIfComplete(std::size_t line, bool timedOut);
  void Route(std::size_t line, const std::string& number);
  void ToBusyTone(std::size_t line);
  void ToIdle(std::size_t line);
  void Connect(Call& call);
  void EndCall(int id, bool callerLeft);
  // False when the call has ended (a phone hung up).
  bool AdvanceCall(Call& call);
  void StartRinging(Call& call);
  void SendCallerId(Call& call);
  // A phone's or a line's sound for this step; false when a phone has hung up.
  bool SoundOf(Party& party, bool called, StepBlock& out);
  Call* CallOf(std::size_t line);
  bool PartyIsLine(const Party& party, std::size_t line) const;
  Call* CallOfOutside(const OutsideLine* outside);
  std::string LineStateWord(std::size_t line) const;
  std::int64_t Samples(std::chrono::milliseconds ms) const { return ms.count() * 8; }

  const std::vector<VirtualLine*> lines_;
  const PortOfLine portOfLine_;
  const ExchangeTiming timing_;

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<LineState>> state_;
  std::map<std::string, PhoneBehaviour> phones_;
  std::map<int, CallerId::Format> callerIdByPort_;
  std::map<int, Call> calls_;
  OutsideRoute outsideRoute_;
  int nextCall_ = 1;
  std::int64_t now_ = 0;  // samples since the exchange started
};

}  // namespace tellan::sim
