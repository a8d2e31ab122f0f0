// The card side's conference sound and line echo, piece by piece: the mixer (who hears whom,
// once, at which gain), the hybrid's echo path, and the echo canceller measured as a line echo
// canceller is: echo return loss enhancement after convergence, and the far end's speech kept
// while both sides talk.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "tellansim/card/conference_mixer.h"
#include "tellansim/card/conference_table.h"
#include "tellansim/card/line_echo_canceller.h"
#include "tellansim/line/hybrid_echo.h"

namespace tellan::sim {
namespace {

StepBlock Constant(std::int16_t value) {
  StepBlock block;
  block.fill(value);
  return block;
}

// One conference (handle 1) of ports 1, 2 and 3, all enabled, and port 4 alone in another.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(table.Create(4), 1u);
    ASSERT_EQ(table.Create(2), 2u);
    for (std::uint32_t port : {1u, 2u, 3u}) {
      ASSERT_EQ(table.Add(1, port), kConferenceOk);
      ASSERT_EQ(table.Enable(port), kConferenceOk);
    }
    ASSERT_EQ(table.Add(2, 4), kConferenceOk);
    ASSERT_EQ(table.Enable(4), kConferenceOk);
    mixer.SetMembers(table);
  }
  // What `port` puts on its line when it has `own` to play.
  StepBlock Heard(std::uint32_t port, std::int16_t own = 0) {
    StepBlock block = Constant(own);
    EXPECT_TRUE(mixer.MixInto(port, block));
    return block;
  }

  ConferenceTable table;
  ConferenceMixer mixer;
};

TEST_F(MixerTest, EachPortHearsEveryOtherMemberOnceAndNeverItself) {
  mixer.Contribute(1, Constant(100));
  mixer.Contribute(2, Constant(20));
  mixer.Contribute(3, Constant(3));
  mixer.Contribute(4, Constant(1000));
  EXPECT_EQ(Heard(1), Constant(23));
  EXPECT_EQ(Heard(2, 5000), Constant(5103)) << "added to what the channel plays";
  EXPECT_EQ(Heard(3), Constant(120));
  EXPECT_EQ(Heard(4), Constant(0)) << "alone in its conference";
  // Nothing new: silence, not the same 2 ms again.
  EXPECT_EQ(Heard(1), Constant(0));
  mixer.Contribute(3, Constant(7));
  EXPECT_EQ(Heard(1), Constant(7));

  StepBlock untouched = Constant(9);
  EXPECT_FALSE(mixer.MixInto(5, untouched));
  EXPECT_FALSE(mixer.MixInto(0, untouched));
  EXPECT_FALSE(mixer.MixInto(41, untouched));
  EXPECT_EQ(untouched, Constant(9));
}

TEST_F(MixerTest, GainScalesTheMixFrom1To10With4AsUnityAndSaturates) {
  EXPECT_EQ(mixer.Gain(1), kUnityConferenceGain);
  struct Row {
    std::uint16_t set;
    std::uint16_t kept;
    std::int16_t heard;  // of 400 from another port
  };
  for (const Row row : {Row{8, 8, 800}, Row{1, 1, 100}, Row{0, 1, 100}, Row{99, 10, 1000}}) {
    SCOPED_TRACE(row.set);
    mixer.SetGain(1, row.set);
    EXPECT_EQ(mixer.Gain(1), row.kept);
    mixer.Contribute(2, Constant(400));
    EXPECT_EQ(Heard(1), Constant(row.heard));
  }
  mixer.Contribute(2, Constant(30000));
  mixer.Contribute(3, Constant(30000));
  EXPECT_EQ(Heard(1), Constant(32767));
  mixer.SetGain(7, 9);  // no such conference
  EXPECT_EQ(mixer.Gain(7), kUnityConferenceGain);

  // Deleted and made again, a conference starts at unity.
  ASSERT_EQ(table.Delete(1), kConferenceOk);
  mixer.SetMembers(table);
  ASSERT_EQ(table.Create(3), 1u);
  mixer.SetMembers(table);
  EXPECT_EQ(mixer.Gain(1), kUnityConferenceGain);
}

TEST_F(MixerTest, ADisabledPortNeitherHearsNorIsHeard) {
  ASSERT_EQ(table.Disable(2), kConferenceOk);
  mixer.SetMembers(table);
  mixer.Contribute(2, Constant(50));
  mixer.Contribute(3, Constant(4));
  StepBlock block{};
  EXPECT_FALSE(mixer.MixInto(2, block));
  EXPECT_EQ(Heard(1), Constant(4));
  // Enabled again, what it said before is not replayed.
  ASSERT_EQ(table.Enable(2), kConferenceOk);
  mixer.SetMembers(table);
  EXPECT_EQ(Heard(1), Constant(0));
}

TEST(HybridEchoTest, ReturnsADelayedAttenuatedSmoothedCopyOfWhatWasSent) {
  HybridEcho echo;
  EXPECT_FALSE(echo.Set({.on = true, .delayMs = kMaxEchoDelayMs + 1, .lossDb = 6}));
  EXPECT_FALSE(echo.Set({.on = true, .delayMs = 4, .lossDb = -1}));
  EXPECT_FALSE(echo.Settings().on);
  ASSERT_TRUE(echo.Set({.on = true, .delayMs = 1, .lossDb = 20 * std::log10(2.0)}));  // gain 1/2

  // An impulse of 8000 in the first step: 8 samples later 1/2 x (1/4, 1/2, 1/4) of it.
  std::vector<std::int16_t> received;
  for (int step = 0; step < 2; ++step) {
    HybridEcho::Block sent{};
    if (step == 0) sent[0] = 8000;
    HybridEcho::Block back = Constant(10);
    echo.Step(sent, back);
    received.insert(received.end(), back.begin(), back.end());
  }
  std::vector<std::int16_t> expected(32, 10);
  expected[8] = 10 + 1000;
  expected[9] = 10 + 2000;
  expected[10] = 10 + 1000;
  EXPECT_EQ(received, expected);

  ASSERT_TRUE(echo.Set({.on = false, .delayMs = 1, .lossDb = 0}));
  HybridEcho::Block back = Constant(10);
  echo.Step(Constant(20000), back);
  EXPECT_EQ(back, Constant(10)) << "off: the line is exact";
}

