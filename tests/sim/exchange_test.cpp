// The virtual exchange between lines, with a plain telephone on each line instead of a card: it
// lifts and hangs up its handset, keys DTMF or dials pulses into what it sends, says what it is
// given, and keeps what it hears and the ring and line-off signals it gets. The exchange's own
// tones and digits are read back with the card's detectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "tellanlib200/channel/digit_codes.h"
#include "tellansim/dsp/tone_detector.h"
#include "tellansim/exchange/virtual_exchange.h"
#include "tellansim/signals/digit_signals.h"
#include "tellansim/signals/dsp_levels.h"
#include "tellansim/signals/pulse_dialling.h"

namespace tellan::sim {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Samples = std::vector<std::int16_t>;
using Codes = std::vector<std::uint16_t>;

// A passive state holder: the tests set hook, keys and speech, and only Switchboard::Step moves
// them on and records the results. It appends to heard on each step, on hook or off, so at 8
// samples a millisecond an index into heard divided by 8 is the time since the start or since the
// test last cleared it.
struct Telephone {
  bool offHook = false;
  // Each entry is a loop state (true for closed) and the samples it still has to last; Step counts
  // down the front entry and drops it when it is used up.
  std::deque<std::pair<bool, std::int64_t>> loopProgram;  // breaks and makes while dialling
  DigitKeyer keys;
  Samples say;
  // Step's position in say, which nothing sets back. Giving a phone a second thing to say needs
  // this at 0 again, since a say shorter than said would make the unsigned remainder in Step wrap.
  std::size_t said = 0;
  Samples heard;  // from the moment it went off hook (or always, for tests of caller id)
  std::vector<std::pair<milliseconds, std::uint16_t>> signals;  // ring and line-off events
  std::vector<std::pair<milliseconds, std::int16_t>> sent;      // what it sent, first samples
};

// Wires one Telephone to each VirtualLine and steps them all with the exchange in 2 ms ticks, so
// time passes only inside Run. Tests set phone state, call Run, then look at what the phones
// gathered or at what the exchange says of its ports.
class Switchboard {
 public:
  explicit Switchboard(int ports)
      : lines_(static_cast<std::size_t>(ports)), phones_(lines_.size()) {
    // The exchange gets plain pointers into lines_, so that deque must keep its size for as long
    // as the board is stepped; it is sized once in the initialiser list. The lambda turns a line's
    // index into its port number, index 0 being port 1.
    std::vector<VirtualLine*> pointers;
    for (VirtualLine& line : lines_) {
      line.SetMode(LineMode::kExchange);
      pointers.push_back(&line);
    }
    exchange = std::make_unique<VirtualExchange>(
        pointers, [](std::size_t i) { return static_cast<int>(i) + 1; });
  }

  // Ports count from 1 here as in the exchange, and there is no range check: port 0 would wrap to
  // a huge index.
  Telephone& Phone(int port) { return phones_[static_cast<std::size_t>(port - 1)]; }
  VirtualLine& Line(int port) { return lines_[static_cast<std::size_t>(port - 1)]; }

  void Lift(int port) { Phone(port).offHook = true; }
  void HangUp(int port) { Phone(port).offHook = false; }
  // Only queues the digits; they sound during later Run calls. Tone and pause are 640 samples
  // each, 80 ms at 8 samples a millisecond, so a digit takes 160 ms and "203" takes 480 ms. Each
  // character must have a digit code, as the result is dereferenced unchecked.
  void Key(int port, std::string_view digits) {
    for (const char c : digits)
      Phone(port).keys.Key({DigitSignalling::kDtmf, *DigitCode(c), 640, 640});
  }
  // A digit of p pulses becomes 2p + 1 entries: p breaks, each followed by a make, then a longer
  // closed stretch that parts it from the next digit. Two pulses give break, make, break, make,
  // pause. The phone must be off hook while this plays, or the makes cannot close the loop.
  void Pulse(int port, std::string_view digits) {
    for (const char c : digits) {
      for (int p = PulsesOfDigit(*DigitCode(c)); p > 0; --p) {
        Phone(port).loopProgram.push_back({false, kPulseBreakSamples});
        Phone(port).loopProgram.push_back({true, kPulseMakeSamples});
      }
      Phone(port).loopProgram.push_back({true, kPulseInterDigitSamples});
    }
  }

