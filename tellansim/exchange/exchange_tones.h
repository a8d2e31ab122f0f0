#pragma once
// The exchange's call-progress tones, as Brazilian exchanges give them: 425 Hz at -10 dBm0,
//   - dial tone: steady;
//   - ring-back: 1 s on, 4 s off, in step with the ringing of the called line;
//   - busy: 250 ms on, 250 ms off (also after the far end hangs up, and for a number that does
//     not exist).
// Made with SpanDSP's cadenced tone generator.
#include <cstdint>
#include <span>
#include <vector>

#include "tellansim/signals/spandsp_states.h"

namespace tellan::sim {

inline constexpr int kExchangeToneHz = 425;
inline constexpr int kExchangeToneDbm0 = -10;
inline constexpr int kRingOnMs = 1000;
inline constexpr int kRingOffMs = 4000;
inline constexpr int kBusyOnMs = 250;
inline constexpr int kBusyOffMs = 250;

enum class ExchangeTone : std::uint8_t { kNone, kDial, kRingBack, kBusy };

class ToneSource {
 public:
  ToneSource();
  ~ToneSource();
  ToneSource(ToneSource&&) noexcept;
  ToneSource& operator=(ToneSource&&) noexcept;

  // Starts `tone` at the beginning of its cadence (kNone: silence).
  void Start(ExchangeTone tone);
  // Starts `tone` unless it already sounds.
  void Keep(ExchangeTone tone) {
    if (tone != tone_) Start(tone);
  }
  ExchangeTone Tone() const { return tone_; }
  // Adds the tone's next samples to `out`.
  void AddTo(std::span<std::int16_t> out);

 private:
  ExchangeTone tone_ = ExchangeTone::kNone;
  SpanDspPtr<tone_gen_descriptor_s> descriptor_;
  SpanDspPtr<tone_gen_state_s> state_;
  std::vector<std::int16_t> scratch_;
};

}  // namespace tellan::sim
