// The card's call-progress tone detector on made-up cadences of 425 Hz: busy comes only after
// two whole cycles counted from a burst, and never for a lone burst or a cadence cut short.
#include "tellansim/dsp/tone_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace tellan::sim {
namespace {

// A piece of sound: `ms` of 425 Hz (at about -10 dBm0) or of silence.
struct Piece {
  bool tone;
  int ms;
};

std::vector<std::int16_t> Sound(const std::vector<Piece>& pieces) {
  std::vector<std::int16_t> out;
  for (const Piece& piece : pieces) {
    for (int i = 0; i < piece.ms * 8; ++i) {
      const double phase =
          2 * std::numbers::pi * kCardToneHz * static_cast<double>(out.size()) / 8000;
      out.push_back(piece.tone ? static_cast<std::int16_t>(7000 * std::sin(phase)) : 0);
    }
  }
  return out;
}

// The times (ms into the sound) at which busy was reported, fed 16 samples at a time.
std::vector<int> BusyAt(const std::vector<std::int16_t>& sound) {
  ToneDetector detector;
  std::vector<int> at;
  std::vector<ToneReport> reports;
  for (std::size_t i = 0; i + 16 <= sound.size(); i += 16) {
    reports.clear();
    detector.Hear(std::span(sound).subspan(i, 16), reports);
    for (const ToneReport r : reports) {
      if (r == ToneReport::kBusy) at.push_back(static_cast<int>(i / 8));
    }
  }
  return at;
}

constexpr Piece On(int ms) { return {true, ms}; }
constexpr Piece Off(int ms) { return {false, ms}; }

TEST(ToneDetector, BusyComesAfterTwoWholeCyclesAndNeverForLessOrForALoneBurst) {
  const struct {
    const char* what;
    std::vector<Piece> sound;
    int reports;
    int notBeforeMs;  // the end of the second whole cycle
  } cases[] = {
      {"the exchange's busy tone",
       {Off(1000), On(250), Off(250), On(250), Off(250), On(250), Off(250), On(250), Off(250)},
       1,
       2000},
      {"two cycles of 300 ms",
       {Off(1000), On(300), Off(300), On(300), Off(300), On(300), Off(2000)},
       1,
       2200},
      {"a lone burst of 300 ms", {Off(1000), On(300), Off(3000)}, 0, 0},
      {"a lone burst right at the start", {On(300), Off(3000)}, 0, 0},
      {"one burst and one pause, then a long burst",
       {Off(1000), On(250), Off(250), On(1500), Off(2000)},
       0,
       0},
      {"one and a half cycles", {Off(1000), On(250), Off(250), On(250), Off(3000)}, 0, 0},
      {"a pause of busy length before one and a half cycles",
       {Off(300), On(300), Off(300), On(300), Off(3000)},
       0,
       0},
      {"bursts too long for busy",
       {Off(1000), On(600), Off(250), On(600), Off(250), On(600), Off(250), On(600), Off(2000)},
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> at = BusyAt(Sound(c.sound));
    ASSERT_EQ(static_cast<int>(at.size()), c.reports);
    if (!at.empty()) {
      EXPECT_GE(at.front(), c.notBeforeMs);
      EXPECT_LE(at.front(), c.notBeforeMs + 100);
    }
  }
}

}  // namespace
}  // namespace tellan::sim
