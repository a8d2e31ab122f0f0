#pragma once
// Digits as sound: the tone pairs that carry the sixteen digit codes (0-9, A-D = 10-13, * = 14,
// # = 15), made and heard with SpanDSP.
//
// Two signallings:
//   - DTMF: the keypad's low and high groups (697-941 Hz, 1209-1633 Hz);
//   - MF: MFP, the R2 forward signals (1380-1980 Hz) sent as pulses, the signalling of caller
//     identification on Brazilian lines. Signal n of 1..15 carries code n, so signal 10 is code
//     10 (a port that detects MFP shows it as '0') and a digit '0' (code 0) goes out as signal
//     10 as well.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "tellansim/signals/dtmf_receiver.h"
#include "tellansim/signals/spandsp_states.h"

namespace tellan::sim {

enum class DigitSignalling : std::uint8_t { kDtmf, kMf };

// The levels a telephone keys DTMF at (dBm0), and SpanDSP's R2 level for MF.
inline constexpr double kKeypadLowDbm0 = -10.0;
inline constexpr double kKeypadHighDbm0 = -8.0;
inline constexpr double kMfLevelDbm0 = -11.0;

// One digit's tone pair, phase-continuous from its start.
class DigitTone {
 public:
  DigitTone();
  ~DigitTone();
  DigitTone(DigitTone&&) noexcept;
  DigitTone& operator=(DigitTone&&) noexcept;

  // The DTMF pair of `code` with its low and high group at the given levels. Codes above 15 make
  // no sound.
  void StartDtmf(std::uint16_t code, double lowDbm0, double highDbm0);
  // The MF signal of `code` (at SpanDSP's R2 level). Codes above 15 make no sound.
  void StartMf(std::uint16_t code);
  void Stop();
  bool Sounding() const { return mode_ != Mode::kOff; }
  // Adds the pair's next samples to `out`, saturating.
  void AddTo(std::span<std::int16_t> out);

 private:
  enum class Mode : std::uint8_t { kOff, kDtmf, kMf };
  Mode mode_ = Mode::kOff;
  std::uint32_t phase_[2] = {0, 0};
  std::int32_t rate_[2] = {0, 0};
  std::int16_t scale_[2] = {0, 0};
  SpanDspPtr<r2_mf_tx_state_s> mf_;
  std::vector<std::int16_t> scratch_;
};

// Digits keyed one after the other, as a telephone or an exchange sends them: each its tone for
// `onSamples`, then `offSamples` of silence. DTMF at the keypad levels.
class DigitKeyer {
 public:
  struct Digit {
    DigitSignalling signalling = DigitSignalling::kDtmf;
    std::uint16_t code = 0;
    int onSamples = 800;
    int offSamples = 800;
  };

  void Key(const Digit& digit);
  bool Idle() const { return queue_.empty(); }
  void Clear();
  // Adds the keyed digits' next samples to `out` (nothing once every digit is out).
  void AddTo(std::span<std::int16_t> out);

 private:
  std::deque<Digit> queue_;
  int done_ = 0;  // samples of the front digit already sent
  DigitTone tone_;
};

// Hears digits in received sound and reports each one once, as it starts.
//   - DTMF with the card's own receiver (dtmf_receiver.h), under the twist limits the card holds:
//     `normalDb` is how far the low group may stand above the high group, `reverseDb` how far
//     the high group may stand above the low one.
//   - MF with SpanDSP's R2 forward receiver. That receiver is made for compelled signalling and
//     reports every change at once, so a signal counts only once it has lasted kMfConfirmSamples
//     (50 ms: no false signal in an hour of speech-like sound; pulses of 100 ms are heard).
// Quiet sound is not analysed: once it has stayed below kQuietDbm0 for kQuietTailSamples the
// receiver rests until the sound rises again, so an idle line costs one sum of squares a step.
class DigitReceiver {
 public:
  static constexpr double kQuietDbm0 = -50.0;
  static constexpr int kQuietTailSamples = 640;  // 80 ms: the end of a digit is still heard
  static constexpr int kMfConfirmSamples = 400;  // 50 ms

  explicit DigitReceiver(DigitSignalling signalling = DigitSignalling::kDtmf);
  ~DigitReceiver();
  DigitReceiver(DigitReceiver&&) noexcept;
  DigitReceiver& operator=(DigitReceiver&&) noexcept;
  DigitReceiver(const DigitReceiver&) = delete;
  DigitReceiver& operator=(const DigitReceiver&) = delete;

  DigitSignalling Signalling() const { return signalling_; }
  // A fresh receiver when the signalling changes.
  void SetSignalling(DigitSignalling signalling);
  void SetTwist(int normalDb, int reverseDb);
  // Forgets a digit half heard.
  void Reset();
  // Analyses `samples`, appending the code of every digit that starts in them.
  void Hear(std::span<const std::int16_t> samples, std::vector<std::uint16_t>& codes);

 private:
  void Build();

  DigitSignalling signalling_;
  int normalTwist_ = 8;
  int reverseTwist_ = 4;
  std::unique_ptr<DtmfReceiver> dtmf_;
  SpanDspPtr<r2_mf_rx_state_s> mf_;
  int quietRun_ = kQuietTailSamples;
  // MF confirmation.
  int mfCandidate_ = 0;
  int mfHeldSamples_ = 0;
  bool mfReported_ = false;
};

// The R2 character SpanDSP uses for the signal carrying `code` (0 for codes above 15).
char MfCharacterOfCode(std::uint16_t code);
// The code an R2 character carries, or -1.
int MfCodeOfCharacter(char c);

}  // namespace tellan::sim