  // Whole steps only: an odd millisecond is dropped, so 15 ms runs 7 steps and 1 ms runs none.
  void Run(milliseconds duration) {
    for (std::int64_t steps = duration.count() / 2; steps > 0; --steps) Step();
  }
  milliseconds Now() const { return now_; }

  std::unique_ptr<VirtualExchange> exchange;

 private:
  // All lines step before the exchange does, so what a phone sends in one step reaches the other
  // phone in the next. The tests that compare sound sample by sample count on this one-step delay.
  void Step() {
    // The clock moves first, so an event is stamped with the end of its step. If heard was never
    // cleared, the stamp times 8 is then the length of heard once that step is done.
    now_ += 2ms;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      Telephone& phone = phones_[i];
      StepBlock to{};
      bool loop = phone.offHook;
      if (!phone.loopProgram.empty()) {
        // The state is read before the countdown, so an entry holds for its length rounded up to
        // whole steps: 40 samples would last three steps of 16. A program can open the loop of a
        // lifted phone but never close that of a phone on hook.
        loop = loop && phone.loopProgram.front().first;
        if ((phone.loopProgram.front().second -= kStepSamples) <= 0) phone.loopProgram.pop_front();
      }
      phone.keys.AddTo(to);
      // Once say is used up this is 0 and the phone adds only silence; a last piece shorter than a
      // step is mixed into the start of the block.
      const std::size_t n = std::min<std::size_t>(kStepSamples, phone.say.size() - phone.said);
      MixInto(to, std::span(phone.say).subspan(phone.said, n));
      phone.said += n;
      StepBlock from{};
      std::vector<EventEntry> events;
      // The line gets the loop as dialling leaves it and, separately, the handset's own state, so
      // during a pulse break the loop is open while the phone still counts as lifted.
      lines_[i].Step(loop, phone.offHook, to, from, events);
      phone.heard.insert(phone.heard.end(), from.begin(), from.end());
      for (const EventEntry& e : events) phone.signals.push_back({now_, e.code});
    }
    exchange->Step();
  }

  std::deque<VirtualLine> lines_;
  std::vector<Telephone> phones_;
  milliseconds now_{0};
};

// What the tone detector makes of sound: the reports and when (ms into the sound) they came.
std::vector<std::pair<ToneReport, int>> Tones(std::span<const std::int16_t> sound) {
  // A new detector for each call, so no cadence is carried over from sound heard earlier. In these
  // tests a steady dial tone or busy tone gives one report over the seconds listened to, while
  // ring-back gives one for each burst.
  ToneDetector detector;
  std::vector<std::pair<ToneReport, int>> out;
  std::vector<ToneReport> reports;
  // A tail shorter than 16 samples is left out. The time noted is the start of the block in which
  // the report came: i = 8000 gives 1000 ms.
  for (std::size_t i = 0; i + 16 <= sound.size(); i += 16) {
    reports.clear();
    detector.Hear(sound.subspan(i, 16), reports);
    for (const ToneReport r : reports) out.push_back({r, static_cast<int>(i / 8)});
  }
  return out;
}

// Dropping the times lets a test compare number, order and kind of the reports in one go.
std::vector<ToneReport> Kinds(const std::vector<std::pair<ToneReport, int>>& tones) {
  std::vector<ToneReport> out;
  for (const auto& [kind, at] : tones) out.push_back(kind);
  return out;
}

// Returns digit codes, not characters: 'A' is 10 and 'C' is 12. One receiver hears the whole span,
// so a digit lying across two blocks is still recognised.
Codes DigitsIn(std::span<const std::int16_t> sound, DigitSignalling signalling) {
  DigitReceiver receiver(signalling);
  Codes codes;
  for (std::size_t i = 0; i + 16 <= sound.size(); i += 16)
    receiver.Hear(sound.subspan(i, 16), codes);
  return codes;
}

