#include "tellansim/line_echo_canceller.h"

// SpanDSP's headers use the C library without including it.
#include <cstdlib>
#include <cstring>

#include <spandsp/telephony.h>
#include <spandsp/modem_echo.h>

#include <algorithm>
#include <new>

namespace tellan::sim {
namespace {

int Peak(const LineEchoCanceller::Block& samples) {
  int peak = 0;
  for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

}  // namespace

void LineEchoCanceller::Free::operator()(modem_echo_can_state_s* state) const {
  modem_echo_can_free(state);
}

LineEchoCanceller::LineEchoCanceller() : state_(modem_echo_can_init(kTaps)) {
  if (!state_) throw std::bad_alloc();
}

void LineEchoCanceller::Process(const Block& sent, Block& received) {
  sentPeaks_[static_cast<std::size_t>(nextPeak_)] = Peak(sent);
  nextPeak_ = (nextPeak_ + 1) % kSteps;
  const int sentPeak = *std::max_element(sentPeaks_.begin(), sentPeaks_.end());
  // Geigel: louder than any echo of what was sent can be, so the far end talks.
  if (2 * Peak(received) > sentPeak) {
    hold_ = kHoldSteps;
  } else if (hold_ > 0) {
    --hold_;
  }
  adapting_ = hold_ == 0;
  modem_echo_can_adaption_mode(state_.get(), adapting_ ? 1 : 0);
  for (std::size_t i = 0; i < received.size(); ++i) {
    received[i] = modem_echo_can_update(state_.get(), sent[i], received[i]);
  }
}

}  // namespace tellan::sim
