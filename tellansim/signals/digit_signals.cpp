/*
 * Turns digit codes into tone pairs and recognises them again in received sound. DigitKeyer queues
 * digits and drives one DigitTone through each tone and pause; DigitTone makes DTMF with two
 * oscillators and leaves MF to SpanDSP's R2 generator. In the other direction DigitReceiver passes
 * sound to either a DTMF or an MF receiver, and to neither once the line has stayed quiet. Both
 * directions count time only by the samples passed through them.
 */
#include "tellansim/signals/digit_signals.h"

#include <algorithm>
#include <array>
#include <spandsp.h>

#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {

namespace {

constexpr std::array<float, 4> kDtmfLow = {697.0f, 770.0f, 852.0f, 941.0f};
constexpr std::array<float, 4> kDtmfHigh = {1209.0f, 1336.0f, 1477.0f, 1633.0f};

// Row and column of each code on the keypad: 1 2 3 A / 4 5 6 B / 7 8 9 C / * 0 # D.
struct KeyPlace {
  int row;
  int column;
};
// Indexed by digit code, so the order is 0-9, A-D, *, #. Code 11 (B) gives {1, 3}, which is 770 Hz
// with 1633 Hz.
constexpr std::array<KeyPlace, 16> kKeypad = {{
    {3, 1},  // 0
    {0, 0},
    {0, 1},
    {0, 2},  // 1 2 3
    {1, 0},
    {1, 1},
    {1, 2},  // 4 5 6
    {2, 0},
    {2, 1},
    {2, 2},  // 7 8 9
    {0, 3},
    {1, 3},
    {2, 3},
    {3, 3},  // A B C D
    {3, 0},
    {3, 2},  // * #
}};

// SpanDSP's R2 characters for signals 1 to 15.
constexpr char kR2Signals[] = "1234567890BCDEF";

}  // namespace

char MfCharacterOfCode(std::uint16_t code) {
  if (code > 15) return 0;
  if (code == 0) return '0';  // a digit 0 is signal 10
  return kR2Signals[code - 1];
}

// The search finds '0' as signal 10, so a code 0 sent as MF comes back as 10. It stops before the
// string's terminator, so a zero character yields -1.
int MfCodeOfCharacter(char c) {
  for (int signal = 1; signal <= 15; ++signal) {
    if (kR2Signals[signal - 1] == c) return signal;
  }
  return -1;
}

// ---- DigitTone ------------------------------------------------------------------------------

DigitTone::DigitTone() = default;
DigitTone::~DigitTone() = default;
DigitTone::DigitTone(DigitTone&&) noexcept = default;
DigitTone& DigitTone::operator=(DigitTone&&) noexcept = default;

void DigitTone::StartDtmf(std::uint16_t code, double lowDbm0, double highDbm0) {
  if (code > 15) {
    Stop();
    return;
  }
  const KeyPlace key = kKeypad[code];
  rate_[0] = dds_phase_rate(kDtmfLow[static_cast<std::size_t>(key.row)]);
  rate_[1] = dds_phase_rate(kDtmfHigh[static_cast<std::size_t>(key.column)]);
  // Below -90 dBm0 a group is silent (an amplitude word of 0).
  scale_[0] = lowDbm0 < -90.0 ? 0 : dds_scaling_dbm0(static_cast<float>(lowDbm0));
  scale_[1] = highDbm0 < -90.0 ? 0 : dds_scaling_dbm0(static_cast<float>(highDbm0));
  phase_[0] = phase_[1] = 0;
  mode_ = Mode::kDtmf;
}

void DigitTone::StartMf(std::uint16_t code) {
  const char signal = MfCharacterOfCode(code);
  if (signal == 0) {
    Stop();
    return;
  }
  PrepareSpanDsp();
  if (!mf_) mf_.reset(r2_mf_tx_init(nullptr, 1));
  r2_mf_tx_put(mf_.get(), signal);
  mode_ = Mode::kMf;
}

void DigitTone::Stop() {
  // mf_ exists whenever the mode is kMf, so the mode test also guards the pointer; putting 0
  // silences the generator.
  if (mode_ == Mode::kMf) r2_mf_tx_put(mf_.get(), 0);
  mode_ = Mode::kOff;
}

void DigitTone::AddTo(std::span<std::int16_t> out) {
  switch (mode_) {
    case Mode::kOff: return;
    case Mode::kDtmf:
      for (std::int16_t& s : out) {
        const std::int32_t low = dds_mod(&phase_[0], rate_[0], scale_[0], 0);
        const std::int32_t high = dds_mod(&phase_[1], rate_[1], scale_[1], 0);
        s = Saturate(s + low + high);
      }
      return;
    case Mode::kMf:
      scratch_.resize(out.size());
      r2_mf_tx(mf_.get(), scratch_.data(), static_cast<int>(scratch_.size()));
      MixInto(out, scratch_);
      return;
  }
}

// ---- DigitKeyer -----------------------------------------------------------------------------

void DigitKeyer::Key(const Digit& digit) { queue_.push_back(digit); }

