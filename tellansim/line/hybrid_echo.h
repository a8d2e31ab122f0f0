#pragma once
// HybridEcho: the echo a two-wire line's hybrid returns, for a VirtualLine that asks for it.
// What the channel puts on the line comes back in what it receives: delayed, attenuated by the
// hybrid's loss and smoothed by the line (a three-tap low-pass, 1/4 1/2 1/4, whose gain is 1 at
// low frequencies). Off unless switched on; a line without echo is exact.
//
// The echo path fits the card's echo canceller (line_echo_canceller.h), 32 ms: delays up to
// kMaxEchoDelayMs.
//
// Not thread-safe: the VirtualLine that owns it locks.
#include <array>
#include <cstddef>

#include "tellanlib200/channel/shared_block_layout.h"

namespace tellan::sim {

inline constexpr int kMaxEchoDelayMs = 28;
inline constexpr double kMaxEchoLossDb = 60.0;

struct HybridEchoSettings {
  bool on = false;
  int delayMs = 8;      // 0..kMaxEchoDelayMs
  double lossDb = 6.0;  // 0..kMaxEchoLossDb
  friend bool operator==(const HybridEchoSettings&, const HybridEchoSettings&) = default;
};

// Whether the delay and loss lie in their ranges.
bool ValidHybridEcho(const HybridEchoSettings& settings);

class HybridEcho {
 public:
  using Block = std::array<std::int16_t, block::kPlayEntrySamples>;

  // False, changing nothing, for settings out of range.
  bool Set(const HybridEchoSettings& settings);
  const HybridEchoSettings& Settings() const { return settings_; }

  // One step: `sent` is what the channel put on the line (silence when nothing); the echo of
  // what was sent is added to `received`, saturating. The past is kept while the echo is off,
  // so switching it on returns the echo of sound already sent.
  void Step(const Block& sent, Block& received);
  // Nothing but silence was sent for as long as the echo can reach back: a step sending
  // silence adds nothing.
  bool Silent() const { return zeroRun_ >= kHistory; }

 private:
  // Room for the longest delay and the filter's two further taps.
  static constexpr std::size_t kHistory = kMaxEchoDelayMs * 8 + 2 + block::kPlayEntrySamples;

  HybridEchoSettings settings_;
  double gain_ = 0.5;                             // from lossDb
  std::array<std::int16_t, kHistory> history_{};  // sent samples, a ring
  std::size_t next_ = 0;                          // where the next sent sample goes
  std::size_t zeroRun_ = kHistory;                // silent samples sent last (up to kHistory)
};

}  // namespace tellan::sim
