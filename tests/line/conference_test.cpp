// Conferences and echo cancellation end to end on two simulated box boards: the methods pass
// the kernel plug-in's results and check their ports, joining and leaving the mix starts and
// stops the channel's play, a deleted conference loses its ports first, the gain goes to board
// 0; three ports in one conference hear each other and not themselves at their far ends; and a
// line's hybrid echo loses at least 20 dB once the echo canceller has learnt it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/line/sample_fixture.h"

namespace tellan::test {
namespace {

constexpr std::uint16_t kStartPlay = 0x100;
constexpr std::uint16_t kStopPlay = 0x8A;

class ConferenceTest : public SampleTest {
 protected:
  // Messages the plug-in took since the last look (555 is never kept).
  std::vector<std::uint32_t> NewMessages() {
    const std::vector<std::uint32_t> all = world->PlugIn()->messages;
    std::vector<std::uint32_t> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  void SetUp() override {
    SampleTest::SetUp();
    NewMessages();
  }
  // The codes of the commands the port's channel took since the last look.
  std::vector<std::uint16_t> Codes(int port) {
    std::vector<std::uint16_t> codes;
    for (const sim::ReceivedCommand& c : Sent(port)) codes.push_back(c.code);
    return codes;
  }

 private:
  std::size_t seen_ = 0;
};

using Codes16 = std::vector<std::uint16_t>;
using Messages = std::vector<std::uint32_t>;

TEST_F(ConferenceTest, MethodsPassThePlugInsResultsAndStartOrStopThePlayWithTheMix) {
  const std::int16_t h = ctrl->CreateConferenceResource(3);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(ctrl->CreateConferenceResource(1), 0) << "the plug-in takes 2 ports or more";
  EXPECT_EQ(ctrl->ConferenceAddPort(h, 2), 0);
  EXPECT_EQ(ctrl->ConferenceAddPort(h, 2), 4) << "already in a conference";
  EXPECT_EQ(ctrl->ConferenceAddPort(9, 3), 1) << "no such conference";
  EXPECT_EQ(ctrl->ConferenceAddPort(h, 7), 0) << "the handle travels in the high 16 bits";
  EXPECT_EQ(ctrl->ConferenceGetHandle(7), h);
  EXPECT_EQ(ctrl->ConferenceGetHandle(3), 0);
  EXPECT_EQ(NewMessages(), (Messages{4, 4, 6, 6, 6, 6, 8, 8}));

  EXPECT_EQ(ctrl->ConferenceEnablePort(3), 5) << "not in a conference";
  EXPECT_EQ(Codes(3), Codes16{}) << "no play without the plug-in's yes";
  EXPECT_EQ(ctrl->ConferenceEnablePort(2), 0);
  EXPECT_EQ(Codes(2), Codes16{kStartPlay});
  EXPECT_TRUE(Card(2).playing);
  EXPECT_EQ(ctrl->ConferenceDisablePort(3), 5);
  EXPECT_EQ(Codes(3), Codes16{});
  EXPECT_EQ(ctrl->ConferenceDisablePort(2), 0);
  EXPECT_EQ(Codes(2), Codes16{kStopPlay});
  EXPECT_EQ(ctrl->ConferenceRemovePort(h, 3), 5);
  EXPECT_EQ(Codes(3), Codes16{kStopPlay}) << "the stop goes whatever the result";
  EXPECT_EQ(ctrl->ConferenceRemovePort(h, 7), 0);
  EXPECT_EQ(Codes(7), Codes16{kStopPlay});
  EXPECT_EQ(NewMessages(), (Messages{9, 9, 10, 10, 7, 7}));

  for (std::int16_t port : {std::int16_t{0}, std::int16_t{9}, std::int16_t{-1}}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(ctrl->ConferenceAddPort(h, port), -1);
    EXPECT_EQ(ctrl->ConferenceRemovePort(h, port), -1);
    EXPECT_EQ(ctrl->ConferenceGetHandle(port), -1);
    EXPECT_EQ(ctrl->ConferenceEnablePort(port), -1);
    EXPECT_EQ(ctrl->ConferenceDisablePort(port), -1);
  }
  EXPECT_EQ(NewMessages(), Messages{}) << "a bad port never reaches the plug-in";

  EXPECT_EQ(ctrl->EnableEchoCancel(), 0);
  EXPECT_TRUE(world->PlugIn()->echoCancel);
  EXPECT_EQ(ctrl->DisableEchoCancel(), 0);
  EXPECT_FALSE(world->PlugIn()->echoCancel);
  EXPECT_EQ(NewMessages(), (Messages{12, 11}));
}

TEST_F(ConferenceTest, DeletingAConferenceRemovesItsPortsFirst) {
  const std::int16_t h1 = ctrl->CreateConferenceResource(4);
  const std::int16_t h2 = ctrl->CreateConferenceResource(4);
  ASSERT_EQ(ctrl->ConferenceAddPort(h1, 1), 0);
  ASSERT_EQ(ctrl->ConferenceAddPort(h1, 6), 0);
  ASSERT_EQ(ctrl->ConferenceAddPort(h2, 3), 0);
  ASSERT_EQ(ctrl->ConferenceEnablePort(6), 0);
  ASSERT_EQ(ctrl->ConferenceEnablePort(3), 0);
  for (int port = 1; port <= 8; ++port) Codes(port);
  NewMessages();

  EXPECT_EQ(ctrl->DeleteConferenceResource(h1), 0);
  // Board by board, channel by channel: each port asked for its conference, the members
  // removed, then the conference deleted.
  EXPECT_EQ(NewMessages(), (Messages{8, 7, 8, 8, 8, 8, 8, 7, 8, 8, 5}));
  EXPECT_EQ(Codes(1), Codes16{kStopPlay});
  EXPECT_EQ(Codes(6), Codes16{kStopPlay});
  EXPECT_EQ(Codes(3), Codes16{});
  EXPECT_FALSE(Card(6).playing);
  EXPECT_TRUE(Card(3).playing);
  EXPECT_EQ(ctrl->ConferenceGetHandle(1), 0);
  EXPECT_EQ(ctrl->ConferenceGetHandle(3), h2);
  EXPECT_EQ(ctrl->DeleteConferenceResource(h1), 1) << "the plug-in knows it no more";
}

TEST_F(ConferenceTest, TheGainIsLimitedTo1Through10AndGoesToBoard0Channel0) {
  const std::int16_t h = ctrl->CreateConferenceResource(2);
  struct Row {
    std::int16_t gain;
    std::uint16_t sent;
  };
  for (const Row row : {Row{0, 1}, Row{12, 10}, Row{5, 5}, Row{-3, 1}, Row{10, 10}, Row{1, 1}}) {
    SCOPED_TRACE(row.gain);
    EXPECT_EQ(ctrl->SetConferenceGain(h, row.gain), 0);
    EXPECT_EQ(Sent(1), (Commands{{0x12E, {static_cast<std::uint16_t>(h), row.sent}}}));
  }
  // Nothing runs in between: the FIFO takes 14 commands.
  for (int i = 0; i < 14; ++i) ASSERT_EQ(ctrl->SetConferenceGain(h, 4), 0);
  EXPECT_EQ(ctrl->SetConferenceGain(h, 4), 1) << "the CommandFifo is full";
  // The method checks nothing: with the library stopped no queue takes the command.
  ASSERT_EQ(ctrl->ShutdownTellanLib(), 99);
  EXPECT_EQ(ctrl->SetConferenceGain(h, 4), 1);
}

// Three ports of one conference on two boards, each far end saying something of its own.
TEST_F(ConferenceTest, EachPortHearsTheOthersAndNotItself) {
  const int ports[] = {2, 5, 7};
  const std::int16_t h = ctrl->CreateConferenceResource(3);
  for (int port : ports) {
    ASSERT_EQ(ctrl->ConferenceAddPort(h, static_cast<std::int16_t>(port)), 0);
    ASSERT_EQ(ctrl->ConferenceEnablePort(static_cast<std::int16_t>(port)), 0);
  }
  Run(20ms);

  // One speaker at a time: the others hear exactly what it said, it hears silence.
  for (int speaker : ports) {
    SCOPED_TRACE(speaker);
    for (int port : ports) FarEnd(port).TakeReceived();
    const Samples said = Noise(1600, static_cast<std::uint32_t>(speaker), 3000);
    FarEnd(speaker).Send(said);
    Run(300ms);
    for (int port : ports) {
      const Samples heard = FarEnd(port).TakeReceived();
      ASSERT_GT(heard.size(), said.size());
      if (port == speaker) {
        EXPECT_TRUE(AllZero(heard)) << "port " << port << " hears itself";
      } else {
        EXPECT_NE(Find(heard, said), std::string::npos) << "port " << port;
      }
    }
  }

  // All at once: each far end hears the sum of the other two (each 0 or 1 step late).
  Samples said[3];
  for (int i = 0; i < 3; ++i) {
    FarEnd(ports[i]).TakeReceived();
    said[i] = Noise(1600, 50 + static_cast<std::uint32_t>(i), 3000);
  }
  for (int i = 0; i < 3; ++i) FarEnd(ports[i]).Send(said[i]);
  Run(300ms);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(ports[i]);
    const Samples heard = FarEnd(ports[i]).TakeReceived();
    const auto contains = [&heard](const Samples& a, const Samples& b) {
      for (std::size_t la : {0, 16}) {
        for (std::size_t lb : {0, 16}) {
          for (std::size_t at = 0; at + 1600 + 16 <= heard.size(); at += 16) {
            bool same = true;
            for (std::size_t k = 0; k < 1600 && same; ++k) {
              const int expected = (k >= la ? a[k - la] : 0) + (k >= lb ? b[k - lb] : 0);
              same = heard[at + k] == expected;
            }
            if (same) return true;
          }
        }
      }
      return false;
    };
    EXPECT_TRUE(contains(said[(i + 1) % 3], said[(i + 2) % 3]));
  }

