#include "tellansim/trunk/sip_call.h"

#include <algorithm>

#include "tellanlib200/channel/digit_codes.h"

namespace tellan::sim {

namespace {
// At most this much of the port's sound waits to go out (a stalled loop thread loses the
// oldest, not memory).
constexpr std::size_t kMostWaiting = 8000;
// A keyed RFC 4733 digit lasts this long on the line, then a pause: well inside what the
// card's receiver takes as one digit, and short enough for 10 digits a second.
constexpr int kDigitOnSamples = 560;   // 70 ms
constexpr int kDigitOffSamples = 400;  // 50 ms
}  // namespace

void SipCall::Answered() {
  if (onAnswered) post_(onAnswered);
}

void SipCall::Ended() {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ended_ = true;
    media_ = false;
  }
  if (onEnded) post_(onEnded);
}

void SipCall::Hear(const StepBlock& fromPort) {
  std::lock_guard lock(mutex_);
  if (!media_) return;
  toFar_.insert(toFar_.end(), fromPort.begin(), fromPort.end());
  if (toFar_.size() > kMostWaiting) {
    toFar_.erase(toFar_.begin(),
                 toFar_.begin() + static_cast<std::ptrdiff_t>(toFar_.size() - kMostWaiting));
  }
}

void SipCall::Speak(StepBlock& toPort) {
  std::lock_guard lock(mutex_);
  StepBlock sound{};
  jitter_.Pull(sound);
  if (!arrivals_.empty() && arrivals_.front().start < jitter_.Head()) {
    // A packet's first sample went to the line in this step (or was cleared with a stream that
    // had stopped, and nobody heard it).
    const bool heard = jitter_.Playing();
    const Clock::time_point now = Clock::now();
    while (!arrivals_.empty() && arrivals_.front().start < jitter_.Head()) {
      if (heard) delays_.Add(now - arrivals_.front().when);
      arrivals_.pop_front();
    }
  }
  for (std::size_t i = 0; i < sound.size(); ++i) {
    toPort[i] = static_cast<std::int16_t>(std::clamp(toPort[i] + sound[i], -32768, 32767));
  }
  keyer_.AddTo(toPort);
}

bool SipCall::EarlyMedia(StepBlock& toPort) {
  {
    std::lock_guard lock(mutex_);
    if (!early_) return false;
  }
  toPort.fill(0);
  Speak(toPort);
  return true;
}

void SipCall::Received(std::uint16_t sequence, std::span<const std::int16_t> samples,
                       Clock::time_point arrived) {
  std::lock_guard lock(mutex_);
  const std::uint64_t late = jitter_.Tally().late;
  jitter_.Push(sequence, samples);
  // Sound below the head now was dropped for too much waiting: it never reaches the line.
  while (!arrivals_.empty() && arrivals_.front().start < jitter_.Head()) arrivals_.pop_front();
  if (!samples.empty() && jitter_.Tally().late == late) {
    arrivals_.push_back({jitter_.End() - samples.size(), arrived});
  }
}

void SipCall::KeyDigit(char digit) {
  const auto code = DigitCode(digit);
  if (!code) return;
  std::lock_guard lock(mutex_);
  keyer_.Key({DigitSignalling::kDtmf, *code, kDigitOnSamples, kDigitOffSamples});
}

bool SipCall::TakePacket(std::vector<std::int16_t>& packet, std::size_t packetSamples) {
  std::lock_guard lock(mutex_);
  if (toFar_.size() < packetSamples) return false;
  packet.assign(toFar_.begin(), toFar_.begin() + static_cast<std::ptrdiff_t>(packetSamples));
  toFar_.erase(toFar_.begin(), toFar_.begin() + static_cast<std::ptrdiff_t>(packetSamples));
  return true;
}

void SipCall::StartMedia(bool early) {
  std::lock_guard lock(mutex_);
  if (ended_) return;
  media_ = true;
  early_ = early;
}

PlayoutDelays SipCall::Delays() const {
  std::lock_guard lock(mutex_);
  return delays_;
}

JitterBuffer::Counts SipCall::Tally() const {
  std::lock_guard lock(mutex_);
  return jitter_.Tally();
}

}  // namespace tellan::sim
