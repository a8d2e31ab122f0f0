/*
 * Plays one exchange tone at a time through SpanDSP. Start picks the cadence and builds a
 * descriptor and a generator from it, and AddTo draws the next samples from that generator, which
 * keeps its place in the cadence between calls.
 */
#include "tellansim/exchange/exchange_tones.h"

#include <spandsp.h>

#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {

ToneSource::ToneSource() = default;
ToneSource::~ToneSource() = default;
ToneSource::ToneSource(ToneSource&&) noexcept = default;
ToneSource& ToneSource::operator=(ToneSource&&) noexcept = default;

void ToneSource::Start(ExchangeTone tone) {
  tone_ = tone;
  state_.reset();
  descriptor_.reset();
  int on = 0;
  int off = 0;
  switch (tone) {
    // Both pointers are already empty here, so AddTo returns early and leaves its output
    // untouched.
    case ExchangeTone::kNone: return;
    case ExchangeTone::kDial:
      on = 1000;  // repeated with no pause: steady
      break;
    case ExchangeTone::kRingBack:
      on = kRingOnMs;
      off = kRingOffMs;
      break;
    case ExchangeTone::kBusy:
      on = kBusyOnMs;
      off = kBusyOffMs;
      break;
  }
  descriptor_.reset(tone_gen_descriptor_init(nullptr, kExchangeToneHz, kExchangeToneDbm0, 0, 0, on,
                                             off, 0, 0, 1));
  state_.reset(tone_gen_init(nullptr, descriptor_.get()));
}

void ToneSource::AddTo(std::span<std::int16_t> out) {
  if (!state_) return;
  // Zeroed each time, so samples the generator does not write add nothing.
  scratch_.assign(out.size(), 0);
  tone_gen(state_.get(), scratch_.data(), static_cast<int>(scratch_.size()));
  MixInto(out, scratch_);
}

}  // namespace tellan::sim
