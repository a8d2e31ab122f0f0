#pragma once
// The card's DTMF receiver. SpanDSP's receiver, on one block length for all eight frequencies,
// loses up to 1.5 dB on the highest tones at a 1.5 % frequency offset and then fails its own
// energy test, and it takes a pair with one tone 3.5 % off; the card has to take every digit
// within 1.5 % and refuse every tone beyond 3.5 %, whatever the twist, so it listens this way:
//   - Goertzel filters at the eight frequencies, each over a Hann window of a length in
//     proportion to its period (137900 / f samples: 24.7 ms at 697 Hz, 10.5 ms at 1633 Hz), so a
//     relative offset costs every tone the same and a strong tone of one group does not leak
//     into the other group's filters;
//   - every 4 ms (8 ms while nothing is being heard) the strongest row and column tone are a
//     digit when each is at least -40 dBm0,
//     their twist is within the limits, the other tones of their group are 8 dB below them,
//     the pair holds 70 % of the power in the window, each stands closer to its nominal
//     frequency than to 5 % off on either side (two filters more decide it: the frontier lies at
//     2.5 %), and the sound has held at the pair's level (the power of every 4 ms at least a
//     quarter of the pair's) over the whole of the longer window up to now, so a tone that is
//     only starting or ending, with one window fuller than the other, never passes for a twist
//     it does not have;
//   - a digit counts once two decisions in a row found it and the sound has held for 28 ms:
//     40 ms tones are heard, 20 ms ones are not; it ends after 3 decisions without it.
// Twist limits, dB: `normal` is how far the low group may stand above the high one, `reverse`
// how far the high group may stand above the low one.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tellan::sim {

class DtmfReceiver {
 public:
  static constexpr int kHistory = 256;  // longer than the longest window (198)
  static constexpr int kHop = 32;       // 4 ms between decisions
  static constexpr int kOnDecisions = 2;
  static constexpr int kOnHops = 7;  // 28 ms of sound at the pair's level
  static constexpr int kOffDecisions = 3;
  static constexpr int kPowers = 16;  // hop powers kept

  DtmfReceiver(int normalTwistDb, int reverseTwistDb) { SetTwist(normalTwistDb, reverseTwistDb); }
  void SetTwist(int normalDb, int reverseDb);
  void Reset();
  // Appends the code of every digit that starts in `samples`.
  void Hear(std::span<const std::int16_t> samples, std::vector<std::uint16_t>& codes);

 private:
  // The digit the last window holds (0-15), or -1, and the pair's power.
  int Decide(double& pairPower);
  // Hops in a row, back from the newest, whose power is at least `floor`.
  int HopsAbove(double floor) const;
  int steadyHops_ = 0;  // HopsAbove at the last decision that found a pair
  double Amplitude(double hz, int window) const;

  double normalRatio_ = 0.0;  // amplitude ratios of the twist limits
  double reverseRatio_ = 0.0;
  std::array<float, kHistory> history_{};
  int at_ = 0;      // where the next sample goes
  int filled_ = 0;  // samples in the history, up to kHistory
  int sinceHop_ = 0;
  int idleHops_ = 0;
  double hopEnergy_ = 0.0;
  std::array<double, kPowers>
      powers_{};  // mean square of each of the last hops, newest at powerAt_
  int powerAt_ = 0;
  int candidate_ = -1;
  int run_ = 0;
  int current_ = -1;  // the digit being heard, reported already
  int misses_ = 0;
};

}  // namespace tellan::sim
