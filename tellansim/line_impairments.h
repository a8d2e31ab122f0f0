#pragma once
// What a real line does to the sound on its way to the card, as options of a simulated line:
// loss or gain, white noise, the G.711 mu-law round trip of a digital network, and the hybrid
// echo (a delayed, attenuated, low-passed copy of what the card sends, added to what it hears).
// All off unless set, so a line carries sound exactly. The noise is SpanDSP's, seeded: a run
// repeats sample for sample.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "tellansim/spandsp_states.h"

namespace tellan::sim {

struct LineImpairments {
  double levelDb = 0.0;             // gain of the far end's sound (negative: loss)
  std::optional<double> noiseDbm0;  // white noise at this level
  std::uint32_t noiseSeed = 1;
  bool muLaw = false;  // through mu-law and back
  bool echo = false;   // the hybrid echo
  int echoDelayMs = 8;
  double echoLossDb = 12.0;
  friend bool operator==(const LineImpairments&, const LineImpairments&) = default;
};

// The running impairments of one line.
class LineImpairment {
 public:
  LineImpairment();
  ~LineImpairment();
  LineImpairment(LineImpairment&&) noexcept;
  LineImpairment& operator=(LineImpairment&&) noexcept;

  // Starts the noise and the echo afresh when the options change.
  void Configure(const LineImpairments& options);
  const LineImpairments& Options() const { return options_; }
  // Impairs `heard` (what reaches the card) in place; `sent` is what the card sent in the same
  // samples, the source of the echo.
  void Apply(std::span<std::int16_t> heard, std::span<const std::int16_t> sent);

 private:
  LineImpairments options_;
  bool any_ = false;
  double gain_ = 1.0;
  SpanDspPtr<awgn_state_s> noise_;
  std::deque<double> echoLine_;  // what the card sent, delayed
  double echoGain_ = 0.0;
  double echoLow_ = 0.0;  // low-pass state
};

}  // namespace tellan::sim
