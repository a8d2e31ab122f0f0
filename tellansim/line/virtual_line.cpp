/*
 * Holds a simulated line's pending signals and sound and spends them one card step at a time.
 * Callers fill the signal queue and the sound sources. Step() turns the due signals into events,
 * mixes the sound sources into one block, then passes it through the impairments and the hybrid
 * echo. What the channel sends goes into the capture and into a one-step record that
 * TakeTransmit() hands over. One non-recursive mutex guards this state, so the private helpers
 * that take no lock need their caller to hold it.
 */
#include "tellansim/line/virtual_line.h"

#include <algorithm>
#include <utility>

#include "tellanlib200/channel/digit_codes.h"
#include "tellansim/line/line_wav.h"
#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {

namespace {

constexpr std::int64_t kSamplesPerMs = 8;

// A negative duration counts as zero, so no item gets a negative length. 50 ms becomes 400
// samples.
std::int64_t Samples(std::chrono::milliseconds duration) {
  return std::max<std::int64_t>(0, duration.count()) * kSamplesPerMs;
}

bool IsErrorReport(std::uint16_t code) {
  switch (static_cast<CardEventCode>(code)) {
    case CardEventCode::kCardError:
    case CardEventCode::kNoOperation:
    case CardEventCode::kCardErrorF1:
    case CardEventCode::kCardErrorF2: return true;
    default: return false;
  }
}

}  // namespace

VirtualLine::VirtualLine(FarEndTiming timing, std::size_t captureLimit)
    : timing_(timing), received_(captureLimit) {}

// ---- Signalling ----------------------------------------------------------------------------

void VirtualLine::QueueEvent(CardEventCode code, std::uint16_t data) {
  // Takes the lock itself, so a method that already holds it must push its item directly, as
  // Ring() does; a second lock here would deadlock.
  std::lock_guard lock(mutex_);
  signals_.push_back(Item{.kind = Kind::kEvent, .code = CodeWord(code), .data = data});
}

// Takes no lock: the caller holds mutex_. A ringCall of 0 makes a plain wait, which going off hook
// does not cut short.
void VirtualLine::QueueWait(std::chrono::milliseconds duration, std::uint64_t ringCall) {
  signals_.push_back(Item{.kind = Kind::kWait, .samples = Samples(duration), .ringCall = ringCall});
}

void VirtualLine::Ring(int bursts) {
  std::lock_guard lock(mutex_);
  if (bursts <= 0) return;
  // Counting starts at 1 because 0 marks items that belong to no call. A number per Ring() lets
  // RunSignals() drop the answered call and leave a later one queued.
  const std::uint64_t call = ++lastRingCall_;
  for (int i = 0; i < bursts; ++i) {
    // The gap goes before each burst but the first and carries the call's number, so it is dropped
    // with the bursts. With the default timing, Ring(3) lasts 1000 + 4000 + 1000 + 4000 + 1000 ms,
    // 11 s in all.
    if (i > 0) QueueWait(timing_.ringOff, call);
    signals_.push_back(
        Item{.kind = Kind::kRing, .samples = Samples(timing_.ringOn), .ringCall = call});
  }
}

// Queues three items under the caller's lock. At the default timing the first digit's event comes
// 100 ms after its start, and events of successive digits are 200 ms apart.
void VirtualLine::QueueDigitLocked(std::uint16_t code) {
  QueueWait(timing_.digitOn);
  signals_.push_back(
      Item{.kind = Kind::kEvent, .code = CodeWord(CardEventCode::kDigit), .data = code});
  QueueWait(timing_.digitOff);
}

bool VirtualLine::Digits(std::string_view digits) {
  // The whole string is checked before the first digit is queued, so a bad character at the end
  // leaves no half-sent number behind.
  for (char c : digits) {
    if (!DigitCode(c)) return false;
  }
  // One lock for the whole string keeps signals from other threads from landing between its
  // digits.
  std::lock_guard lock(mutex_);
  for (char c : digits) QueueDigitLocked(*DigitCode(c));
  return true;
}

void VirtualLine::Digit(std::uint16_t code) {
  std::lock_guard lock(mutex_);
  QueueDigitLocked(code);
}

void VirtualLine::RingBack() { QueueEvent(CardEventCode::kCalling); }
void VirtualLine::DialTone() { QueueEvent(CardEventCode::kDialTone); }
void VirtualLine::Answer(std::uint16_t energy) { QueueEvent(CardEventCode::kAnswer, energy); }
void VirtualLine::Busy() { QueueEvent(CardEventCode::kBusyTone); }
void VirtualLine::Fax() { QueueEvent(CardEventCode::kFaxTone); }
void VirtualLine::LineReady() { QueueEvent(CardEventCode::kLineReady); }
void VirtualLine::LineOff() { QueueEvent(CardEventCode::kLineOff); }

bool VirtualLine::Error(std::uint16_t code) {
  if (!IsErrorReport(code)) return false;
  QueueEvent(static_cast<CardEventCode>(code));
  return true;
}

