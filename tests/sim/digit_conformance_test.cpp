// The digit receivers of the simulated card, swept as the field's DSP test suites sweep a DTMF
// receiver: every digit over the level range, twist inside and beyond the limits both ways,
// frequency offsets, tone and pause lengths, and talk-off (speech-like sound with no digit in
// it). Every signal is made here with plain sines, independently of the card's own generator,
// and goes through a mu-law round trip, as it would through a digital network.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <spandsp.h>
#include <string>
#include <vector>

#include "tellansim/exchange/speech_like_sound.h"
#include "tellansim/signals/digit_signals.h"
#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {
namespace {

using Samples = std::vector<std::int16_t>;

constexpr double kLow[] = {697, 770, 852, 941};
constexpr double kHigh[] = {1209, 1336, 1477, 1633};
// Row and column of codes 0-15 on the keypad (1 2 3 A / 4 5 6 B / 7 8 9 C / * 0 # D).
constexpr int kRow[] = {3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 1, 2, 3, 3, 3};
constexpr int kColumn[] = {1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 3, 3, 3, 3, 0, 2};
constexpr double kMfHz[] = {1380, 1500, 1620, 1740, 1860, 1980};

struct Pair {
  double lowHz, highHz;
  double lowDbm0, highDbm0;
};

// The keypad pair of `code`, the low tone `lowOffset` and the high one `highOffset` off their
// frequencies (relative).
Pair DtmfPair(std::uint16_t code, double lowDbm0, double highDbm0, double lowOffset = 0.0,
              double highOffset = 0.0) {
  return {kLow[kRow[code]] * (1 + lowOffset), kHigh[kColumn[code]] * (1 + highOffset), lowDbm0,
          highDbm0};
}

// The R2 forward pair of signal 1-15 (code 0 goes out as signal 10).
Pair MfPair(std::uint16_t code, double dbm0) {
  const int signal = code == 0 ? 10 : code;
  int n = 0;
  for (int high = 1; high < 6; ++high) {
    for (int low = 0; low < high; ++low) {
      if (++n == signal) return {kMfHz[low], kMfHz[high], dbm0, dbm0};
    }
  }
  return {};
}

void AppendTone(Samples& out, const Pair& pair, int ms) {
  const double a = SineAmplitude(pair.lowDbm0);
  const double b = SineAmplitude(pair.highDbm0);
  for (int i = 0; i < ms * 8; ++i) {
    const double t = i / 8000.0;
    const double v = a * std::sin(2 * std::numbers::pi * pair.lowHz * t) +
                     b * std::sin(2 * std::numbers::pi * pair.highHz * t);
    out.push_back(Saturate(static_cast<std::int32_t>(std::lround(v))));
  }
}

void AppendSilence(Samples& out, int ms) {
  out.insert(out.end(), static_cast<std::size_t>(ms * 8), 0);
}

Samples MuLawRoundTrip(Samples s) {
  for (std::int16_t& v : s) v = ulaw_to_linear(linear_to_ulaw(v));
  return s;
}

// What a receiver hears of `sound`, fed in card steps of 16 samples.
std::vector<std::uint16_t> Heard(DigitReceiver& receiver, const Samples& sound) {
  std::vector<std::uint16_t> codes;
  const Samples line = MuLawRoundTrip(sound);
  for (std::size_t i = 0; i < line.size(); i += 16) {
    receiver.Hear(std::span(line).subspan(i, std::min<std::size_t>(16, line.size() - i)), codes);
  }
  return codes;
}

std::vector<std::uint16_t> HeardDtmf(const Samples& sound, int normal = 8, int reverse = 4) {
  DigitReceiver receiver(DigitSignalling::kDtmf);
  receiver.SetTwist(normal, reverse);
  return Heard(receiver, sound);
}

Samples OneDigit(const Pair& pair, int onMs = 100) {
  Samples s;
  AppendSilence(s, 60);
  AppendTone(s, pair, onMs);
  AppendSilence(s, 100);
  return s;
}

using Codes = std::vector<std::uint16_t>;

TEST(DtmfConformance, EveryDigitFromZeroToMinus30Dbm0) {
  // The level is the digit's: two tones of 3 dB less each.
  for (std::uint16_t code = 0; code < 16; ++code) {
    for (int level = 0; level >= -30; level -= 3) {
      SCOPED_TRACE("digit " + std::to_string(code) + " at " + std::to_string(level) + " dBm0");
      EXPECT_EQ(HeardDtmf(OneDigit(DtmfPair(code, level - 3, level - 3))), Codes{code});
    }
  }
}

TEST(DtmfConformance, TwistWithinTheLimitsIsAcceptedAndBeyondRejectedBothWays) {
  struct Limits {
    const char* name;
    int normal;   // low group above the high one
    int reverse;  // high group above the low one
  };
  // The card's start values (10 and 0, which stands for the standard 4 dB) and set values.
  for (const Limits limits :
       {Limits{"start values", 10, 4}, Limits{"set 6 and 2", 6, 2}, Limits{"set 3 and 8", 3, 8}}) {
    for (std::uint16_t code = 0; code < 16; ++code) {
      SCOPED_TRACE(std::string(limits.name) + ", digit " + std::to_string(code));
      const auto heard = [&](double lowAboveHigh) {
        return HeardDtmf(OneDigit(DtmfPair(code, -12 + lowAboveHigh / 2, -12 - lowAboveHigh / 2)),
                         limits.normal, limits.reverse);
      };
      EXPECT_EQ(heard(limits.normal - 1), Codes{code}) << "low group within the limit";
      EXPECT_EQ(heard(limits.normal + 1), Codes{}) << "low group beyond the limit";
      EXPECT_EQ(heard(-(limits.reverse - 1)), Codes{code}) << "high group within the limit";
      EXPECT_EQ(heard(-(limits.reverse + 1)), Codes{}) << "high group beyond the limit";
    }
  }
}

TEST(DtmfConformance, FrequencyOffsetsOf1Point5PercentAreAcceptedAnd3Point5Rejected) {
  // Either tone off, or both, either way, at the keypad's levels.
  for (std::uint16_t code = 0; code < 16; ++code) {
    for (const double offset : {0.015, -0.015, 0.035, -0.035}) {
      const Codes expected = std::abs(offset) < 0.02 ? Codes{code} : Codes{};
      SCOPED_TRACE("digit " + std::to_string(code) + ", offset " + std::to_string(offset));
      EXPECT_EQ(HeardDtmf(OneDigit(DtmfPair(code, -10, -8, offset, 0))), expected) << "low tone";
      EXPECT_EQ(HeardDtmf(OneDigit(DtmfPair(code, -10, -8, 0, offset))), expected) << "high tone";
      EXPECT_EQ(HeardDtmf(OneDigit(DtmfPair(code, -10, -8, offset, offset))), expected) << "both";
    }
  }
}

TEST(DtmfConformance, FortyMillisecondTonesAreHeardTwentyAreNot) {
  for (std::uint16_t code = 0; code < 16; ++code) {
    SCOPED_TRACE("digit " + std::to_string(code));
    for (const double offset : {0.0, 0.015, -0.015}) {
      EXPECT_EQ(HeardDtmf(OneDigit(DtmfPair(code, -10, -8, offset, offset), 40)), Codes{code});
      EXPECT_EQ(HeardDtmf(OneDigit(DtmfPair(code, -10, -8, offset, offset), 20)), Codes{});
    }
  }
}

TEST(DtmfConformance, ADigitRepeatedAfterAShortPauseCountsTwiceAndAHeldOneOnce) {
  Samples s;
  AppendTone(s, DtmfPair(5, -13, -11), 60);
  AppendSilence(s, 50);
  AppendTone(s, DtmfPair(5, -13, -11), 60);
  AppendSilence(s, 100);
  AppendTone(s, DtmfPair(9, -13, -11), 2000);
  AppendSilence(s, 100);
  EXPECT_EQ(HeardDtmf(s), (Codes{5, 5, 9}));
}

TEST(DtmfConformance, NoDigitInAMinuteOfSpeechLikeSound) {
  // Loud, ordinary and quiet talkers, a minute each, through both receivers.
  for (const std::uint64_t seed : {1u, 2u, 3u}) {
    for (const double level : {-8.0, -15.0, -25.0}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " at " + std::to_string(level) + " dBm0");
      const Samples speech = SpeechLikeSound::Make(60 * 8000, seed, level);
      EXPECT_EQ(HeardDtmf(speech, 10, 4), Codes{});
      DigitReceiver mf(DigitSignalling::kMf);
      EXPECT_EQ(Heard(mf, speech), Codes{});
    }
  }
}