// One entry for each ring event, not for each burst: a burst of a second gives 20 of them.
std::vector<milliseconds> RingsOf(const Telephone& phone) {
  std::vector<milliseconds> out;
  for (const auto& [at, code] : phone.signals) {
    if (code == CodeWord(CardEventCode::kRing)) out.push_back(at);
  }
  return out;
}

// Looks through the phone's whole history, which the tests never clear, so a line off from any
// earlier point of the test counts too.
bool GotLineOff(const Telephone& phone) {
  for (const auto& [at, code] : phone.signals) {
    if (code == CodeWord(CardEventCode::kLineOff)) return true;
  }
  return false;
}

double Level(std::span<const std::int16_t> s) {
  // The divisor is at least 1, so an empty span does not divide by zero.
  return LevelOfPower(SumOfSquares(s) / std::max<std::size_t>(1, s.size()));
}

using R = ToneReport;

TEST(VirtualExchange, APortCallsAnotherThatRingsAndAnswersThenHangsUp) {
  Switchboard board(4);
  board.Lift(1);
  board.Run(2s);
  EXPECT_EQ(board.exchange->PortState(1), "dial-tone");
  EXPECT_EQ(Kinds(Tones(board.Phone(1).heard)), std::vector{R::kDialTone});

  board.Phone(1).heard.clear();
  board.Key(1, "203");
  board.Run(11s);
  // Rings: bursts of a second with an event every 50 ms, 5 s apart.
  const auto rings = RingsOf(board.Phone(3));
  // Two bursts of 20 events, 1000 ms / 50 ms each. A third burst would come 10 s after the first,
  // so the count also depends on the first ring coming more than a second into the 11 s run.
  ASSERT_EQ(rings.size(), 40u);
  EXPECT_EQ(rings[1] - rings[0], 50ms);
  EXPECT_EQ(rings[20] - rings[0], 5000ms);
  // The caller hears ring-back in step with them: its bursts end as the ring bursts end.
  const auto tones = Tones(board.Phone(1).heard);
  ASSERT_EQ(Kinds(tones), (std::vector{R::kRingBack, R::kRingBack}));
  EXPECT_NEAR(tones[1].second - tones[0].second, 5000, 14) << "a tone block is 12.75 ms";
  // A call counts as in-call for both ports from the ringing on, even though port 3 is still on
  // hook; only the call's own line tells ringing from connected.
  EXPECT_EQ(board.exchange->Describe(),
            (std::vector<std::string>{"port 1 201 in-call", "port 2 202 idle", "port 3 203 in-call",
                                      "port 4 204 idle", "call 201 -> 203 ringing"}));

  // The callee answers: the two are connected and each hears exactly what the other says, a
  // step later.
  board.Lift(3);
  board.Run(100ms);
  EXPECT_TRUE(board.exchange->Connected(1, 3));
  board.Phone(1).heard.clear();
  board.Phone(3).heard.clear();
  board.Phone(1).say = Samples(800, 1234);
  board.Phone(3).say = Samples(800, -777);
  board.Run(200ms);
  // The offset of 16 skips the one step the sound takes to cross. The comparison is exact, so any
  // gain, noise or leftover tone on the path would fail it.
  EXPECT_EQ(Samples(board.Phone(3).heard.begin() + 16, board.Phone(3).heard.begin() + 816),
            Samples(800, 1234));
  EXPECT_EQ(Samples(board.Phone(1).heard.begin() + 16, board.Phone(1).heard.begin() + 816),
            Samples(800, -777));
  EXPECT_EQ(RingsOf(board.Phone(3)).size(), 40u) << "no ring once answered";

  // The caller hangs up: a second later the callee gets line off, then busy tone.
  board.Phone(3).heard.clear();
  board.HangUp(1);
  board.Run(900ms);
  EXPECT_FALSE(GotLineOff(board.Phone(3))) << "a break under a second could be a flash";
  board.Run(2s);
  EXPECT_TRUE(GotLineOff(board.Phone(3)));
  EXPECT_EQ(Kinds(Tones(board.Phone(3).heard)), std::vector{R::kBusy});
  EXPECT_EQ(board.exchange->PortState(1), "idle");
  EXPECT_EQ(board.exchange->PortState(3), "busy-tone");
  board.HangUp(3);
  // The callee's hang-up must also outlast the second in which a break may be a flash before its
  // port is idle.
  board.Run(1100ms);
  EXPECT_EQ(board.exchange->PortState(3), "idle");
}

