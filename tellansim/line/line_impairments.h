#pragma once
// What a real line does to the sound on its way to the card, as options of a simulated line:
// loss or gain, white noise and the G.711 mu-law round trip of a digital network (the hybrid's
// echo of what the card sends is the line's HybridEcho). All off unless set, so a line carries
// sound exactly. The noise is SpanDSP's, seeded: a run repeats sample for sample.
#include <cstdint>
#include <optional>
#include <span>

#include "tellansim/signals/spandsp_states.h"

namespace tellan::sim {

struct LineImpairments {
  double levelDb = 0.0;             // gain of the far end's sound (negative: loss)
  std::optional<double> noiseDbm0;  // white noise at this level
  std::uint32_t noiseSeed = 1;
  bool muLaw = false;  // through mu-law and back
  friend bool operator==(const LineImpairments&, const LineImpairments&) = default;
};

// The running impairments of one line.
class LineImpairment {
 public:
  LineImpairment();
  ~LineImpairment();
  LineImpairment(LineImpairment&&) noexcept;
  LineImpairment& operator=(LineImpairment&&) noexcept;

  // Starts the noise afresh when the options change.
  void Configure(const LineImpairments& options);
  const LineImpairments& Options() const { return options_; }
  // Whether Apply changes anything at all.
  bool Any() const { return any_; }
  // Impairs `heard` (what reaches the card) in place.
  void Apply(std::span<std::int16_t> heard);

 private:
  LineImpairments options_;
  bool any_ = false;
  double gain_ = 1.0;
  SpanDspPtr<awgn_state_s> noise_;
};

}  // namespace tellan::sim