void DigitKeyer::Clear() {
  queue_.clear();
  done_ = 0;
  tone_.Stop();
}

// With 800 samples on and 800 off, blocks of 500 run like this: 500 of tone; 300 of tone and 200
// of pause; 500 of pause; then the last 100 of pause, after which the next queued digit starts at
// offset 100 of the same block.
void DigitKeyer::AddTo(std::span<std::int16_t> out) {
  std::size_t at = 0;
  while (at < out.size() && !queue_.empty()) {
    const Digit& digit = queue_.front();
    if (done_ == 0) {
      if (digit.signalling == DigitSignalling::kDtmf) {
        tone_.StartDtmf(digit.code, kKeypadLowDbm0, kKeypadHighDbm0);
      } else {
        tone_.StartMf(digit.code);
      }
    }
    // Negative lengths count as zero. A digit with both at zero takes no samples but is still
    // popped below, so the loop goes on.
    const int on = std::max(0, digit.onSamples);
    const int total = on + std::max(0, digit.offSamples);
    const std::size_t take =
        std::min(out.size() - at, static_cast<std::size_t>(std::max(0, total - done_)));
    // The part of `take` that falls in the tone.
    const std::size_t toneTake =
        done_ < on ? std::min(take, static_cast<std::size_t>(on - done_)) : 0;
    if (toneTake > 0) tone_.AddTo(out.subspan(at, toneTake));
    if (done_ + static_cast<int>(toneTake) >= on) tone_.Stop();
    done_ += static_cast<int>(take);
    at += take;
    if (done_ >= total) {
      queue_.pop_front();
      done_ = 0;
    }
  }
}

// ---- DigitReceiver --------------------------------------------------------------------------

DigitReceiver::DigitReceiver(DigitSignalling signalling) : signalling_(signalling) { Build(); }
DigitReceiver::~DigitReceiver() = default;
DigitReceiver::DigitReceiver(DigitReceiver&&) noexcept = default;
DigitReceiver& DigitReceiver::operator=(DigitReceiver&&) noexcept = default;

void DigitReceiver::Build() {
  PrepareSpanDsp();
  dtmf_.reset();
  mf_.reset();
  if (signalling_ == DigitSignalling::kDtmf) {
    dtmf_ = std::make_unique<DtmfReceiver>(normalTwist_, reverseTwist_);
  } else {
    mf_.reset(r2_mf_rx_init(nullptr, 1, nullptr, nullptr));
  }
  // One above the tail length means already at rest: quiet blocks are skipped until the first loud
  // one.
  quietRun_ = kQuietTailSamples + 1;
  mfCandidate_ = 0;
  mfHeldSamples_ = 0;
  mfReported_ = false;
}

void DigitReceiver::SetSignalling(DigitSignalling signalling) {
  if (signalling == signalling_) return;
  signalling_ = signalling;
  Build();
}

void DigitReceiver::SetTwist(int normalDb, int reverseDb) {
  normalDb = std::max(0, normalDb);
  reverseDb = std::max(0, reverseDb);
  if (normalDb == normalTwist_ && reverseDb == reverseTwist_) return;
  // Kept even while MF is in use, as Build() hands them to the next DTMF receiver; a running one
  // is adjusted in place.
  normalTwist_ = normalDb;
  reverseTwist_ = reverseDb;
  if (dtmf_) dtmf_->SetTwist(normalTwist_, reverseTwist_);
}

void DigitReceiver::Reset() { Build(); }

void DigitReceiver::Hear(std::span<const std::int16_t> samples, std::vector<std::uint16_t>& codes) {
  if (samples.empty()) return;
  static const double quietPower = SinePower(kQuietDbm0);
  const int n = static_cast<int>(samples.size());
  if (SumOfSquares(samples) < quietPower * n) {
    // Resting only after the tail lets the receiver hear the digit end; otherwise a repeat of the
    // same digit would look like the old one going on. After sound, five quiet blocks of 160
    // samples are still analysed and the sixth is skipped.
    if (quietRun_ > kQuietTailSamples) return;
    quietRun_ += n;
  } else {
    quietRun_ = 0;
  }

  if (dtmf_) {
    dtmf_->Hear(samples, codes);
    return;
  }
  r2_mf_rx(mf_.get(), samples.data(), n);
  const int current = r2_mf_rx_get(mf_.get());
  // The block that brings a change is not counted. With 160-sample blocks the held time then grows
  // 160, 320, 480, so the digit is reported in the third block after the change.
  if (current != mfCandidate_) {
    mfCandidate_ = current;
    mfHeldSamples_ = 0;
    mfReported_ = false;
    return;
  }
  mfHeldSamples_ += n;
  if (current != 0 && !mfReported_ && mfHeldSamples_ >= kMfConfirmSamples) {
    mfReported_ = true;
    const int code = MfCodeOfCharacter(static_cast<char>(current));
    if (code >= 0) codes.push_back(static_cast<std::uint16_t>(code));
  }
}

}  // namespace tellan::sim