TEST(VirtualExchange, PulseDiallingIsRoutedToo) {
  Switchboard board(4);
  board.Lift(4);
  board.Run(200ms);
  board.Pulse(4, "202");
  board.Run(6s);
  EXPECT_FALSE(RingsOf(board.Phone(2)).empty());
  EXPECT_EQ(board.exchange->Describe().back(), "call 204 -> 202 ringing");
}

struct BusyCase {
  const char* name;
  std::string dialled;
  bool calleeOffHook;
};

TEST(VirtualExchange, BusyToneForABusyPortItselfAndNumbersThatDoNotExist) {
  // Port n has the number 200 + n, so "240" would be port 40, which this board of two lines does
  // not have.
  const BusyCase cases[] = {
      {"off-hook port", "202", true},     {"itself", "201", false},
      {"no such number", "9", false},     {"a port no line serves", "240", false},
      {"a busy phone", "5550000", false},
  };
  for (const BusyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Switchboard board(2);
    PhoneBehaviour busy;
    busy.kind = PhoneBehaviour::Kind::kBusy;
    ASSERT_TRUE(board.exchange->SetPhone("5550000", busy));
    if (c.calleeOffHook) board.Lift(2);
    board.Lift(1);
    board.Run(100ms);
    board.Key(1, c.dialled);
    // Runs just as long as the keying takes, 160 ms a digit: 160 ms for "9" and 1120 ms for
    // "5550000". Clearing heard then removes the dial tone, so the tone detector should find busy
    // tone alone.
    board.Run(milliseconds(160 * c.dialled.size()));
    board.Phone(1).heard.clear();
    board.Run(3s);
    EXPECT_EQ(Kinds(Tones(board.Phone(1).heard)), std::vector{R::kBusy});
    EXPECT_TRUE(RingsOf(board.Phone(2)).empty());
  }
}

TEST(VirtualExchange, ANumberThatALongerOneBeginsWithWaitsForTheInterDigitPause) {
  Switchboard board(2);
  PhoneBehaviour phone;
  ASSERT_TRUE(board.exchange->SetPhone("55", phone));
  ASSERT_TRUE(board.exchange->SetPhone("551", phone));
  board.Lift(1);
  board.Run(100ms);
  // "55" is complete but could still become "551", so the exchange holds it. Keying ends after 320
  // ms; the port is still dialling at 3 s and the call is being set up at 5 s, so the pause must
  // run out between the two.
  board.Key(1, "55");
  board.Run(3s);
  EXPECT_EQ(board.exchange->PortState(1), "dialling 55");
  board.Run(2s);
  EXPECT_EQ(board.exchange->Describe().back(), "call 201 -> 55 setting-up");
  // Phone numbers are digits, and the plan's port numbers stay the ports'.
  EXPECT_FALSE(board.exchange->SetPhone("203", phone));
  EXPECT_FALSE(board.exchange->SetPhone("12a", phone));
  EXPECT_FALSE(board.exchange->SetPhone("", phone));
}