void VirtualLine::Event(std::uint16_t code, std::uint16_t data) {
  std::lock_guard lock(mutex_);
  signals_.push_back(Item{.kind = Kind::kEvent, .code = code, .data = data});
}

void VirtualLine::Pause(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  QueueWait(duration);
}

void VirtualLine::CancelSignals() {
  std::lock_guard lock(mutex_);
  signals_.clear();
}

bool VirtualLine::SignalsIdle() const {
  std::lock_guard lock(mutex_);
  return signals_.empty();
}

FarEndTiming VirtualLine::Timing() const {
  std::lock_guard lock(mutex_);
  return timing_;
}

void VirtualLine::SetTiming(const FarEndTiming& timing) {
  // Queued items already hold their lengths in samples and keep them. RunSignals() reads
  // ringEventEvery at each step, so that value also reaches a burst already queued.
  std::lock_guard lock(mutex_);
  timing_ = timing;
}

LineMode VirtualLine::Mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

void VirtualLine::SetMode(LineMode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
  // Exchange sound fed before the change must not play after it. Queued signals and the far end's
  // own sound stay.
  fed_.clear();
}

LineImpairments VirtualLine::Impairments() const {
  std::lock_guard lock(mutex_);
  return impairment_.Options();
}

void VirtualLine::SetImpairments(const LineImpairments& impairments) {
  std::lock_guard lock(mutex_);
  impairment_.Configure(impairments);
}

// ---- Sound ---------------------------------------------------------------------------------

void VirtualLine::Send(std::span<const std::int16_t> samples) {
  std::lock_guard lock(mutex_);
  sound_.Append(samples);
}

bool VirtualLine::SendWav(const std::string& path, std::string* error) {
  // The file is read before Send() takes the lock, so a slow disk does not hold up the engine's
  // step.
  const auto samples = ReadLineWav(path, error);
  if (!samples) return false;
  Send(*samples);
  return true;
}

bool VirtualLine::Press(std::string_view digits, Keying keying) {
  // Checked in full before keying, as in Digits(). Pulse dialling also refuses codes above 9, so
  // "12A" keys nothing there.
  for (const char c : digits) {
    const auto code = DigitCode(c);
    if (!code || (keying == Keying::kPulse && *code > 9)) return false;
  }
  std::lock_guard lock(mutex_);
  const int on = static_cast<int>(Samples(timing_.digitOn));
  const int off = static_cast<int>(Samples(timing_.digitOff));
  for (const char c : digits) {
    const std::uint16_t code = *DigitCode(c);
    // Keyed digits wait in keyer_ or clicks_, not in sound_, so Step() lays them over samples from
    // Send() instead of after them.
    switch (keying) {
      case Keying::kDtmf: keyer_.Key({DigitSignalling::kDtmf, code, on, off}); break;
      case Keying::kMf: keyer_.Key({DigitSignalling::kMf, code, on, off}); break;
      case Keying::kPulse: clicks_.Key(code); break;
    }
  }
  return true;
}

std::size_t VirtualLine::SoundWaiting() const {
  std::lock_guard lock(mutex_);
  return sound_.size();
}

void VirtualLine::StopSound() {
  std::lock_guard lock(mutex_);
  sound_.clear();
  keyer_.Clear();
  clicks_.Clear();
}

std::vector<std::int16_t> VirtualLine::Received() const {
  std::lock_guard lock(mutex_);
  return received_.Contents();
}

std::vector<std::int16_t> VirtualLine::TakeReceived() {
  std::lock_guard lock(mutex_);
  // Copying and clearing under one lock means that no sample appended by a step in between is
  // lost.
  std::vector<std::int16_t> out = received_.Contents();
  received_.clear();
  return out;
}

std::size_t VirtualLine::ReceivedCount() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

std::size_t VirtualLine::CaptureLimit() const {
  std::lock_guard lock(mutex_);
  return received_.Limit();
}

void VirtualLine::SetCaptureLimit(std::size_t samples) {
  std::lock_guard lock(mutex_);
  received_.SetLimit(samples);
}

bool VirtualLine::WriteReceivedWav(const std::string& path, std::string* error) const {
  // Received() copies the capture under its own lock, and the file is written after that lock is
  // released.
  return WriteLineWav(path, Received(), error);
}

// ---- Hybrid echo ---------------------------------------------------------------------------

bool VirtualLine::SetHybridEcho(const HybridEchoSettings& settings) {
  std::lock_guard lock(mutex_);
  return echo_.Set(settings);
}

HybridEchoSettings VirtualLine::HybridEchoSetting() const {
  std::lock_guard lock(mutex_);
  return echo_.Settings();
}

// ---- One step ------------------------------------------------------------------------------

