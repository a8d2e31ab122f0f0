#pragma once
// LineEchoCanceller: the card's echo canceller for one channel, on while the kernel plug-in has
// echo cancellation on (message 12). It takes out of what the channel receives the echo of what
// it puts on the line.
//
// The filter is SpanDSP's adaptive FIR echo canceller (modem_echo.h: LMS normalised by the sent
// signal's level, adapting only while something is being sent), 256 taps: an echo path of up to
// 32 ms. Its speech canceller (echo.h) cannot be used: the packaged build writes trace lines to
// standard output for every sample. Around the filter, a Geigel double-talk guard holds the
// adaption while the received sound is louder than half the loudest sample sent over the echo
// path's length (a hybrid returns 6 dB less or still less) and for 30 ms after: the far end
// talking is not echo and must not be learnt.
//
// Not thread-safe: one per channel, used by its card engine's step.
#include <array>
#include <cstdint>
#include <memory>

#include "tellanlib200/channel/shared_block_layout.h"

struct modem_echo_can_state_s;

namespace tellan::sim {

class LineEchoCanceller {
 public:
  using Block = std::array<std::int16_t, block::kPlayEntrySamples>;
  static constexpr int kTaps = 256;

  // A fresh canceller, knowing nothing of the line. Throws std::bad_alloc when SpanDSP cannot
  // make one.
  LineEchoCanceller();

  // One step: `sent` is what the channel put on the line in this step (silence when nothing),
  // `received` what came back; the echo estimate is taken out of `received`.
  void Process(const Block& sent, Block& received);

  // Whether the last step adapted the filter (for tests).
  bool Adapting() const { return adapting_; }

 private:
  struct Free {
    void operator()(modem_echo_can_state_s* state) const;
  };
  static constexpr int kSteps = kTaps / block::kPlayEntrySamples;  // steps of the echo path
  static constexpr int kHoldSteps = 15;                            // 30 ms

  std::unique_ptr<modem_echo_can_state_s, Free> state_;
  std::array<int, kSteps> sentPeaks_{};  // the loudest sample sent in each of the last steps
  int nextPeak_ = 0;
  int hold_ = 0;  // steps the adaption stays held
  bool adapting_ = false;
};

}  // namespace tellan::sim