TEST(VirtualExchange, FarEndPhonesAnswerBusyNeverAnswerOrFax) {
  PhoneBehaviour answers;
  answers.answerAfterRings = 2;
  answers.speech = Samples(8000, 3000);
  answers.speechName = "hello.wav";
  answers.hangUpAfterSpeech = true;
  PhoneBehaviour never;
  never.kind = PhoneBehaviour::Kind::kNeverAnswers;
  PhoneBehaviour fax;
  fax.kind = PhoneBehaviour::Kind::kFax;

  Switchboard board(3);
  ASSERT_TRUE(board.exchange->SetPhone("3001", answers));
  ASSERT_TRUE(board.exchange->SetPhone("3002", never));
  ASSERT_TRUE(board.exchange->SetPhone("3003", fax));
  EXPECT_EQ(
      board.exchange->Describe(),
      (std::vector<std::string>{"port 1 201 idle", "port 2 202 idle", "port 3 203 idle",
                                "phone 3001 answers after 2 rings \"hello.wav\" then hangs up",
                                "phone 3002 never answers", "phone 3003 fax after 1 ring"}));
  for (int port = 1; port <= 3; ++port) board.Lift(port);
  board.Run(100ms);
  board.Key(1, "3001");
  board.Key(2, "3002");
  board.Key(3, "3003");
  // Four digits of 160 ms: the keying is just over, so clearing heard leaves out the dial tone and
  // keeps the whole of the first ring-back.
  board.Run(640ms);
  for (int port = 1; port <= 3; ++port) board.Phone(port).heard.clear();
  board.Run(15s);

  // 3001: two ring-back bursts, its speech 500 ms after the second, then it hangs up.
  const Samples& one = board.Phone(1).heard;
  // Finds the speech by its constant value, which works only as long as no ring-back sample is
  // exactly 3000.
  const auto spoke = std::find(one.begin(), one.end(), 3000);
  ASSERT_NE(spoke, one.end());
  // Walks back from the sample before the speech over the zeros to the last sample of ring-back.
  // The distance is the length of the silence: 4000 samples / 8 is 500 ms, with one step of
  // tolerance.
  const auto lastRingBack = std::find_if(std::make_reverse_iterator(spoke), one.rend(),
                                         [](std::int16_t v) { return v != 0; });
  EXPECT_NEAR(static_cast<double>(lastRingBack - std::make_reverse_iterator(spoke)) / 8, 500, 2);
  const std::size_t answered = static_cast<std::size_t>(spoke - one.begin());
  EXPECT_EQ(Kinds(Tones(std::span(one).first(answered))),
            (std::vector{R::kRingBack, R::kRingBack}));
  EXPECT_TRUE(GotLineOff(board.Phone(1)));
  EXPECT_EQ(board.exchange->PortState(1), "busy-tone");

  // 3002: ring-back all along.
  EXPECT_EQ(Kinds(Tones(board.Phone(2).heard)),
            (std::vector{R::kRingBack, R::kRingBack, R::kRingBack}));
  EXPECT_EQ(board.exchange->PortState(2), "in-call");

  // 3003: one ring, then 500 ms later the answering fax's 2100 Hz for 3 s.
  const Samples& three = board.Phone(3).heard;
  const std::size_t firstTone = static_cast<std::size_t>(
      std::find_if(three.begin(), three.end(), [](std::int16_t v) { return v != 0; }) -
      three.begin());
  // A burst of 1000 ms and a gap of 500 ms after the first tone sample: 12000 samples on.
  const std::size_t ced = firstTone + (1000 + 500) * 8;
  EXPECT_EQ(Kinds(Tones(std::span(three).first(ced))), std::vector{R::kRingBack});
  // The windows keep clear of the edges: this one ends 100 samples before the fax tone starts, the
  // next begins 100 ms into it, and the last begins 100 ms after its 3 s are over.
  EXPECT_LT(Level(std::span(three).subspan(ced - 400, 300)), -90.0);
  EXPECT_NEAR(Level(std::span(three).subspan(ced + 800, 8000)), -10.0, 0.5);
  EXPECT_LT(Level(std::span(three).subspan(ced + 3100 * 8, 8000)), -90.0);
}

