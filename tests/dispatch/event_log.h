/*
 * Turns calls into text lines such as OnLineOff(2)@6, so that a test can compare a whole run with
 * a list of strings. The event and step classes override virtual methods, and each override passes
 * its arguments to one shared EventLog that they hold by reference. The host double writes nothing
 * to that log; it keeps plain fields that a test sets or reads. The log must be created first and
 * outlive the objects that write to it.
 */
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

#include "tellanlib200/calls/idle_answering.h"
#include "tellanlib200/calls/menu.h"
#include "tellanlib200/calls/outbound_call.h"
#include "tellanlib200/calls/prompt.h"
#include "tellanlib200/channel/control_events.h"
#include "tellanlib200/dispatch/dispatcher_host.h"
#include "tellanlib200/dispatch/sequence_steps.h"
#include "tellanlib200/phrases/play_lists.h"

namespace tellan::test {

// Nothing here locks, so entries and reads must not overlap between threads. A test on real
// threads pumps and reads on the same thread.
struct EventLog {
  // Called at each entry, e.g. to note the time; its text is appended after '@'.
  std::function<std::string()> stamp;
  std::vector<std::string> lines;
  // Grows in step with lines: threads[i] is the thread that made lines[i].
  std::vector<std::thread::id> threads;

  // Streams each argument by its type, so an int16_t comes out as a number and a string as bare
  // text. Add("OnPlayStop", 1, 1) with a stamp giving "0" becomes OnPlayStop(1,1)@0.
  template <class... Args>
  void Add(const char* what, Args... args) {
    std::ostringstream os;
    os << what << "(";
    // Empty before the first argument and a comma afterwards. The comma fold runs left to right,
    // so arguments keep their order; an empty string argument still leaves its commas, as in
    // OnMenu(1,,2).
    const char* sep = "";
    ((os << sep << args, sep = ","), ...);
    os << ")";
    // An unset std::function tests false, and the line then ends at the bracket. The stamp runs
    // before the line is stored, so it sees the log without this entry.
    if (stamp) os << "@" << stamp();
    lines.push_back(os.str());
    threads.push_back(std::this_thread::get_id());
  }
  // Hands over the lines so far and leaves the log empty, so the next check sees only newer
  // entries. The stamp stays set. The thread ids are dropped, so a test that needs them must read
  // threads before calling this.
  std::vector<std::string> Take() {
    threads.clear();
    return std::exchange(lines, {});
  }
};

// Digits are logged as characters: OnDigitDetected(1,'0').
inline std::string Quoted(int16_t digit) {
  // The cast picks the character: 48 gives '0', where streaming the int16_t itself would print 48.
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
  // Quoted makes the digit a string first; the port stays a number.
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

// Answers the dispatcher from public fields, so a test can change a setting between two events
// without further calls.
class FakeHost final : public DispatcherHost {
 public:
  void StoreFirmwareVersion(int16_t v) override { firmware = v; }
  void StoreDriverVersion(int16_t v) override { driver = v; }
  bool AutoClearDigits() const override { return autoClear; }
  // Writes the field that AutoClearDigits reads, so a stored value shows at the next query.
  void StoreAutoClearDigits(bool v) override { autoClear = v; }
  bool ForcePlay() const override { return forcePlay; }
  std::string StockSigPath() const override { return stockSigPath; }
  int16_t firmware = 0;
  int16_t driver = 0;
  bool autoClear = true;
  bool forcePlay = false;
  std::string stockSigPath = "./";
};

// Every sequence step, logged as "feature.Step(args)", over the sequences' real records: a
// test sets a sequence's state in its record and the dispatcher asks the real owner about it.
// The steps the owners already implement (idle answering's bookkeeping) run unlogged.
class LoggedSteps {
 public:
  explicit LoggedSteps(EventLog& log)
      : calls(log), menus(log), prompts(log), idle(log), lists(log) {
    // Gives the real play-list code the logging prompts, so prompt steps it runs through this
    // pointer land in the same log. prompts is declared before lists and is therefore destroyed
    // after it, which keeps the pointer valid for the whole life of lists.
    lists.SetPromptSteps(&prompts);
  }
  // The pointers lead into this object, so it must stay in place and outlive whatever holds the
  // result. The initialisers are positional and must follow the field order of SequenceSteps.
  SequenceSteps All() { return {&calls, &menus, &prompts, &idle, &lists}; }
  // Another order than in All, and without prompts.
  SequenceHooks Hooks() { return {&calls, &idle, &lists, &menus}; }

  // The overrides log and do not call the base, so a logged step changes no record by itself; a
  // test sets up the state it needs. The owner prefix keeps apart steps that share a name, such as
  // TakeStop here and in Lists.
  struct Calls final : calls::OutboundCalls {
    explicit Calls(EventLog& l) : log(l) {}
    void RingBack(const StepContext& c) override { log.Add("calls.RingBack", c.port); }
    void DialTone(const StepContext& c, int16_t v) override {
      log.Add("calls.DialTone", c.port, v);
    }
    void Answer(const StepContext& c, int16_t v) override { log.Add("calls.Answer", c.port, v); }
    void Busy(const StepContext& c) override { log.Add("calls.Busy", c.port); }
    void Fax(const StepContext& c) override { log.Add("calls.Fax", c.port); }
    void AfterDial(const StepContext& c, int16_t v) override {
      log.Add("calls.AfterDial", c.port, v);
    }
    void AfterFlash(const StepContext& c, int16_t v) override {
      log.Add("calls.AfterFlash", c.port, v);
    }
    void AfterPickUp(const StepContext& c) override { log.Add("calls.AfterPickUp", c.port); }
    void TakeStop(const StepContext& c, PlayStop s) override {
      // Only the status of the stop is logged.
      log.Add("calls.TakeStop", c.port, s.status);
    }
    void CallDone(const StepContext& c, int16_t s) override {
      log.Add("calls.CallDone", c.port, s);
    }
    void AfterAnswer(const StepContext& c, int16_t v) override {
      log.Add("calls.AfterAnswer", c.port, v);
    }
    EventLog& log;
  };
  struct Menus final : calls::Menus {
    explicit Menus(EventLog& l) : log(l) {}
    void Digits(const StepContext& c, int16_t s) override { log.Add("menus.Digits", c.port, s); }
    void AfterPlay(const StepContext& c, int16_t s) override {
      log.Add("menus.AfterPlay", c.port, s);
    }
    void Done(const StepContext& c, int16_t s) override { log.Add("menus.Done", c.port, s); }
    EventLog& log;
  };
  struct Prompts final : calls::Prompts {
    explicit Prompts(EventLog& l) : log(l) {}
    void Digits(const StepContext& c, int16_t s) override { log.Add("prompts.Digits", c.port, s); }
    void AfterPlay(const StepContext& c, int16_t s) override {
      log.Add("prompts.AfterPlay", c.port, s);
    }
    void Done(const StepContext& c, int16_t s) override { log.Add("prompts.Done", c.port, s); }
    void Speak(const StepContext& c) override { log.Add("prompts.Speak", c.port); }
    void ValueSaid(const StepContext& c) override { log.Add("prompts.ValueSaid", c.port); }
    EventLog& log;
  };
  struct Idle final : calls::IdleAnswering {
    explicit Idle(EventLog& l) : log(l) {}
    void Ring(const StepContext& c) override { log.Add("idle.Ring", c.port); }
    // The char widens to int16_t for Quoted, which gives the digit the same look as in
    // OnDigitDetected.
    void Digit(const StepContext& c, char d) override { log.Add("idle.Digit", c.port, Quoted(d)); }
    void LineReady(const StepContext& c) override { log.Add("idle.LineReady", c.port); }
    void LineOff(const StepContext& c) override { log.Add("idle.LineOff", c.port); }
    EventLog& log;
  };
  struct Lists final : phrases::PlayLists {
    explicit Lists(EventLog& l) : log(l) {}
    void TakeStop(const StepContext& c, PlayStop s) override {
      log.Add("lists.TakeStop", c.port, s.status);
    }
    void PlayItem(const StepContext& c) override { log.Add("lists.PlayItem", c.port); }
    EventLog& log;
  };
  Calls calls;
  Menus menus;
  Prompts prompts;
  Idle idle;
  Lists lists;
};

}  // namespace tellan::test
