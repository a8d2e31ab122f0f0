#include "tellansim/signals/dtmf_receiver.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {

namespace {

constexpr std::array<double, 4> kRows = {697.0, 770.0, 852.0, 941.0};
constexpr std::array<double, 4> kColumns = {1209.0, 1336.0, 1477.0, 1633.0};
// Codes by row and column: 1 2 3 A / 4 5 6 B / 7 8 9 C / * 0 # D.
constexpr int kCodes[4][4] = {{1, 2, 3, 10}, {4, 5, 6, 11}, {7, 8, 9, 12}, {14, 0, 15, 13}};

constexpr double kWindowCycles = 137900.0;  // window = this / frequency, in samples
constexpr double kMinimumDbm0 = -40.0;
constexpr double kRelativePeakDb = 8.0;
constexpr double kPairShare = 0.7;
constexpr double kHopShare = 0.25;
constexpr double kSideOffset = 0.05;

int WindowOf(double hz) { return static_cast<int>(std::lround(kWindowCycles / hz)); }

// A Hann window of `length` samples, scaled so that a sine's amplitude comes out as it is: its
// side lobes are far lower than a plain window's, so a strong tone of one group does not leak
// into the other group's filter and bend the twist.
const std::vector<float>& HannOf(int length) {
  static const auto tables = [] {
    std::vector<std::vector<float>> all(DtmfReceiver::kHistory + 1);
    for (int n = 1; n <= DtmfReceiver::kHistory; ++n) {
      std::vector<float>& w = all[static_cast<std::size_t>(n)];
      double sum = 0.0;
      for (int i = 0; i < n; ++i)
        sum += 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / n);
      for (int i = 0; i < n; ++i) {
        // 2 / sum: the amplitude of a sine, not half of it.
        w.push_back(static_cast<float>(
            (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / n)) * 2.0 / sum));
      }
    }
    return all;
  }();
  return tables[static_cast<std::size_t>(length)];
}

}  // namespace

void DtmfReceiver::SetTwist(int normalDb, int reverseDb) {
  normalRatio_ = std::pow(10.0, normalDb / 20.0);
  reverseRatio_ = std::pow(10.0, reverseDb / 20.0);
}

void DtmfReceiver::Reset() {
  history_.fill(0.0f);
  powers_.fill(0.0);
  hopEnergy_ = 0.0;
  at_ = filled_ = sinceHop_ = powerAt_ = 0;
  candidate_ = current_ = -1;
  run_ = misses_ = 0;
}

void DtmfReceiver::Hear(std::span<const std::int16_t> samples, std::vector<std::uint16_t>& codes) {
  for (const std::int16_t s : samples) {
    history_[static_cast<std::size_t>(at_)] = s;
    at_ = (at_ + 1) % kHistory;
    hopEnergy_ += static_cast<double>(s) * s;
    if (filled_ < kHistory) ++filled_;
    if (++sinceHop_ < kHop) continue;
    sinceHop_ = 0;
    powerAt_ = (powerAt_ + 1) % kPowers;
    powers_[static_cast<std::size_t>(powerAt_)] = hopEnergy_ / kHop;
    hopEnergy_ = 0.0;
    if (filled_ < kHistory) continue;
    // While nothing is being heard every other decision is enough: a digit found there is
    // followed at every decision from then on.
    if (candidate_ < 0 && current_ < 0 && (idleHops_ ^= 1) != 0) continue;

    double pairPower = 0.0;
    const int hit = Decide(pairPower);
    if (hit == candidate_) {
      ++run_;
    } else {
      candidate_ = hit;
      run_ = 1;
    }
    if (current_ >= 0) {
      if (hit == current_) {
        misses_ = 0;
      } else if (++misses_ >= kOffDecisions) {
        current_ = -1;
      }
    }
    if (current_ < 0 && candidate_ >= 0 && run_ >= kOnDecisions && steadyHops_ >= kOnHops) {
      current_ = candidate_;
      misses_ = 0;
      codes.push_back(static_cast<std::uint16_t>(current_));
    }
  }
}

// The amplitude of the component at `hz` over the last `window` samples (a Goertzel filter on
// the Hann-weighted samples).
double DtmfReceiver::Amplitude(double hz, int window) const {
  const auto coefficient =
      static_cast<float>(2.0 * std::cos(2.0 * std::numbers::pi * hz / kSamplesPerSecond));
  const float* weight = HannOf(window).data();
  float s1 = 0.0f;
  float s2 = 0.0f;
  int i = (at_ - window + kHistory) % kHistory;
  for (int n = 0; n < window; ++n) {
    const float s0 = history_[static_cast<std::size_t>(i)] * weight[n] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
    if (++i == kHistory) i = 0;
  }
  const double power = static_cast<double>(s1) * s1 + static_cast<double>(s2) * s2 -
                       static_cast<double>(coefficient) * s1 * s2;
  return std::sqrt(std::max(0.0, power));
}

int DtmfReceiver::HopsAbove(double floor) const {
  int hops = 0;
  while (hops < kPowers &&
         powers_[static_cast<std::size_t>((powerAt_ - hops + kPowers) % kPowers)] >= floor) {
    ++hops;
  }
  return hops;
}

int DtmfReceiver::Decide(double& pairPower) {
  std::array<double, 4> rows{};
  std::array<double, 4> columns{};
  int row = 0;
  int column = 0;
  for (int i = 0; i < 4; ++i) {
    rows[i] = Amplitude(kRows[i], WindowOf(kRows[i]));
    columns[i] = Amplitude(kColumns[i], WindowOf(kColumns[i]));
    if (rows[i] > rows[row]) row = i;
    if (columns[i] > columns[column]) column = i;
  }
  const double low = rows[row];
  const double high = columns[column];
  static const double minimum = SineAmplitude(kMinimumDbm0);
  if (low < minimum || high < minimum) return -1;
  if (low > high * normalRatio_ || high > low * reverseRatio_) return -1;
  static const double peak = std::pow(10.0, -kRelativePeakDb / 20.0);
  for (int i = 0; i < 4; ++i) {
    if ((i != row && rows[i] > low * peak) || (i != column && columns[i] > high * peak)) return -1;
  }
  // The pair's share of the power over the longer window (the row tone's).
  const int window = WindowOf(kRows[row]);
  double energy = 0.0;
  for (int n = 0, i = (at_ - window + kHistory) % kHistory; n < window;
       ++n, i = (i + 1) % kHistory) {
    energy += static_cast<double>(history_[static_cast<std::size_t>(i)]) *
              history_[static_cast<std::size_t>(i)];
  }
  pairPower = (low * low + high * high) / 2.0;
  if (pairPower < kPairShare * energy / window) return -1;
  // Steady over the whole longer window.
  steadyHops_ = HopsAbove(kHopShare * pairPower);
  if (steadyHops_ * kHop < window) return -1;
  // Each tone nearer its own frequency than 5 % off.
  for (const double hz : {kRows[row], kColumns[column]}) {
    const int w = WindowOf(hz);
    const double centre = hz == kRows[row] ? low : high;
    if (Amplitude(hz * (1.0 - kSideOffset), w) > centre ||
        Amplitude(hz * (1.0 + kSideOffset), w) > centre) {
      return -1;
    }
  }
  return kCodes[row][column];
}

}  // namespace tellan::sim
