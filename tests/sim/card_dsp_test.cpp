// The card's signal processing through the card engine, a test acting as the host: what the
// channel sends when it dials (DTMF at the levels and timing of 0x106 / 0x107, pulses and flashes
// as loop breaks), the volume and record gain, and what its detectors report of the line's sound
// with their switches on and off, per board model.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <spandsp.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "card_host.h"
#include "tellanlib200/channel/command_words.h"
#include "tellanlib200/channel/digit_codes.h"
#include "tellansim/dsp/channel_dsp.h"
#include "tellansim/exchange/exchange_tones.h"
#include "tellansim/exchange/far_end_phone.h"
#include "tellansim/exchange/speech_like_sound.h"
#include "tellansim/line/line_impairments.h"
#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {
namespace {

using namespace std::chrono_literals;
using test::CardHost;
using Samples = std::vector<std::int16_t>;
using Codes = std::vector<std::uint16_t>;

Samples Tone(ExchangeTone tone, std::chrono::milliseconds length) {
  // Sound here runs at 8000 samples a second, so 8 samples per millisecond: 3 s make 24000. The
  // buffer starts as zeros, so the pauses of a cadence are silence.
  Samples s(static_cast<std::size_t>(length.count() * 8), 0);
  ToneSource source;
  source.Start(tone);
  source.AddTo(s);
  return s;
}

// The phase starts at zero on each call, so pieces joined by Cat do not continue one another's
// wave. Samples are rounded to the nearest integer rather than cut off, which keeps low levels
// close to the one asked for.
Samples Sine(double hz, double dbm0, std::chrono::milliseconds length) {
  Samples s;
  for (int i = 0; i < length.count() * 8; ++i) {
    s.push_back(static_cast<std::int16_t>(
        std::lround(SineAmplitude(dbm0) * std::sin(2 * std::numbers::pi * hz * i / 8000.0))));
  }
  return s;
}

Samples Silence(std::chrono::milliseconds length) {
  return Samples(static_cast<std::size_t>(length.count() * 8), 0);
}

Samples Cat(std::initializer_list<Samples> parts) {
  Samples out;
  for (const Samples& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Level in dBm0 of the component of `s` at `hz` (a correlation over the whole stretch).
double LevelAt(std::span<const std::int16_t> s, double hz) {
  std::complex<double> sum;
  for (std::size_t i = 0; i < s.size(); ++i) {
    sum += static_cast<double>(s[i]) * std::polar(1.0, -2 * std::numbers::pi * hz * i / 8000.0);
  }
  // A sine of peak A correlates to about A times half the sample count, hence the factor 2 over
  // the size. A peak of 32767 comes out as kFullScaleSineDbm0, and half that peak about 6 dB
  // lower. The stretch must not be empty, since its size is the divisor.
  const double amplitude = 2.0 * std::abs(sum) / static_cast<double>(s.size());
  return kFullScaleSineDbm0 + 20.0 * std::log10(amplitude / 32767.0);
}

// Runs of equal values in `states`, as (value, length) pairs.
std::vector<std::pair<bool, int>> Runs(const std::vector<bool>& states) {
  std::vector<std::pair<bool, int>> runs;
  for (const bool s : states) {
    // A new run opens with length 0 and the line below counts its first value, so false, false,
    // true gives (false, 2), (true, 1). Empty input gives no runs.
    if (runs.empty() || runs.back().first != s) runs.push_back({s, 0});
    ++runs.back().second;
  }
  return runs;
}

// ---- What the channel sends ----------------------------------------------------------------

TEST(CardSending, ToneDiallingIsDtmfAtTheLevelsAndTimingItWasGiven) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> levels;  // 0x106 first, when given
    std::vector<std::uint16_t> timing;  // 0x107 first, when given
    double lowDbm0, highDbm0;
    int onMs;
  };
  // The first level word belongs to the low tone and the second to the high one. Without
  // attenuation each tone is at -4 dBm0, so 20 dB and 12 dB give -24 and -16. The first timing
  // word is the tone's length: 60 gives 60 ms.
  const Case cases[] = {
      {"the card's start values", {}, {}, -10.0, -8.0, 100},
      {"no attenuation", {4095, 4095}, {}, -4.0, -4.0, 100},
      {"20 dB and 12 dB of attenuation",
       {DtmfLevelWord(20), DtmfLevelWord(12)},
       {60, 40},
       -24.0,
       -16.0,
       60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new card for each case, so the case that sends no settings really meets the start values.
    CardHost host(block::kBoxBoardType, LineMode::kScripted);
    if (!c.levels.empty()) host.Send(1, CommandCode::kSetDtmfLevels, c.levels);
    if (!c.timing.empty()) host.Send(1, CommandCode::kSetDtmfTiming, c.timing);
    host.Send(1, CommandCode::kToneDial, {5, 16 * 50, 15});
    host.Run(1s);
    const Samples sent = host.Line(1).Received();
    // The tones, as a receiver hears them, and their length and levels.
    DigitReceiver receiver;
    // The third case sends the high tone 8 dB above the low one, so the receiver needs limits wide
    // enough that the level difference does not hide the digits.
    receiver.SetTwist(10, 10);
    Codes codes;
    // The receiver is fed 16 samples, or 2 ms, at a time. The length received must be a whole
    // multiple of 16, because subspan may not reach past the end.
    for (std::size_t i = 0; i < sent.size(); i += 16)
      receiver.Hear(std::span(sent).subspan(i, 16), codes);
    EXPECT_EQ(codes, (Codes{5, 15}));
    // Counts the samples before the first two zeros in a row. A single zero does not end the tone,
    // because a sine can pass through zero on a sample. For 100 ms the count should be 800, give
    // or take 2.
    std::size_t on = 0;
    while (on < sent.size() && (sent[on] != 0 || (on + 1 < sent.size() && sent[on + 1] != 0))) ++on;
    EXPECT_NEAR(static_cast<double>(on), c.onMs * 8.0, 2.0);
    // The level is measured over the first digit alone, as silence or the next digit would falsify
    // the average. Digit 5 is the pair 770 Hz and 1336 Hz.
    const auto five = std::span(sent).first(static_cast<std::size_t>(c.onMs * 8));
    EXPECT_NEAR(LevelAt(five, 770), c.lowDbm0, 0.2);
    EXPECT_NEAR(LevelAt(five, 1336), c.highDbm0, 0.2);
    // The data is 1 in all three cases, so level and timing commands sent beforehand do not change
    // it.
    ASSERT_EQ(host.Data(CardEventCode::kTimedCommandEnded, 1), Codes{1});
  }
}

TEST(CardSending, PulseDiallingAndFlashBreakTheLoop) {
  CardHost host(block::kBoxBoardType, LineMode::kScripted);
  std::vector<bool> loop;
  // Takes the loop state once after each step, so the length of a run in the vector is a time in
  // units of 2 ms.
  host.afterStep = [&] {
    bool closed = false;
    StepBlock sent;
    host.Line(2).TakeTransmit(closed, sent);
    loop.push_back(closed);
  };
  host.Send(2, CommandCode::kPickUp);
  host.Send(2, CommandCode::kPulseDial, {3});
  host.Send(2, CommandCode::kFlash, {800});
  host.Run(2s);
  // Steps of 2 ms: three breaks of 60 ms with makes of 40 ms, the 700 ms gap, the 100 ms flash.
  const auto runs = Runs(loop);
  // The first run is already a break: picking up leaves no closed step before the first pulse. The
  // 370 steps are the last make of 20 plus the gap of 350, and the flash word 800 comes out as 50
  // steps, or 100 ms.
  const std::vector<std::pair<bool, int>> expected = {
      {false, 30}, {true, 20}, {false, 30}, {true, 20}, {false, 30}, {true, 370}, {false, 50}};
  // One run more than listed must exist, as the loop closes again after the flash. How long that
  // last run is depends on the time simulated, so its state alone is checked.
  ASSERT_GE(runs.size(), expected.size() + 1);
  EXPECT_EQ(std::vector(runs.begin(), runs.begin() + 7), expected);
  EXPECT_TRUE(runs[7].first);
  EXPECT_EQ(host.Data(CardEventCode::kTimedCommandEnded, 2), (Codes{2, 3}));
}

TEST(CardSending, VolumeStepsRaiseThePlayedSoundAndRecordGainTheRecordedOne) {
  CardHost host(block::kBoxBoardType, LineMode::kScripted);
  // A ramp from -8000 to 7000 in steps of 1000. Its ends show the scale and the order of the
  // samples, and even doubled they stay at -16000 and 14000, inside 16 bits.
  PlayEntry entry;
  for (int i = 0; i < 16; ++i)
    entry[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(1000 * (i - 8));
  for (const auto& [command, scale] :
       {std::pair{CommandCode::kVolumeOne, 1.0}, std::pair{CommandCode::kVolumeTwo, 1.414},
        std::pair{CommandCode::kVolumeThree, 2.0}}) {
    host.Send(0, command);
    host.Send(0, CommandCode::kStartPlay);
    // Discards what the line has received so far, so that the first sample taken below is the
    // first of the play entry.
    host.Line(0).TakeReceived();
    host.Block().PutPlayEntry(0, 0, entry);
    host.Run(10ms);
    // The same card serves the next volume step, so play is stopped and given 4 ms to end before
    // it is started again.
    host.Send(0, CommandCode::kStopPlay);
    host.Run(4ms);
    const Samples got = host.Line(0).TakeReceived();
    ASSERT_GE(got.size(), 16u);
    EXPECT_NEAR(got[15], 7000 * scale, 1.0) << "volume step of command " << CodeWord(command);
    EXPECT_EQ(got[0], Saturate(static_cast<std::int32_t>(-8000 * scale)));
  }

  // A gain word of 8 leaves the sound as it is; others scale by word / 8. With samples of 1000,
  // word 16 records 2000 and word 2 records 250.
  for (const auto& [word, expected] :
       {std::pair<std::uint16_t, int>{8, 1000}, std::pair<std::uint16_t, int>{16, 2000},
        std::pair<std::uint16_t, int>{2, 250}}) {
    host.Send(3, CommandCode::kSetRecordGain, {word});
    host.Run(4ms);
    // 400 samples last 50 ms, longer than the 40 ms of recording that follow, so the constant
    // sound does not run out while it is recorded.
    host.Line(3).Send(Samples(400, 1000));
    host.Block().SetRecordState(0, 3, RecordState::kRecording);
    host.Run(40ms);
    host.Block().SetRecordState(0, 3, RecordState::kNone);
    RecordEntry record;
    ASSERT_TRUE(host.Block().GetRecordEntry(0, 3, record));
    EXPECT_EQ(record[100], expected) << "record gain word " << word;
    // Empties the remaining record entries, or the next round would read sound recorded with this
    // round's gain.
    while (host.Block().GetRecordEntry(0, 3, record)) {
    }
  }
}

TEST(LineImpairmentsTest, LevelMuLawAndNoiseAsSet) {
  const Samples far = Sine(1000, -10, 100ms);
  const auto impaired = [&](const LineImpairments& options) {
    // A fresh line for each call starts the noise from its seed again, which is what lets two
    // calls with equal options be compared sample by sample. Apply works in place, hence the copy
    // of the far sound.
    LineImpairment line;
    line.Configure(options);
    Samples heard = far;
    line.Apply(heard);
    return heard;
  };
  EXPECT_EQ(impaired({}), far) << "no impairment: the sound as it was";
  LineImpairments loss;
  loss.levelDb = -6.0;
  EXPECT_NEAR(LevelAt(impaired(loss), 1000), -16.0, 0.1);
  LineImpairments mulaw;
  mulaw.muLaw = true;
  const Samples through = impaired(mulaw);
  for (std::size_t i = 0; i < far.size(); ++i) {
    // Exact equality holds because one pass through the mu-law coder and decoder is a fixed
    // mapping of each sample, whatever its neighbours are.
    ASSERT_EQ(through[i], ulaw_to_linear(linear_to_ulaw(far[i])));
  }
  LineImpairments noise;
  noise.noiseDbm0 = -40.0;
  noise.noiseSeed = 9;
  const Samples noisy = impaired(noise);
  EXPECT_EQ(impaired(noise), noisy) << "seeded: the same noise every time";
  // Subtracting the clean sound leaves the noise alone. The sine at -10 dBm0 is far below full
  // scale, so the sum is not clipped and the difference keeps the noise's power.
  Samples added(noisy.size());
  for (std::size_t i = 0; i < noisy.size(); ++i)
    added[i] = static_cast<std::int16_t>(noisy[i] - far[i]);
  EXPECT_NEAR(LevelOfPower(SumOfSquares(added) / static_cast<double>(added.size())), -40.0, 1.0);
  noise.noiseSeed = 10;
  EXPECT_NE(impaired(noise), noisy);
}

// ---- Digits --------------------------------------------------------------------------------

TEST(CardHearing, DigitsByTheDetectionTypeAndOnlyOnAnExchangeLine) {
  // Four channels run at once with different settings, which also shows that the detection type
  // set on channel 1 does not reach channel 2.
  CardHost host;
  host.Line(0).Press("159#");
  host.Send(1, CommandCode::kSetDetectionType, {2});
  host.Line(1).Press("1590#", Keying::kMf);
  host.Line(2).Press("1590#", Keying::kMf);  // MF on a DTMF channel
  host.Line(3).SetMode(LineMode::kScripted);
  host.Line(3).Press("42");
  host.Run(2s);
  EXPECT_EQ(host.Data(CardEventCode::kDigit, 0), (Codes{1, 5, 9, 15}));
  // The key 0 is reported as 10 and # as 15.
  EXPECT_EQ(host.Data(CardEventCode::kDigit, 1), (Codes{1, 5, 9, 10, 15}));
  EXPECT_EQ(host.Data(CardEventCode::kDigit, 2), Codes{});
  EXPECT_EQ(host.Data(CardEventCode::kDigit, 3), Codes{})
      << "a scripted line's sound makes no event";
}

TEST(CardHearing, TwistLimitsFollowCommand0x12A) {
  // A '7' with the high group 3 dB above the low one, then one with the low group 8 dB above.
  const Samples reverse3 = [&] {
    Samples s = Cat({Sine(852, -13.5, 100ms), Silence(100ms)});
    const Samples high = Cat({Sine(1209, -10.5, 100ms), Silence(100ms)});
    // Both sounds have the same length, so the two tones start and stop together, as the two tones
    // of a key do.
    MixInto(s, high);
    return s;
  }();
  const Samples normal8 = [&] {
    Samples s = Cat({Sine(852, -8.0, 100ms), Silence(100ms)});
    MixInto(s, Cat({Sine(1209, -16.0, 100ms), Silence(100ms)}));
    return s;
  }();
  struct Case {
    const char* name;
    std::vector<std::uint16_t> twist;  // 0x12A first, when given
    bool reverseHeard, normalHeard;
  };
  // The first word limits how far the low group may lie above the high one, the second the
  // reverse. With 10, 2 the reverse sound's 3 dB exceed 2 while the other's 8 dB stay within 10.
  // With 6, 0 the 8 dB exceed 6, while a reverse word of 0 stands for 4 dB and lets the 3 dB pass.
  const Case cases[] = {
      {"start values 10, 0 (4 dB)", {}, true, true},
      {"reverse twist 2 dB", {10, 2, 5}, false, true},
      {"normal twist 6 dB", {6, 0, 5}, true, false},
      {"back to 10, 0", {10, 0, 5}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardHost host;
    if (!c.twist.empty()) host.Send(0, CommandCode::kSetTwist, c.twist);
    host.Run(4ms);
    host.Line(0).Send(reverse3);
    host.Run(300ms);
    EXPECT_EQ(host.Data(CardEventCode::kDigit), c.reverseHeard ? Codes{7} : Codes{});
    // Drops the events of the first sound, so the next check sees those of the second alone.
    host.seen.clear();
    host.Line(0).Send(normal8);
    host.Run(300ms);
    EXPECT_EQ(host.Data(CardEventCode::kDigit), c.normalHeard ? Codes{7} : Codes{});
  }
}

TEST(CardHearing, ItsOwnDiallingComingBackAsEchoIsNotADigit) {
  CardHost host;
  // Asserted because without an echo the empty digit list below would prove nothing.
  ASSERT_TRUE(host.Line(0).SetHybridEcho({true, 8, 6.0}));
  host.Send(0, CommandCode::kPickUp);
  host.Send(0, CommandCode::kToneDial, {1, 2, 3});
  host.Run(1s);
  EXPECT_EQ(host.Data(CardEventCode::kDigit), Codes{});
  // The echo is there: a far-end digit on top of it is still heard once dialling is over.
  host.Line(0).Press("8");
  host.Run(400ms);
  EXPECT_EQ(host.Data(CardEventCode::kDigit), Codes{8});
}

TEST(CardHearing, PulseDiallingOnlyWhileItsDetectionIsOn) {
  CardHost host;
  host.Send(0, CommandCode::kEnablePulseDetection);
  host.Line(0).Press("30", Keying::kPulse);
  // Channel 1 gets the same pulses without the enabling command, as the counterpart to channel 0.
  host.Line(1).Press("30", Keying::kPulse);
  host.Run(4s);
  // A pulsed 0 is reported as 0, unlike the MF 0 above, which is 10.
  EXPECT_EQ(host.Data(CardEventCode::kDigit, 0), (Codes{3, 0}));
  EXPECT_EQ(host.Data(CardEventCode::kDigit, 1), Codes{});
  // Speech is not pulse dialling.
  host.seen.clear();
  host.Line(0).Send(SpeechLikeSound::Make(20 * 8000, 7, -12.0));
  host.Run(20s);
  EXPECT_EQ(host.Data(CardEventCode::kDigit, 0), Codes{});
}

TEST(CardHearing, DtmfMadeBySoxAndSentByTheFarEndIsHeard) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("tellan_sox_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  CardHost host;
  const std::string digits = "147*2580369#ABCD";
  const char* low[] = {"697", "770", "852", "941"};
  const char* high[] = {"1209", "1336", "1477", "1633"};
  // A key's row picks its low tone and its column the high one: 5 is in row 1, column 1, so 770
  // and 1336 Hz. Each character of digits must occur in a row, as the search below has no other
  // end.
  const std::string rows[] = {"123A", "456B", "789C", "*0#D"};
  for (const char d : digits) {
    int r = 0;
    while (rows[r].find(d) == std::string::npos) ++r;
    const std::size_t c = rows[r].find(d);
    // The file is named by the character's number, so * becomes d42.wav and no key brings a
    // special character into the path.
    const std::string wav =
        (dir / (std::string("d") + std::to_string(static_cast<int>(d)) + ".wav")).string();
    // Each file holds 80 ms of the two tones mixed into one channel and 80 ms of silence. The 16
    // keys thus take 2.56 s, within the 3 s run below.
    const std::string command = "sox -n -r 8000 -b 16 -c 1 '" + wav + "' synth 0.08 sine " +
                                low[r] + " sine " + high[c] + " channels 1 pad 0 0.08 2>/dev/null";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "sox is not installed";
    std::string error;
    ASSERT_TRUE(host.Line(0).SendWav(wav, &error)) << error;
  }
  host.Run(3s);
  Codes expected;
  for (const char d : digits) expected.push_back(*DigitCode(d));
  EXPECT_EQ(host.Data(CardEventCode::kDigit), expected);
  std::filesystem::remove_all(dir);
}

// ---- Call progress -------------------------------------------------------------------------

struct ToneCase {
  const char* name;
  int boardType;
  std::vector<CommandCode> switches;  // 0x88 goes with the word 1500
  Samples sound;
  // The complete list of events in order, apart from kTimedCommandEnded. Empty means that none may
  // come.
  std::vector<CardEventCode> expected;
};

TEST(CardHearing, CallProgressTonesByTheirSwitchPerBoardModel) {
  using E = CardEventCode;
  const int box = block::kBoxBoardType;
  const int single = block::kSingleLineBoardType;
  const Samples dial = Tone(ExchangeTone::kDial, 3s);
  // 14 s hold three bursts, ending at about 1, 6 and 11 s, hence the three kCalling events
  // expected.
  const Samples ringBack = Tone(ExchangeTone::kRingBack, 14s);
  const Samples busy = Tone(ExchangeTone::kBusy, 3s);
  // The cases pin down that a box board reports busy under call progress, and a single-line board
  // under busy detection. With both switches on, the single-line board still reports it once.
  const std::vector<ToneCase> cases = {
      {"dial tone, call progress", box, {CommandCode::kEnableCallProgress}, dial, {E::kDialTone}},
      {"dial tone, nothing on", box, {}, dial, {}},
      {"dial tone, busy detection on a single-line board",
       single,
       {CommandCode::kEnableBusyDetection},
       dial,
       {}},
      {"ring-back, call progress",
       box,
       {CommandCode::kEnableCallProgress},
       ringBack,
       {E::kCalling, E::kCalling, E::kCalling}},
      {"busy, call progress on a box board",
       box,
       {CommandCode::kEnableCallProgress},
       busy,
       {E::kBusyTone}},
      {"busy, busy detection on a box board", box, {CommandCode::kEnableBusyDetection}, busy, {}},
      {"busy, busy detection on a single-line board",
       single,
       {CommandCode::kEnableBusyDetection},
       busy,
       {E::kBusyTone}},
      {"busy, call progress alone on a single-line board",
       single,
       {CommandCode::kEnableCallProgress},
       busy,
       {}},
      {"busy, both on a single-line board",
       single,
       {CommandCode::kEnableCallProgress, CommandCode::kEnableBusyDetection},
       busy,
       {E::kBusyTone}},
      // Busy takes two whole cycles from a burst: never a lone burst, nor a pause and 1.5 cycles.
      {"a lone 300 ms burst of 425 Hz, call progress",
       box,
       {CommandCode::kEnableCallProgress},
       Cat({Silence(1s), Sine(425, -10, 300ms), Silence(3s)}),
       {}},
      {"a pause of busy length, then one and a half cycles, call progress",
       box,
       {CommandCode::kEnableCallProgress},
       Cat({Silence(300ms), Sine(425, -10, 300ms), Silence(300ms), Sine(425, -10, 300ms),
            Silence(3s)}),
       {}},
      {"speech, call progress",
       box,
       {CommandCode::kEnableCallProgress},
       SpeechLikeSound::Make(10 * 8000, 3, -12.0),
       {}},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.name);
    CardHost host(c.boardType);
    for (const CommandCode s : c.switches) {
      host.Send(0, s,
                s == CommandCode::kEnableCallProgress ? std::vector<std::uint16_t>{1500}
                                                      : std::vector<std::uint16_t>{});
    }
    host.Run(4ms);
    host.Line(0).Send(c.sound);
    // Runs for the length of the sound and half a second more, so that a late report is still
    // seen: 112000 samples give 14000 + 500 ms.
    host.Run(std::chrono::milliseconds(c.sound.size() / 8 + 500));
    std::vector<CardEventCode> got;
    for (const auto& s : host.seen) {
      if (s.event.code != CodeWord(E::kTimedCommandEnded))
        got.push_back(static_cast<E>(s.event.code));
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(CardHearing, RingBackIsReportedAtTheSamePointOfEveryCycle) {
  CardHost host;
  host.Send(0, CommandCode::kEnableCallProgress, {1500});
  host.Run(4ms);
  const auto start = host.Now();
  host.Line(0).Send(Tone(ExchangeTone::kRingBack, 30s));
  host.Run(31s);
  const auto calls = host.Seen(CardEventCode::kCalling);
  // In 30 s of a 5 s cadence the bursts end at about 1, 6, 11, 16, 21 and 26 s.
  ASSERT_EQ(calls.size(), 6u);
  // As each burst ends: 1 s and two 12.75 ms blocks after the start of the burst, at most.
  EXPECT_GE(calls[0].at - start, 1000ms);
  EXPECT_LE(calls[0].at - start, 1050ms);
  // Every cadence: 5 s after the one before, give or take one 12.75 ms block, never drifting.
  for (std::size_t i = 1; i < calls.size(); ++i) {
    EXPECT_NEAR((calls[i].at - calls[i - 1].at).count(), 5000, 14);
    // Measured from the first report, so small errors in the same direction cannot add up
    // unnoticed over the cycles.
    EXPECT_NEAR((calls[i].at - calls[0].at).count(), 5000.0 * static_cast<double>(i), 14);
  }
}

TEST(CardHearing, DialToneTakesTheDurationOf0x88AndTheFrequencyOf0x11A) {
  struct Case {
    const char* name;
    std::optional<int> frequency;  // 0x11A first, when given
    std::uint16_t duration;
    double toneHz;
    std::optional<int> reportedAfterMs;
  };
  // The tone frequency replaces the 425 Hz of the start values rather than adding to it, as the
  // last case shows. An empty last field means that no report may come.
  const Case cases[] = {
      {"425 Hz, 1500 ms", {}, 1500, 425, 1500},
      {"425 Hz, 800 ms", {}, 800, 425, 800},
      {"425 Hz, a word of 0 is the card's 1500 ms", {}, 0, 425, 1500},
      {"1000 Hz set, 1000 Hz heard", 1000, 1500, 1000, 1500},
      {"1000 Hz set, 425 Hz not heard", 1000, 1500, 425, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardHost host;
    if (c.frequency)
      host.Send(0, CommandCode::kSetToneFrequency, {GoertzelCoefficientWord(*c.frequency)});
    // The word is the time in milliseconds for which the tone must last before it is reported; 0
    // selects 1500.
    host.Send(0, CommandCode::kEnableCallProgress, {c.duration});
    host.Run(4ms);
    const auto start = host.Now();
    host.Line(0).Send(Sine(c.toneHz, -12, 3s));
    host.Run(3500ms);
    const auto tones = host.Seen(CardEventCode::kDialTone);
    if (!c.reportedAfterMs) {
      EXPECT_TRUE(tones.empty());
      continue;
    }
    // The tone goes on for 3 s, well past each duration, yet gives a single report.
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_GE(tones[0].at - start, std::chrono::milliseconds(*c.reportedAfterMs));
    EXPECT_LE(tones[0].at - start, std::chrono::milliseconds(*c.reportedAfterMs + 60));
  }
}

TEST(CardHearing, FaxTonesWhileCallProgressIsOn) {
  PhoneBehaviour fax;
  fax.kind = PhoneBehaviour::Kind::kFax;
  // Makes a new voice for each sound, so it starts at the beginning of its signal. The flag tells
  // whether the fax was called, which gives CED, or is calling, which gives CNG.
  const auto faxSound = [&](bool called, std::chrono::milliseconds length) {
    Samples s(static_cast<std::size_t>(length.count() * 8), 0);
    PhoneVoice voice(fax, called, 1);
    voice.Step(s);
    return s;
  };
  struct Case {
    const char* name;
    bool callProgress;
    std::optional<int> firstFax;  // 0x128 first, when given
    Samples sound;
    std::size_t faxes;
  };
  // A steady tone counts once however long it lasts, while the bursts of CNG count one by one.
  // Setting the first fax frequency to 1300 Hz moves that detector away from CNG, so its bursts go
  // unheard.
  const Case cases[] = {
      {"CED", true, {}, faxSound(true, 4s), 1},
      {"CNG, two bursts", true, {}, faxSound(false, 5s), 2},
      {"CED, call progress off", false, {}, faxSound(true, 4s), 0},
      {"CNG, first fax frequency set to 1300 Hz", true, 1300, faxSound(false, 5s), 0},
      {"a 1300 Hz tone once it is the first fax frequency", true, 1300, Sine(1300, -12, 1s), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardHost host;
    if (c.firstFax)
      host.Send(0, CommandCode::kSetFirstFaxFrequency, {GoertzelCoefficientWord(*c.firstFax)});
    if (c.callProgress) host.Send(0, CommandCode::kEnableCallProgress, {1500});
    host.Run(4ms);
    host.Line(0).Send(c.sound);
    host.Run(std::chrono::milliseconds(c.sound.size() / 8 + 200));
    EXPECT_EQ(host.Seen(CardEventCode::kFaxTone).size(), c.faxes);
  }
}

TEST(CardHearing, AnswerIsAVoiceAfterTheRingBackOncePerArming) {
  CardHost host;
  const Samples voice = SpeechLikeSound::Make(3 * 8000, 5, -18.0);
  // A line on hook carries no call: whatever comes in on it is no answer.
  host.Send(0, CommandCode::kEnableAnswerDetection, {AnswerSensitivityWord(6), 4});
  host.Run(4ms);
  host.Line(0).Send(voice);
  host.Run(3500ms);
  EXPECT_EQ(host.Seen(CardEventCode::kAnswer).size(), 0u) << "on hook";

  // Picking up is what separates this part from the one above: the arming words are the same.
  host.Send(0, CommandCode::kPickUp, {});
  host.Send(0, CommandCode::kEnableAnswerDetection, {AnswerSensitivityWord(6), 4});
  host.Run(4ms);
  const auto start = host.Now();
  // The ring-back fills the first 6 s, the first voice runs from 6 s to 9 s and the second from 10
  // s to 13 s, all inside the 14 s run. The second voice must give no event, because the first has
  // used up the arming.
  host.Line(0).Send(Cat({Tone(ExchangeTone::kRingBack, 6s), voice, Silence(1s), voice}));
  host.Run(14s);
  auto answers = host.Seen(CardEventCode::kAnswer);
  ASSERT_EQ(answers.size(), 1u) << "not the ring-back, and once per 0x97";
  // The voice starts after its phrase pause (300 to 700 ms) and needs 200 ms.
  EXPECT_GE(answers[0].at - start, 6500ms);
  // The earliest report is at 6000 + 300 + 200 = 6500 ms. The upper limit lies before the second
  // voice begins at 10 s, so the report must come from the first.
  EXPECT_LE(answers[0].at - start, 8000ms);
  EXPECT_GT(answers[0].event.data, 200u) << "the energy measured";

  // Armed again, it hears the next voice; with a deaf sensitivity it hears none.
  host.seen.clear();
  host.Send(0, CommandCode::kEnableAnswerDetection, {AnswerSensitivityWord(6), 4});
  host.Run(4ms);
  host.Line(0).Send(voice);
  host.Run(3s);
  EXPECT_EQ(host.Seen(CardEventCode::kAnswer).size(), 1u);
  host.seen.clear();
  // The second word counts units of 50 ms: 4 is the 200 ms needed above, and 30 is 1.5 s.
  host.Send(0, CommandCode::kEnableAnswerDetection, {AnswerSensitivityWord(1), 30});
  host.Run(4ms);
  host.Line(0).Send(voice);
  host.Run(3s);
  EXPECT_EQ(host.Seen(CardEventCode::kAnswer).size(), 0u) << "-20 dBm0 and 1.5 s of voice";

  // Neither the answering fax's tone nor silence is an answer.
  PhoneBehaviour fax;
  fax.kind = PhoneBehaviour::Kind::kFax;
  Samples ced(4 * 8000, 0);
  PhoneVoice(fax, true, 1).Step(ced);
  // Armed with the sensitive words again, since with the deaf ones a missing event would say
  // nothing about the fax tone.
  host.Send(0, CommandCode::kEnableAnswerDetection, {AnswerSensitivityWord(6), 4});
  host.Run(4ms);
  host.Line(0).Send(ced);
  // 4 s of tone and then 2 s with nothing sent, so one run covers both sounds that must not count.
  host.Run(6s);
  EXPECT_EQ(host.Seen(CardEventCode::kAnswer).size(), 0u);
}

}  // namespace
}  // namespace tellan::sim