TEST(MfConformance, EverySignalOverTheLevelRangeAsPulses) {
  for (std::uint16_t code = 1; code < 16; ++code) {
    for (const int level : {-5, -11, -20, -30}) {
      SCOPED_TRACE("code " + std::to_string(code) + " at " + std::to_string(level) + " dBm0");
      Samples s;
      AppendSilence(s, 50);
      AppendTone(s, MfPair(code, level), 100);
      AppendSilence(s, 80);
      AppendTone(s, MfPair(code, level), 100);
      AppendSilence(s, 80);
      DigitReceiver receiver(DigitSignalling::kMf);
      EXPECT_EQ(Heard(receiver, s), (Codes{code, code}));
    }
  }
  // A digit 0 is sent as signal 10 and heard as code 10.
  Samples s;
  AppendTone(s, MfPair(0, -11), 100);
  AppendSilence(s, 80);
  DigitReceiver receiver(DigitSignalling::kMf);
  EXPECT_EQ(Heard(receiver, s), Codes{10});
}

TEST(MfConformance, ASignalShorterThanFiftyMillisecondsIsNotCounted) {
  Samples s;
  AppendTone(s, MfPair(4, -11), 45);
  AppendSilence(s, 100);
  DigitReceiver receiver(DigitSignalling::kMf);
  EXPECT_EQ(Heard(receiver, s), Codes{});
}

// The card's own senders: what DigitKeyer and DigitTone make is what the receivers hear.
TEST(DigitSenders, KeyedDtmfAndMfComeBackThroughMuLaw) {
  for (const DigitSignalling signalling : {DigitSignalling::kDtmf, DigitSignalling::kMf}) {
    DigitKeyer keyer;
    Codes sent;
    for (std::uint16_t code = (signalling == DigitSignalling::kMf ? 1 : 0); code < 16; ++code) {
      keyer.Key({signalling, code, 100 * 8, 70 * 8});
      sent.push_back(code);
    }
    Samples sound(16 * 170 * 8 + 800, 0);
    keyer.AddTo(sound);
    EXPECT_TRUE(keyer.Idle());
    DigitReceiver receiver(signalling);
    EXPECT_EQ(Heard(receiver, sound), sent);
  }
}

}  // namespace
}  // namespace tellan::sim
