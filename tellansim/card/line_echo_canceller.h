#pragma once
// LineEchoCanceller: the card's echo canceller for one channel, on while the kernel plug-in has
// echo cancellation on (message 12). It takes out of what the channel receives the echo of what
// it puts on the line.
//
// The filter is speexdsp's adaptive echo canceller (speex_echo.h: a multi-delay block
// frequency-domain filter whose learning rate follows how much of the input is echo, so the far
// end talking over the echo does not spoil it), 256 taps: an echo path of up to 32 ms. It works
// on frames of 80 samples (10 ms, five card steps), so what the channel receives comes out
// 10 ms late while the canceller runs; the first 10 ms after it is switched on are silence.
//
// SpanDSP, the field library the card side uses elsewhere, was tried first and cannot serve:
// the packaged build of its speech canceller (echo.h) writes trace lines to standard output for
// every sample, and its modem canceller (modem_echo.h) normalises its step by the mean
// magnitude of what is sent, so it diverges on speech louder than about -15 dBm0.
//
// Not thread-safe: one per channel, used by its card engine's step.
#include <array>
#include <cstdint>
#include <memory>

#include "tellanlib200/channel/shared_block_layout.h"

struct SpeexEchoState_;

namespace tellan::sim {

class LineEchoCanceller {
 public:
  using Block = std::array<std::int16_t, block::kPlayEntrySamples>;
  static constexpr int kTaps = 256;
  static constexpr int kFrame = 80;

  // A fresh canceller, knowing nothing of the line. Throws std::bad_alloc when speexdsp cannot
  // make one.
  LineEchoCanceller();

  // One step: `sent` is what the channel put on the line in this step (silence when nothing),
  // `received` what came back; `received` becomes the cleaned sound of 10 ms before.
  void Process(const Block& sent, Block& received);

 private:
  struct Destroy {
    void operator()(SpeexEchoState_* state) const;
  };
  static_assert(kFrame % block::kPlayEntrySamples == 0);

  std::unique_ptr<SpeexEchoState_, Destroy> state_;
  std::array<std::int16_t, kFrame> sent_{};      // the frame being gathered
  std::array<std::int16_t, kFrame> received_{};  // the frame being gathered
  std::array<std::int16_t, kFrame> cleaned_{};   // the frame before, cleaned, being handed out
  int fill_ = 0;                                 // samples of the frame gathered
};

}  // namespace tellan::sim