  // Twice the gain: twice the sound.
  ASSERT_EQ(ctrl->SetConferenceGain(h, 8), 0);
  Run(20ms);
  FarEnd(7).TakeReceived();
  const Samples said2 = Noise(800, 77, 3000);
  FarEnd(2).Send(said2);
  Run(200ms);
  Samples doubled;
  for (std::int16_t s : said2) doubled.push_back(static_cast<std::int16_t>(2 * s));
  EXPECT_NE(Find(FarEnd(7).TakeReceived(), doubled), std::string::npos);

  // A port disabled takes no part either way.
  ASSERT_EQ(ctrl->ConferenceDisablePort(5), 0);
  Run(20ms);
  FarEnd(5).TakeReceived();
  FarEnd(2).TakeReceived();
  FarEnd(5).Send(Noise(800, 78, 3000));
  FarEnd(7).Send(Noise(800, 79, 3000));
  Run(200ms);
  EXPECT_EQ(FarEnd(5).ReceivedCount(), 0u) << "its channel no longer plays";
  const Samples heardBy2 = FarEnd(2).TakeReceived();
  const Samples from7 = Noise(800, 79, 3000);
  Samples from7Doubled;
  for (std::int16_t s : from7) from7Doubled.push_back(static_cast<std::int16_t>(2 * s));
  EXPECT_NE(Find(heardBy2, from7Doubled), std::string::npos) << "7 alone, without 5";
}

// The port plays speech-like sound through PutSamples while its far end is silent; what comes
// back through GetSamples is the line's echo of it.
TEST_F(ConferenceTest, EchoCancellationTakesAtLeast20dBOffTheHybridsEcho) {
  const int port = 1;
  ASSERT_TRUE(FarEnd(port).SetHybridEcho({.on = true, .delayMs = 8, .lossDb = 6.0}));
  ASSERT_EQ(ctrl->EnableSampleToApp(port), 0);
  ASSERT_EQ(ctrl->EnableSampleToCard(port), 0);
  const Samples speech = SpeechLike(8000 * 12, 11);
  std::size_t played = 0;
  Samples back;
  // Runs `duration`, keeping the stream to the card fed; what came back is appended to `back`.
  const auto talk = [&](std::chrono::milliseconds duration) {
    for (auto t = 0ms; t < duration; t += 20ms) {
      while (played + 160 <= speech.size() && CardWaiting(port) < 16) {
        ASSERT_EQ(Put(port, kPlaySamplesTag,
                      Samples(speech.begin() + played, speech.begin() + played + 160)),
                  0);
        played += 160;
      }
      Run(20ms);
      for (const AppBlock& b : TakeAll(port)) {
        back.insert(back.end(), b.samples.begin(), b.samples.end());
      }
    }
  };
  // The echo's power over the last `duration` of what came back.
  const auto echoPower = [&](std::chrono::milliseconds duration) {
    const std::size_t n = static_cast<std::size_t>(duration / 1ms) * 8;
    return Power(std::span(back).last(std::min(n, back.size())));
  };

  talk(1s);
  back.clear();
  talk(2s);
  const double uncancelled = echoPower(2s);
  const double sent = Power(std::span(speech).subspan(8000, 8000 * 2));
  const double erl = 10 * std::log10(sent / uncancelled);
  EXPECT_GT(erl, 5.0);
  EXPECT_LT(erl, 12.0) << "the hybrid returns its echo while the canceller is off";

  ASSERT_EQ(ctrl->EnableEchoCancel(), 0);
  talk(4s);  // the canceller learns the line
  back.clear();
  talk(2s);
  const double cancelled = echoPower(2s);
  const double reduction = 10 * std::log10(uncancelled / std::max(cancelled, 1e-3));
  std::printf("hybrid echo 8 ms, 6 dB: ERL %.1f dB; echo cancellation takes %.1f dB more\n", erl,
              reduction);
  RecordProperty("EchoReductionDb", std::to_string(reduction));
  EXPECT_GE(reduction, 20.0);

  ASSERT_EQ(ctrl->DisableEchoCancel(), 0);
  back.clear();
  talk(1s);
  EXPECT_GT(echoPower(1s), uncancelled / 4) << "off again, the echo is back";
}

}  // namespace
}  // namespace tellan::test
