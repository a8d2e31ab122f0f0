#pragma once
// Pulse dialling: a digit is a train of loop breaks, 10 a second, each a 60 ms break and a 40 ms
// make; digit 1-9 is that many pulses and 0 is ten; 'A'-'D', '*' and '#' cannot be pulsed. Digits
// are 700 ms apart.
//
// Three views of it:
//   - the card's pulse dialling (command 0x101) and hook flash (0x91) break its loop: the card
//     engine's dial program uses the timings here;
//   - the exchange reads a loop (LoopWatcher): breaks shorter than 100 ms are pulses, a make of
//     300 ms ends a digit, a break of 100 ms to 1 s is a hook flash and a longer one a hang-up;
//   - through a connected call a pulse is heard as a click at each break: PulseClicks makes them
//     for a far end that pulse-dials, and ClickPulseDetector is the card's pulse detection
//     (0x84), which counts them.
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace tellan::sim {

inline constexpr std::int64_t kPulseBreakSamples = 60 * 8;
inline constexpr std::int64_t kPulseMakeSamples = 40 * 8;
inline constexpr std::int64_t kPulseInterDigitSamples = 700 * 8;

// Pulses of a digit code: 1-9 for 1-9, ten for 0, none for 10-15 and above.
int PulsesOfDigit(std::uint16_t code);

// The exchange's reading of one loop, a step at a time.
class LoopWatcher {
 public:
  static constexpr int kPulseBreakMaxSamples = 100 * 8;
  static constexpr int kDigitEndSamples = 300 * 8;
  static constexpr int kHangUpSamples = 1000 * 8;

  enum class Kind : std::uint8_t { kSeized, kDigit, kFlash, kHungUp };
  struct Event {
    Kind kind;
    std::uint16_t code = 0;  // kDigit: 0-9
  };

  bool OffHook() const { return offHook_; }
  // The loop over the last `samples` samples.
  void Step(bool loopClosed, int samples, std::vector<Event>& events);

 private:
  bool offHook_ = false;
  int openRun_ = 0;
  int closedRun_ = 0;
  int pulses_ = 0;
};

// The clicks a far end's pulse dialling makes through a call.
class PulseClicks {
 public:
  // Queues a digit's pulses (nothing for a code that cannot be pulsed), then the gap.
  void Key(std::uint16_t code);
  bool Idle() const { return clicks_.empty() && clickAt_ < 0 && now_ >= free_; }
  void Clear();
  void AddTo(std::span<std::int16_t> out);

 private:
  std::deque<std::int64_t> clicks_;  // when each click starts, in samples made
  std::int64_t now_ = 0;             // samples made
  std::int64_t free_ = 0;            // when the next digit may start
  std::int64_t clickAt_ = -1;        // samples into the click being made (-1: none)
};

// The card's pulse detection: clicks 70 to 140 ms apart make one digit, which is reported once
// the line has been quiet for 300 ms. A click is a sudden rise of at least 15 dB to at least
// -30 dBm0 that is over within 10 ms, and the line is quiet between the clicks of a train: any
// other sound (speech, whose voiced parts rise and fall with every period of the voice) spoils
// the train, and nothing is reported until the line has been quiet for 300 ms.
class ClickPulseDetector {
 public:
  void Reset();
  // One step of sound; appends digit codes (ten clicks are the digit 0).
  void Hear(std::span<const std::int16_t> samples, std::vector<std::uint16_t>& codes);

 private:
  void Click();

  std::int64_t now_ = 0;        // samples heard
  double previousPower_ = 0.0;  // mean square of the step before
  std::int64_t riseAt_ = -1;    // a rise being watched (sample), -1 none
  std::int64_t lastClick_ = -1;
  std::int64_t lastLoud_ = -1;  // the last step at or above the click floor
  int clicks_ = 0;
  bool spoiled_ = false;  // the train is not one of pulses
};

}  // namespace tellan::sim
