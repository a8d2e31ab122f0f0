// The SIP trunk behind the virtual exchange, on the wall clock, against SIPp and against SIP
// text written by the test: a switchboard of lines with a telephone on each (it answers at the
// first ring, keeps what it hears and hangs up when the far end does), the exchange, and the
// trunk on 127.0.0.1. Skipped where SIPp is not installed.
#include "tellansim/trunk/sip_trunk.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/digit_codes.h"
#include "tellansim/exchange/virtual_exchange.h"
#include "tellansim/signals/digit_signals.h"

namespace tellan::sim {
namespace {

using namespace std::chrono_literals;

// Ports of this run: apart from other engineers' runs on the same machine.
int BasePort() {
  static const int base = 21000 + (static_cast<int>(getpid()) % 900) * 40;
  return base;
}

struct Telephone {
  bool answers = true;
  bool offHook = false;
  bool rang = false;
  int calls = 0;                    // answered
  int lineOffs = 0;                 // the far end hung up
  std::vector<std::int16_t> heard;  // this call's sound
  std::string digits;               // heard in it, by the DTMF receiver
  std::unique_ptr<DigitReceiver> receiver;
  std::vector<std::string> callDigits;  // each ended call's digits
  double loudestCallLevel = 0;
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

 private:
  void Run() {
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      next += 2ms;
      std::this_thread::sleep_until(next);
      // Behind by more than 100 ms (a loaded machine): catch up in steps, never skip sound.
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

SipConfig Config(const std::string& extra = "") {
  const std::string text = "listen = 127.0.0.1:" + std::to_string(BasePort()) +
                           "\nallow = 127.0.0.1/32\nrtp-ports = " + std::to_string(BasePort() + 2) +
                           "-" + std::to_string(BasePort() + 38) + "\n" + extra;
  return SipConfig::Parse(text, "test");
}

bool HaveSipp() { return std::system("command -v sipp >/dev/null 2>&1") == 0; }

// SIPp's exit status: 0 when every call succeeded.
int RunSipp(const std::string& scenario, const std::string& service, int calls, int atOnce) {
  const std::string command =
      "timeout 300 sipp -sf " TELLAN_SIP_SCENARIOS "/" + scenario + " -s " + service +
      " 127.0.0.1:" + std::to_string(BasePort()) + " -i 127.0.0.1 -mi 127.0.0.1 -p " +
      std::to_string(BasePort() + 1) + " -mp " + std::to_string(BasePort() + 20) + " -m " +
      std::to_string(calls) + " -l " + std::to_string(atOnce) +
      " -timeout 240 -timeout_error -recv_timeout 60000 -nostdin -trace_err -error_file " +
      (std::filesystem::temp_directory_path() /
       ("tellan_sipp_" + std::to_string(getpid()) + ".log"))
          .string() +
      " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SipTrunk, SippCallsAGroupWithSpeechAndDigitsEveryCallAnsweredHeardAndEnded) {
  if (!HaveSipp()) GTEST_SKIP() << "SIPp (sip-tester) is not installed";
  // Twice as many ports as calls at once: a port stays busy for the second or so its telephone
  // takes to hang up after the far end's BYE.
  RealSwitchboard board(8);
  board.trunk = std::make_unique<SipTrunk>(*board.exchange, Config("group.100 = 1-8\n"));
  constexpr int kCalls = 8;
  EXPECT_EQ(RunSipp("uac_audio_digits.xml", "100", kCalls, 4), 0);
  // Every call rang a port, was answered, carried the speech and the digits, and ended there.
  ASSERT_TRUE(board.WaitFor(
      [](std::vector<Telephone>& phones) {
        int ended = 0;
        for (const Telephone& p : phones) ended += p.lineOffs;
        return ended == kCalls;
      },
      60s));
  board.With([](std::vector<Telephone>& phones) {
    for (const Telephone& p : phones) {
      EXPECT_FALSE(p.offHook);
      for (const std::string& digits : p.callDigits) EXPECT_EQ(digits, "123#");
      if (p.calls > 0) {
        EXPECT_GT(p.loudestCallLevel, 300.0);  // speech, not silence
      }
    }
    return 0;
  });
  const SipTrunk::Counts counts = board.trunk->Tally();
  EXPECT_EQ(counts.callsIn, static_cast<std::uint64_t>(kCalls));
  EXPECT_EQ(counts.strangers, 0u);
  EXPECT_EQ(counts.malformed, 0u);
  EXPECT_EQ(counts.activeCalls, 0);
}

}  // namespace
}  // namespace tellan::sim
