#pragma once
// A switchboard on the wall clock for the SIP trunk's tests and benchmark: lines served by the
// exchange, with a telephone on each that answers at the first ring (when it answers), keeps what
// it hears (up to 30 s a call) and the digits its DTMF receiver finds in it, sends what it is
// given to say, and hangs up when the far end does. Everything steps every 2 ms on a thread of
// its own; the telephones are read and changed under the switchboard's lock (With).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/digit_codes.h"
#include "tellansim/exchange/virtual_exchange.h"
#include "tellansim/signals/digit_signals.h"
#include "tellansim/trunk/sip_trunk.h"

namespace tellan::sim {

using namespace std::chrono_literals;

// CPU seconds a thread of this process has taken, read from any thread.
inline double ThreadCpu(std::thread& thread) {
  clockid_t clock{};
  timespec t{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0) return 0;
  if (clock_gettime(clock, &t) != 0) return 0;
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Telephone {
  bool answers = true;
  bool offHook = false;
  DigitKeyer keys;  // what it dials
  bool rang = false;
  int calls = 0;                    // answered
  int lineOffs = 0;                 // the far end hung up
  std::vector<std::int16_t> heard;  // this call's sound
  std::string digits;               // heard in it, by the DTMF receiver
  std::unique_ptr<DigitReceiver> receiver;
  std::vector<std::string> callDigits;  // each ended call's digits
  double loudestCallLevel = 0;
  std::vector<std::int16_t> say;  // said, over and over, while off hook
  std::size_t said = 0;
};

// Lines, the exchange and its telephones stepping every 2 ms of wall clock.
class RealSwitchboard {
 public:
  explicit RealSwitchboard(int ports)
      : lines_(static_cast<std::size_t>(ports)), phones_(lines_.size()) {
    std::vector<VirtualLine*> pointers;
    for (VirtualLine& line : lines_) {
      line.SetMode(LineMode::kExchange);
      pointers.push_back(&line);
    }
    exchange = std::make_unique<VirtualExchange>(
        pointers, [](std::size_t i) { return static_cast<int>(i) + 1; });
    thread_ = std::thread([this] { Run(); });
  }
  ~RealSwitchboard() {
    trunk.reset();
    stop_ = true;
    thread_.join();
  }

  // Runs `look` on the telephones under their lock.
  template <typename F>
  auto With(F look) {
    std::lock_guard lock(mutex_);
    return look(phones_);
  }
  // Waits up to `limit` for `condition` over the telephones.
  bool WaitFor(const std::function<bool(std::vector<Telephone>&)>& condition,
               std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (With(condition)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return With(condition);
  }

  std::unique_ptr<VirtualExchange> exchange;
  std::unique_ptr<SipTrunk> trunk;

  // CPU seconds the switchboard's thread has taken (lines, exchange, telephones).
  double ThreadCpu() { return tellan::sim::ThreadCpu(thread_); }

 private:
  void Run() {
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      next += 2ms;
      std::this_thread::sleep_until(next);
      // Behind (a loaded machine): the missed steps run back to back, no sound is skipped.
      std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < lines_.size(); ++i) StepPhone(i);
      exchange->Step();
    }
  }

  void StepPhone(std::size_t i) {
    Telephone& phone = phones_[i];
    StepBlock to{};
    StepBlock from{};
    std::vector<EventEntry> events;
    if (phone.offHook) {
      phone.keys.AddTo(to);
      for (std::size_t k = 0; k < to.size() && !phone.say.empty(); ++k) {
        to[k] = static_cast<std::int16_t>(to[k] + phone.say[phone.said++ % phone.say.size()] / 2);
      }
    }
    lines_[i].Step(phone.offHook, phone.offHook, to, from, events);
    for (const EventEntry& e : events) {
      if (e.code == CodeWord(CardEventCode::kRing) && !phone.offHook) {
        phone.rang = true;
        if (phone.answers) {
          phone.offHook = true;
          ++phone.calls;
          phone.heard.clear();
          phone.digits.clear();
          phone.receiver = std::make_unique<DigitReceiver>(DigitSignalling::kDtmf);
        }
      } else if (e.code == CodeWord(CardEventCode::kLineOff) && phone.offHook) {
        ++phone.lineOffs;
        phone.offHook = false;
        phone.callDigits.push_back(phone.digits);
        double sum = 0;
        for (const std::int16_t s : phone.heard) sum += double(s) * s;
        const double rms = std::sqrt(sum / std::max<std::size_t>(1, phone.heard.size()));
        phone.loudestCallLevel = std::max(phone.loudestCallLevel, rms);
      }
    }
    if (phone.offHook) {
      if (phone.heard.size() < 8000 * 30)
        phone.heard.insert(phone.heard.end(), from.begin(), from.end());
      if (!phone.receiver) phone.receiver = std::make_unique<DigitReceiver>(DigitSignalling::kDtmf);
      std::vector<std::uint16_t> codes;
      phone.receiver->Hear(from, codes);
      for (const std::uint16_t c : codes) {
        if (const auto ch = DigitCharacter(c)) phone.digits += *ch;
      }
    }
  }

  std::deque<VirtualLine> lines_;
  std::vector<Telephone> phones_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tellan::sim