TEST(VirtualExchange, OutsideCallersSendCallerIdBeforeTheFirstRing) {
  struct Case {
    const char* name;
    CallerId id;
    DigitSignalling heardAs;
    Codes digits;
  };
  // The expected codes include the framing the exchange adds: 10 and 12 around the DTMF digits,
  // and a closing 15 after the MF ones.
  const Case cases[] = {
      {"DTMF", {CallerId::Format::kDtmf, "51234"}, DigitSignalling::kDtmf, {10, 5, 1, 2, 3, 4, 12}},
      {"MFP", {CallerId::Format::kMf, "5512"}, DigitSignalling::kMf, {5, 5, 1, 2, 15}},
      {"none", {}, DigitSignalling::kDtmf, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Switchboard board(2);
    ASSERT_EQ(board.exchange->CallPort(2, c.id, "33330000"), VirtualExchange::CallResult::kRinging);
    board.Run(3s);
    const auto rings = RingsOf(board.Phone(2));
    ASSERT_FALSE(rings.empty());
    // Nothing has cleared heard, so the first ring's time in milliseconds times 8 cuts the sound
    // at the end of the step that brought the ring.
    const auto beforeRing =
        std::span(board.Phone(2).heard).first(static_cast<std::size_t>(rings[0].count() * 8));
    EXPECT_EQ(DigitsIn(beforeRing, c.heardAs), c.digits);
    EXPECT_EQ(board.exchange->Describe().back(), "call 33330000 -> 202 ringing");
  }

  // The refusals: a lifted port is busy, port 3 is beyond this board, and a line in scripted mode
  // is not the exchange's to ring.
  Switchboard board(2);
  board.Lift(1);
  board.Run(100ms);
  EXPECT_EQ(board.exchange->CallPort(1, {}), VirtualExchange::CallResult::kBusy);
  EXPECT_EQ(board.exchange->CallPort(3, {}), VirtualExchange::CallResult::kNoSuchPort);
  board.Line(2).SetMode(LineMode::kScripted);
  EXPECT_EQ(board.exchange->CallPort(2, {}), VirtualExchange::CallResult::kScripted);
}

TEST(VirtualExchange, AnOutsideCallerAnsweredThenHangingUpLeavesLineOffAndBusyTone) {
  Switchboard board(1);
  PhoneBehaviour caller;
  caller.speech = Samples(400, 999);
  ASSERT_EQ(board.exchange->CallPort(1, {}, "", caller), VirtualExchange::CallResult::kRinging);
  board.Run(1500ms);
  board.Lift(1);
  board.Run(200ms);
  EXPECT_EQ(board.exchange->Describe().back(), "call outside -> 201 connected");
  EXPECT_NE(std::count(board.Phone(1).heard.begin(), board.Phone(1).heard.end(), 999), 0);
  EXPECT_TRUE(board.exchange->HangUpFarEnd(1));
  // The first hang-up took the far end out of the call, so there is nothing left to hang up.
  EXPECT_FALSE(board.exchange->HangUpFarEnd(1));
  // 100 ms is enough here: a far end told to hang up is gone at once, unlike a port, whose open
  // loop must first last a second to be more than a flash.
  board.Run(100ms);
  EXPECT_TRUE(GotLineOff(board.Phone(1)));
  EXPECT_EQ(board.exchange->PortState(1), "busy-tone");
}

TEST(VirtualExchange, PortsCallEachOtherWithCallerIdWhenTheCalleeHasItOn) {
  Switchboard board(2);
  // Only a port a line serves takes it.
  for (int port : {0, 3, 99, -1}) {
    EXPECT_FALSE(board.exchange->SetCallerIdDelivery(port, CallerId::Format::kDtmf)) << port;
  }
  ASSERT_TRUE(board.exchange->SetCallerIdDelivery(2, CallerId::Format::kDtmf));
  board.Lift(1);
  board.Run(100ms);
  board.Key(1, "202");
  board.Run(4s);
  const auto rings = RingsOf(board.Phone(2));
  ASSERT_FALSE(rings.empty());
  const auto beforeRing =
      std::span(board.Phone(2).heard).first(static_cast<std::size_t>(rings[0].count() * 8));
  // The caller's number 201 arrives with a 1 before it, between the opening 10 and the closing 12.
  EXPECT_EQ(DigitsIn(beforeRing, DigitSignalling::kDtmf), (Codes{10, 1, 2, 0, 1, 12}));
}

// An outside line that records what the exchange tells it and says a constant.
struct RecordingOutside : OutsideLine {
  // Counters rather than flags, so a notice given twice fails a test as surely as one not given.
  int answered = 0;
  int ended = 0;
  Samples heard;
  std::int16_t says = 0;
  bool early = false;
  void Answered() override { ++answered; }
  void Ended() override { ++ended; }
  void Hear(const StepBlock& fromPort) override {
    heard.insert(heard.end(), fromPort.begin(), fromPort.end());
  }
  void Speak(StepBlock& toPort) override { toPort.fill(says); }
  // True means the block was filled and the caller hears it before the answer. False leaves the
  // block alone, and the exchange's own ring-back is heard instead.
  bool EarlyMedia(StepBlock& toPort) override {
    if (early) toPort.fill(says);
    return early;
  }
};

TEST(VirtualExchange, AnOutsideLineRingsAPortIsAnsweredCarriesSoundAndHearsTheEnd) {
  for (const bool portHangsUp : {true, false}) {
    SCOPED_TRACE(portHangsUp ? "the port hangs up" : "the outside hangs up");
    Switchboard board(1);
    auto outside = std::make_shared<RecordingOutside>();
    outside->says = 1234;
    ASSERT_EQ(board.exchange->CallPort(1, {CallerId::Format::kDtmf, "1555"}, "555", outside),
              VirtualExchange::CallResult::kRinging);
    board.Run(3s);
    ASSERT_FALSE(RingsOf(board.Phone(1)).empty());
    EXPECT_EQ(outside->answered, 0);
    board.Phone(1).say = Samples(800, 777);
    board.Lift(1);
    board.Run(200ms);
    EXPECT_EQ(outside->answered, 1);
    EXPECT_NE(std::count(outside->heard.begin(), outside->heard.end(), 777), 0);
    EXPECT_NE(std::count(board.Phone(1).heard.begin(), board.Phone(1).heard.end(), 1234), 0);
    if (portHangsUp) {
      board.HangUp(1);
      // Longer than the second a flash may last, so the exchange takes it for a real hang-up and
      // tells the outside line.
      board.Run(1500ms);
      EXPECT_EQ(outside->ended, 1);
      // The call has already ended, so the exchange no longer knows this outside line.
      EXPECT_FALSE(board.exchange->HangUpOutside(outside.get()));
    } else {
      EXPECT_TRUE(board.exchange->HangUpOutside(outside.get()));
      board.Run(100ms);
      EXPECT_EQ(outside->ended, 0);  // it knows it left
      EXPECT_TRUE(GotLineOff(board.Phone(1)));
      EXPECT_EQ(board.exchange->PortState(1), "busy-tone");
    }
  }
}

TEST(VirtualExchange, AnOutsideCallerGivingUpStopsTheRinging) {
  Switchboard board(1);
  auto outside = std::make_shared<RecordingOutside>();
  ASSERT_EQ(board.exchange->CallPort(1, {}, "", outside), VirtualExchange::CallResult::kRinging);
  board.Run(1500ms);
  EXPECT_TRUE(board.exchange->HangUpOutside(outside.get()));
  // Counted before any further step, so a single late ring event would show. The 6 s that follow
  // are longer than the 5 s between bursts, so ringing that went on could not be missed.
  const std::size_t rings = RingsOf(board.Phone(1)).size();
  board.Run(6s);
  EXPECT_EQ(RingsOf(board.Phone(1)).size(), rings);
  EXPECT_EQ(board.exchange->PortState(1), "idle");
  // The same object can place a new call once its earlier one is over.
  EXPECT_EQ(board.exchange->CallPort(1, {}, "", outside), VirtualExchange::CallResult::kRinging);
}

TEST(VirtualExchange, UnknownNumbersGoToTheOutsideRouteWhichRingsAnswersOrFails) {
  enum class News { kRings, kEarlyMedia, kAnswers, kFails };
  for (const News news : {News::kRings, News::kEarlyMedia, News::kAnswers, News::kFails}) {
    SCOPED_TRACE(static_cast<int>(news));
    Switchboard board(1);
    auto outside = std::make_shared<RecordingOutside>();
    outside->says = 2222;
    std::string routed;
    board.exchange->SetOutsideRoute([&](const std::string& number, const std::string& from) {
      routed = number + " from " + from;
      return outside;
    });
    board.Lift(1);
    board.Run(200ms);
    // '#' ends the number, or the inter-digit pause does.
    board.Key(1, news == News::kRings ? "5550001" : "5550001#");
    // Without '#' the number is routed only after the inter-digit pause, hence the longer run.
    board.Run(news == News::kRings ? 10s : 6s);
    EXPECT_EQ(routed, "5550001 from 201");
    ASSERT_EQ(board.exchange->PortState(1), "in-call");
    // Everything before this point, dial tone included, is left out of the checks on what the
    // caller hears once the outside line gives its news.
    const std::size_t mark = board.Phone(1).heard.size();
    switch (news) {
      case News::kRings:
        EXPECT_TRUE(board.exchange->OutsideRinging(outside.get()));
        board.Run(3s);
        EXPECT_EQ(Kinds(Tones(std::span(board.Phone(1).heard).subspan(mark))),
                  (std::vector<R>{R::kRingBack}));
        break;
      case News::kEarlyMedia:
        // Must be set before the ringing is reported, as the exchange asks for early sound from
        // then on.
        outside->early = true;
        EXPECT_TRUE(board.exchange->OutsideRinging(outside.get()));
        board.Run(500ms);
        EXPECT_NE(std::count(board.Phone(1).heard.begin() + static_cast<std::ptrdiff_t>(mark),
                             board.Phone(1).heard.end(), 2222),
                  0);
        break;
      case News::kAnswers:
        EXPECT_TRUE(board.exchange->OutsideAnswered(outside.get()));
        board.Run(200ms);
        EXPECT_EQ(board.exchange->Describe().back(), "call 201 -> 5550001 connected");
        board.HangUp(1);
        board.Run(1500ms);
        EXPECT_EQ(outside->ended, 1);
        break;
      case News::kFails:
        EXPECT_TRUE(board.exchange->OutsideFailed(outside.get()));
        board.Run(100ms);
        EXPECT_EQ(board.exchange->PortState(1), "busy-tone");
        // A failed call is gone, so a late answer for it is turned down.
        EXPECT_FALSE(board.exchange->OutsideAnswered(outside.get()));
        break;
    }
  }
}

TEST(VirtualExchange, ACallerHangingUpStopsTheRingingAndScriptedLinesAreLeftAlone) {
  Switchboard board(3);
  board.Line(3).SetMode(LineMode::kScripted);
  board.Lift(1);
  board.Lift(3);
  board.Run(100ms);
  board.Key(1, "202");
  board.Run(3s);
  EXPECT_FALSE(RingsOf(board.Phone(2)).empty());
  board.HangUp(1);
  // Past the one-second flash limit, so the call is really given up when the rings are counted;
  // the 10 s after that would hold two more bursts.
  board.Run(1200ms);
  const std::size_t rings = RingsOf(board.Phone(2)).size();
  board.Run(10s);
  EXPECT_EQ(RingsOf(board.Phone(2)).size(), rings);
  // Port 2 never answered, so it was not in a conversation that could be cut off.
  EXPECT_FALSE(GotLineOff(board.Phone(2)));
  EXPECT_EQ(board.exchange->PortState(2), "idle");
  // The scripted line heard no dial tone.
  EXPECT_LT(Level(board.Phone(3).heard), -90.0);
  EXPECT_EQ(board.exchange->PortState(3), "scripted");
}

}  // namespace
}  // namespace tellan::sim
