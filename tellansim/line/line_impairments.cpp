/*
 * Applies gain, then noise, then the mu-law round trip to each sample in place. Configure prepares
 * the gain factor and the noise generator that Apply uses on every block.
 */
#include "tellansim/line/line_impairments.h"

#include <cmath>
#include <spandsp.h>

#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {

LineImpairment::LineImpairment() = default;
LineImpairment::~LineImpairment() = default;
LineImpairment::LineImpairment(LineImpairment&&) noexcept = default;
LineImpairment& LineImpairment::operator=(LineImpairment&&) noexcept = default;

void LineImpairment::Configure(const LineImpairments& options) {
  // Equal options must leave the generator alone, or the noise would restart from its seed at
  // every call.
  if (options == options_) return;
  options_ = options;
  any_ = options.levelDb != 0.0 || options.noiseDbm0 || options.muLaw;
  // A level of -6 dB gives about 0.501, 0 dB exactly 1.
  gain_ = std::pow(10.0, options.levelDb / 20.0);
  noise_.reset();
  if (options.noiseDbm0) {
    noise_.reset(awgn_init_dbm0(nullptr, static_cast<int>(options.noiseSeed & 0x7FFFFFFF),
                                static_cast<float>(*options.noiseDbm0)));
  }
}

void LineImpairment::Apply(std::span<std::int16_t> heard) {
  if (!any_) return;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    double x = heard[i] * gain_;
    if (noise_) x += awgn(noise_.get());
    std::int16_t out = Saturate(static_cast<std::int32_t>(std::lround(x)));
    if (options_.muLaw) out = ulaw_to_linear(linear_to_ulaw(out));
    heard[i] = out;
  }
}

}  // namespace tellan::sim
