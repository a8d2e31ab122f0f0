#pragma once
// Test helpers for the dispatcher: one log that control events, sequence steps and the host all
// write to, so a test sees what happened in which order.
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tellanlib200/channel/control_events.h"
#include "tellanlib200/dispatch/dispatcher_host.h"
#include "tellanlib200/dispatch/sequence_steps.h"

namespace tellan::test {

struct EventLog {
  // Called at each entry, e.g. to note the time; its text is appended after '@'.
  std::function<std::string()> stamp;
  std::vector<std::string> lines;
  std::vector<std::thread::id> threads;

  template <class... Args>
  void Add(const char* what, Args... args) {
    std::ostringstream os;
    os << what << "(";
    const char* sep = "";
    ((os << sep << args, sep = ","), ...);
    os << ")";
    if (stamp) os << "@" << stamp();
    lines.push_back(os.str());
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> Take() {
    threads.clear();
    return std::exchange(lines, {});
  }
};

// Digits are logged as characters: OnDigitDetected(1,'0').
inline std::string Quoted(int16_t digit) {
  return std::string("'") + static_cast<char>(digit) + "'";
}

class LoggedEvents final : public ControlEvents {
 public:
  explicit LoggedEvents(EventLog& log) : log_(log) {}
  void OnLineReady(int16_t p) override { log_.Add("OnLineReady", p); }
  void OnLineOff(int16_t p) override { log_.Add("OnLineOff", p); }
  void OnCalling(int16_t p) override { log_.Add("OnCalling", p); }
  void OnDialToneDetected(int16_t p) override { log_.Add("OnDialToneDetected", p); }
  void OnBusyDetected(int16_t p) override { log_.Add("OnBusyDetected", p); }
  void OnFaxDetected(int16_t p) override { log_.Add("OnFaxDetected", p); }
  void OnAfterDial(int16_t p) override { log_.Add("OnAfterDial", p); }
  void OnAfterFlash(int16_t p) override { log_.Add("OnAfterFlash", p); }
  void OnAnswerDetected(int16_t p) override { log_.Add("OnAnswerDetected", p); }
  void OnDigitDetected(int16_t p, int16_t d) override { log_.Add("OnDigitDetected", p, Quoted(d)); }
  void OnDigitsReceived(int16_t p, int16_t s) override { log_.Add("OnDigitsReceived", p, s); }
  void OnPlayStart(int16_t p) override { log_.Add("OnPlayStart", p); }
  void OnPlayStop(int16_t p, int16_t s) override { log_.Add("OnPlayStop", p, s); }
  void OnRecordStart(int16_t p) override { log_.Add("OnRecordStart", p); }
  void OnRecordStop(int16_t p, int16_t s) override { log_.Add("OnRecordStop", p, s); }
  void OnRecording(int16_t p, int32_t d) override { log_.Add("OnRecording", p, d); }
  void OnSampleReceived(int16_t p) override { log_.Add("OnSampleReceived", p); }
  void OnRingDetected(int16_t p) override { log_.Add("OnRingDetected", p); }
  void OnAfterPickUp(int16_t p) override { log_.Add("OnAfterPickUp", p); }
  void OnAfterMakeCall(int16_t p, int16_t s) override { log_.Add("OnAfterMakeCall", p, s); }
  void OnMenu(int16_t p, const std::string& o, int16_t s) override { log_.Add("OnMenu", p, o, s); }
  void OnPrompt(int16_t p, const std::string& v, int16_t s) override {
    log_.Add("OnPrompt", p, v, s);
  }
  void OnCallerID(int16_t p, const std::string& n) override { log_.Add("OnCallerID", p, n); }
  void OnErrorDetected(int16_t p, int16_t e) override { log_.Add("OnErrorDetected", p, e); }
  void OnCallStateChange(int16_t p, int16_t s) override { log_.Add("OnCallStateChange", p, s); }

 private:
  EventLog& log_;
};

class FakeHost final : public DispatcherHost {
 public:
  void StoreFirmwareVersion(int16_t v) override { firmware = v; }
  void StoreDriverVersion(int16_t v) override { driver = v; }
  bool AutoClearDigits() const override { return autoClear; }
  void StoreAutoClearDigits(bool v) override { autoClear = v; }
  int16_t firmware = 0;
  int16_t driver = 0;
  bool autoClear = true;
};

// Every sequence step, logged as "feature.Step(args)".
class LoggedSteps {
 public:
  explicit LoggedSteps(EventLog& log)
      : calls_(log), menus_(log), prompts_(log), idle_(log), lists_(log) {}
  SequenceSteps All() { return {&calls_, &menus_, &prompts_, &idle_, &lists_}; }

 private:
  struct Calls final : CallSteps {
    explicit Calls(EventLog& l) : log(l) {}
    void RingBack(int p) override { log.Add("calls.RingBack", p); }
    void DialTone(int p, int16_t v) override { log.Add("calls.DialTone", p, v); }
    void Answer(int p, int16_t v) override { log.Add("calls.Answer", p, v); }
    void Busy(int p) override { log.Add("calls.Busy", p); }
    void Fax(int p) override { log.Add("calls.Fax", p); }
    void AfterDial(int p, int16_t v) override { log.Add("calls.AfterDial", p, v); }
    void AfterFlash(int p, int16_t v) override { log.Add("calls.AfterFlash", p, v); }
    void AfterPickUp(int p) override { log.Add("calls.AfterPickUp", p); }
    void AfterPlay(int p, PlayStop s) override { log.Add("calls.AfterPlay", p, s.status); }
    void CallDone(int p, int16_t s) override { log.Add("calls.CallDone", p, s); }
    void AfterAnswer(int p, int16_t v) override { log.Add("calls.AfterAnswer", p, v); }
    EventLog& log;
  };
  struct Menus final : MenuSteps {
    explicit Menus(EventLog& l) : log(l) {}
    void Digits(int p, int16_t s) override { log.Add("menus.Digits", p, s); }
    void AfterPlay(int p) override { log.Add("menus.AfterPlay", p); }
    void Done(int p, int16_t s) override { log.Add("menus.Done", p, s); }
    EventLog& log;
  };
  struct Prompts final : PromptSteps {
    explicit Prompts(EventLog& l) : log(l) {}
    void Digits(int p, int16_t s) override { log.Add("prompts.Digits", p, s); }
    void AfterPlay(int p, int16_t s) override { log.Add("prompts.AfterPlay", p, s); }
    void Done(int p, int16_t s) override { log.Add("prompts.Done", p, s); }
    void Speak(int p) override { log.Add("prompts.Speak", p); }
    EventLog& log;
  };
  struct Idle final : IdleSteps {
    explicit Idle(EventLog& l) : log(l) {}
    void Ring(int p) override { log.Add("idle.Ring", p); }
    void Digit(int p, char d) override { log.Add("idle.Digit", p, Quoted(d)); }
    void LineReady(int p) override { log.Add("idle.LineReady", p); }
    void LineOff(int p) override { log.Add("idle.LineOff", p); }
    EventLog& log;
  };
  struct Lists final : ListSteps {
    explicit Lists(EventLog& l) : log(l) {}
    void AdvancePhrases(int p, PlayStop s) override {
      log.Add("lists.AdvancePhrases", p, s.status);
    }
    void AdvancePlayList(int p, PlayStop s) override {
      log.Add("lists.AdvancePlayList", p, s.status);
    }
    void PlayItem(int p) override { log.Add("lists.PlayItem", p); }
    EventLog& log;
  };
  Calls calls_;
  Menus menus_;
  Prompts prompts_;
  Idle idle_;
  Lists lists_;
};

}  // namespace tellan::test