// ---- The echo canceller on a simulated hybrid --------------------------------------------------

// Coloured noise under a syllable envelope, as speech is to an echo canceller.
std::vector<std::int16_t> SpeechLike(std::size_t n, std::uint32_t seed, double level) {
  std::mt19937 random(seed);
  std::normal_distribution<double> white(0.0, 1.0);
  std::vector<std::int16_t> out(n);
  double y1 = 0;
  double y2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double y = 1.3 * y1 - 0.6 * y2 + white(random);
    y2 = y1;
    y1 = y;
    const double envelope = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * 3.7 * i / 8000.0);
    out[i] = static_cast<std::int16_t>(std::lround(y * envelope * level));
  }
  return out;
}

double PowerOf(std::span<const double> samples) {
  double sum = 0;
  for (double s : samples) sum += s * s;
  return sum / static_cast<double>(samples.size());
}

// Sends `sent` through a hybrid (delay, loss) while the far end says `far`; returns, per sample,
// the echo before cancellation, the canceller's output (brought back in time), and the far
// end's part of the input.
struct EchoRun {
  std::vector<double> echo, output, far;
};
EchoRun RunCanceller(const std::vector<std::int16_t>& sent, const std::vector<std::int16_t>& far,
                     int delayMs, double lossDb) {
  HybridEcho hybrid;
  EXPECT_TRUE(hybrid.Set({.on = true, .delayMs = delayMs, .lossDb = lossDb}));
  LineEchoCanceller canceller;
  EchoRun run;
  for (std::size_t i = 0; i + kStepSamples <= sent.size(); i += kStepSamples) {
    HybridEcho::Block tx;
    HybridEcho::Block echoOnly{};
    std::copy_n(sent.begin() + static_cast<std::ptrdiff_t>(i), kStepSamples, tx.begin());
    hybrid.Step(tx, echoOnly);
    HybridEcho::Block rx;
    for (int k = 0; k < kStepSamples; ++k) {
      rx[k] = static_cast<std::int16_t>(echoOnly[k] + far[i + k]);
      run.echo.push_back(echoOnly[k]);
      run.far.push_back(far[i + k]);
    }
    canceller.Process(tx, rx);
    run.output.insert(run.output.end(), rx.begin(), rx.end());
  }
  // The canceller hands out each frame 10 ms late.
  run.output.erase(run.output.begin(), run.output.begin() + LineEchoCanceller::kFrame);
  run.echo.resize(run.output.size());
  run.far.resize(run.output.size());
  return run;
}

TEST(LineEchoCancellerTest, TakesMoreThan20dBOffTheEchoOnceConverged) {
  struct Row {
    int delayMs;
    double lossDb;
  };
  for (const Row row : {Row{0, 6}, Row{8, 6}, Row{20, 10}, Row{kMaxEchoDelayMs, 15}}) {
    SCOPED_TRACE(testing::Message() << row.delayMs << " ms, " << row.lossDb << " dB");
    const std::size_t n = 8000 * 6;
    const EchoRun run = RunCanceller(SpeechLike(n, 3, 2000), std::vector<std::int16_t>(n, 0),
                                     row.delayMs, row.lossDb);
    // The last two seconds, after four to learn the line.
    const auto last = [&](const std::vector<double>& v) { return std::span(v).last(16000); };
    const double erle = 10 * std::log10(PowerOf(last(run.echo)) / PowerOf(last(run.output)));
    EXPECT_GE(erle, 20.0);
  }
}

TEST(LineEchoCancellerTest, KeepsTheFarEndsSpeechWhileBothTalk) {
  const std::size_t n = 8000 * 8;
  // The far end talks over the second half of every second, from the start.
  std::vector<std::int16_t> far = SpeechLike(n, 4, 2500);
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 8000 < 4000) far[i] = 0;
  }
  const EchoRun run = RunCanceller(SpeechLike(n, 5, 2000), far, 8, 6);
  // The canceller takes the lowest tones out of whatever it receives (speexdsp's DC notch), so
  // the far end's speech is measured against what it makes of that speech alone.
  const EchoRun alone = RunCanceller(std::vector<std::int16_t>(n, 0), far, 8, 6);
  // After convergence: in the quiet halves the echo is gone, in the talking halves what is left
  // besides the far end's speech is small beside it.
  std::vector<double> quietEcho, quietOut, talk, talkError;
  for (std::size_t i = 8000 * 5; i < run.output.size(); ++i) {
    if (i % 8000 < 4000) {
      quietEcho.push_back(run.echo[i]);
      quietOut.push_back(run.output[i]);
    } else {
      talk.push_back(alone.output[i]);
      talkError.push_back(run.output[i] - alone.output[i]);
    }
  }
  EXPECT_GE(10 * std::log10(PowerOf(quietEcho) / PowerOf(quietOut)), 20.0);
  EXPECT_GE(10 * std::log10(PowerOf(talk) / PowerOf(talkError)), 20.0);
}

}  // namespace
}  // namespace tellan::sim