bool VirtualLine::StepQuiet(bool offHook) {
  std::lock_guard lock(mutex_);
  // Each source of sound or events must be empty. Impairments count too, since noise would be
  // heard even on a silent line. On false the caller has to run Step() instead.
  if (mode_ != LineMode::kScripted || !signals_.empty() || !sound_.empty() || !fed_.empty() ||
      !keyer_.Idle() || !clicks_.Idle() || impairment_.Any() || !echo_.Silent()) {
    return false;
  }
  // Leaves the same record as a Step() without sending, so TakeTransmit() cannot tell the two
  // apart.
  stepped_ = true;
  loopClosed_ = offHook;
  sent_.fill(0);
  return true;
}

void VirtualLine::Step(bool offHook, bool sending, const StepBlock& toLine, StepBlock& fromLine,
                       std::vector<EventEntry>& events) {
  std::lock_guard lock(mutex_);
  RunSignals(offHook, events);

  const std::size_t n = sound_.Take(fromLine);
  // The rest is zeroed because the later sources are added onto the block. With 5 samples left in
  // sound_, 5 are copied and 11 become silence.
  std::fill(fromLine.begin() + static_cast<std::ptrdiff_t>(n), fromLine.end(), 0);
  if (!keyer_.Idle()) keyer_.AddTo(fromLine);
  if (!clicks_.Idle()) clicks_.AddTo(fromLine);
  if (!fed_.empty()) {
    MixInto(fromLine, fed_.front());
    fed_.pop_front();
  }
  // The network's impairments on the far end's sound, then the hybrid's echo of what the
  // channel sent, next to the card.
  impairment_.Apply(fromLine);
  // Runs on silence too, so that the echo of earlier sound still comes out after the channel stops
  // sending. It follows the impairments, which therefore do not alter the echo.
  echo_.Step(sending ? toLine : StepBlock{}, fromLine);

  stepped_ = true;
  loopClosed_ = offHook;
  if (sending) {
    sent_ = toLine;
  } else {
    sent_.fill(0);
  }

  // Steps without sending add nothing, so the capture joins separate stretches of sound with no
  // gap between them.
  if (sending) received_.Append(toLine);
}

bool VirtualLine::TakeTransmit(bool& loopClosed, StepBlock& sent) {
  std::lock_guard lock(mutex_);
  // Reading clears the flag, so a second call without a step in between reports an open loop and
  // silence, not the old values again.
  const bool stepped = std::exchange(stepped_, false);
  loopClosed = stepped && loopClosed_;
  if (stepped) {
    sent = sent_;
  } else {
    sent.fill(0);
  }
  return stepped;
}

void VirtualLine::Feed(const StepBlock& sound) {
  std::lock_guard lock(mutex_);
  // A line whose board is down takes nothing: keep only the newest few steps.
  constexpr std::size_t kMostFed = 4;
  // Dropping before adding holds the queue to four blocks, 8 ms of sound: a fifth pushes out the
  // first.
  if (fed_.size() >= kMostFed) fed_.pop_front();
  fed_.push_back(sound);
}

// Spends one step's samples on the queued items: events take no time, waits and ring bursts
// take their length, and a burst reports a ring at its start and then every ringEventEvery.
void VirtualLine::RunSignals(bool offHook, std::vector<EventEntry>& events) {
  std::int64_t budget = kStepSamples;
  // At least 1, or the loop that reports rings would never move past the current sample.
  const std::int64_t ringEvery = std::max<std::int64_t>(1, Samples(timing_.ringEventEvery));
  while (!signals_.empty()) {
    // This reference dies with pop_front(), so each pop is followed by a fresh look at the front
    // or by the end of the pass.
    Item& item = signals_.front();
    if (item.kind == Kind::kEvent) {
      events.push_back(EventEntry{0, item.code, item.data});
      signals_.pop_front();
      continue;
    }
    // Gaps carry the call's number as well, so going off hook between two bursts also ends the
    // call. The number is copied first because popping destroys the item.
    if (item.ringCall != 0 && offHook) {
      // The call is answered: the rest of its bursts never come.
      const std::uint64_t call = item.ringCall;
      while (!signals_.empty() && signals_.front().ringCall == call) signals_.pop_front();
      continue;
    }
    // Tested only after events and dropped rings, so these still go out in a step whose samples
    // are spent. A 16-sample wait followed by an event finishes both in one step.
    if (budget == 0) break;
    const std::int64_t take = std::min(budget, item.samples - item.elapsed);
    if (item.kind == Kind::kRing) {
      // Reports each ring due within the samples taken now. A default burst of 8000 samples with a
      // ring every 400 gives 20 events, at samples 0 to 7600; one of zero length gives none.
      while (item.nextRing < item.elapsed + take) {
        events.push_back(EventEntry{0, CodeWord(CardEventCode::kRing), 0});
        item.nextRing += ringEvery;
      }
    }
    item.elapsed += take;
    budget -= take;
    // Samples left in the budget go to the next item, so item lengths need not be multiples of a
    // step.
    if (item.elapsed >= item.samples) signals_.pop_front();
  }
}

}  // namespace tellan::sim
