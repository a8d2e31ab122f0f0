/*
 * Cancels echo by whole frames although it is called with smaller blocks: each call stores its
 * samples at fill_ and hands out the same stretch of the previous cleaned frame.
 */
#include "tellansim/card/line_echo_canceller.h"

#include <algorithm>
#include <new>
#include <speex/speex_echo.h>

namespace tellan::sim {

void LineEchoCanceller::Destroy::operator()(SpeexEchoState_* state) const {
  speex_echo_state_destroy(state);
}

LineEchoCanceller::LineEchoCanceller() : state_(speex_echo_state_init(kFrame, kTaps)) {
  if (!state_) throw std::bad_alloc();
  int rate = 8000;
  speex_echo_ctl(state_.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
}

void LineEchoCanceller::Process(const Block& sent, Block& received) {
  const auto at = static_cast<std::ptrdiff_t>(fill_);
  std::copy(sent.begin(), sent.end(), sent_.begin() + at);
  std::copy(received.begin(), received.end(), received_.begin() + at);
  // This overwrites received, so its samples must be saved first, and it must read cleaned_ before
  // the cancellation below replaces that frame.
  std::copy_n(cleaned_.begin() + at, received.size(), received.begin());
  fill_ += static_cast<int>(received.size());
  if (fill_ == kFrame) {
    speex_echo_cancellation(state_.get(), received_.data(), sent_.data(), cleaned_.data());
    fill_ = 0;
  }
}

}  // namespace tellan::sim
