// Real threads: the event reader streams a play and drains a recording while the control's thread
// starts, pauses and stops them; the sanitizer build checks that libraryLock guards the files,
// the state words and the counts the two threads share.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "tellanlib200/audiofiles/recording_header.h"
#include "tellanlib200/automation/safe_array.h"
#include "tellanlib200/automation/variant.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tests/voice/voice_fixture.h"

namespace tellan::test {
namespace {

class VoiceThreads : public VoiceTest {
 protected:
  void SetUp() override { Start(1, kBoxBoard, std::make_shared<RealRuntime>()); }
};

TEST_F(VoiceThreads, PlayAndRecordRunBesideTheControlThread) {
  const Bytes mulaw = MuLawSound(4000);  // half a second
  {
    std::lock_guard lock(library().libraryLock);
    Entry(2).record.format = ffWave;
  }
  FarEnd(2).Send(TestSignal(8000));
  ASSERT_EQ(ctrl->RecordFile(2, dir / "real.wav", ""), 0);
  ASSERT_EQ(ctrl->PlayFile(2, File("real.sig", SigFile(mulaw)), "", 0), 0);
  // Waits for the play's stop, however slow the build (a sanitizer's is many times slower); the
  // half second of sound normally ends within a second.
  for (int i = 0; i < 3000 && !LogHas("OnPlayStop(2,"); ++i) {
    Run(10ms);
    ctrl->IsPlaying(2);
    EXPECT_EQ(ctrl->RecordPause(2, i % 7 == 3), i % 7 == 3 ? 0 : 1);
  }
  ASSERT_TRUE(LogHas("OnPlayStop(2,"));
  ASSERT_EQ(ctrl->StopRecordFile(2), 0);
  const Lines events = Events();
  EXPECT_EQ(events.front(), "OnRecordStart(2)");
  EXPECT_NE(std::find(events.begin(), events.end(), "OnPlayStart(2)"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "OnPlayStop(2,0)"), events.end());
  EXPECT_EQ(events.back(), "OnRecordStop(2,0)");

  // What the far end heard is the file's sound (silence only where the host fell behind).
  const Samples heard = FarEnd(2).Received();
  const Samples sound = Expand(mulaw);
  std::size_t matched = 0;
  for (std::size_t i = 0; i < heard.size() && matched < sound.size(); ++i) {
    if (heard[i] == sound[matched]) ++matched;
  }
  EXPECT_EQ(matched, sound.size());
  const Bytes file = ReadAll(dir / "real.wav");
  ASSERT_GE(file.size(), 46u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 46),
            RecordingHeaderImage(static_cast<std::uint32_t>(file.size() - 46), ffWave));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Forty ports on the real threads: the reader keeps every play ring fed, so the card never runs
// dry while a file (mu-law, linear or GSM) has sound left, nor while the application keeps a
// stream of samples queued; every recording beside them loses no entry.
class ManyPortsThreads : public VoiceTest {
 protected:
  void SetUp() override { Start(10, kBoxBoard, std::make_shared<RealRuntime>()); }

  std::int16_t PutBlock(int port, std::int16_t tag) {
    std::vector<std::int16_t> values(161, 300);
    values[0] = tag;
    Variant array(SafeArray::Vector(values));
    return ctrl->PutSamples(static_cast<std::int16_t>(port), &array);
  }
};

TEST_F(ManyPortsThreads, TheCardNeverRunsDryWhileFortyPortsStream) {
  ASSERT_EQ(ctrl->GetPortsCount(), 40);
  constexpr std::size_t kSound = 3 * 8000;
  const Bytes mulaw = MuLawSound(kSound);
  const Samples linear = TestSignal(kSound);
  const std::string files[] = {File("s.sig", SigFile(mulaw)), File("s.wav", PcmWavFile(linear)),
                               File("s.gsm", GsmFile(GsmFrames(linear)))};
  // Ports 37-40 stream samples; the others play a file and record their far end.
  constexpr int kFilePorts = 36;
  for (int port = 1; port <= 40; ++port) {
    FarEnd(port).Send(TestSignal(5 * 8000, 3000));
    if (port > kFilePorts) {
      ASSERT_EQ(ctrl->EnableSampleToCard(static_cast<std::int16_t>(port)), 0);
      while (PutBlock(port, 0x80) == 0) {
      }
      continue;
    }
    {
      std::lock_guard lock(library().libraryLock);
      Entry(port).record.format = ffWave;
    }
    ASSERT_EQ(ctrl->RecordFile(static_cast<std::int16_t>(port),
                               dir / ("r" + std::to_string(port) + ".wav"), ""),
              0);
    ASSERT_EQ(ctrl->PlayFile(static_cast<std::int16_t>(port), files[port % 3], "", 0), 0);
  }
  // The application keeps its streams' queues topped up, as a caller of PutSamples would.
  auto topUp = [&] {
    for (int port = kFilePorts + 1; port <= 40; ++port) {
      while (PutBlock(port, 0x80) == 0) {
      }
    }
  };
  std::vector<std::uint64_t> streamUnderruns(41);
  Run(200ms);  // every stream has begun
  topUp();
  for (int port = kFilePorts + 1; port <= 40; ++port) {
    streamUnderruns[port] = Card(port).playUnderruns;
  }
  // Until every file's stop, however slow the build (three seconds of sound normally end
  // within four).
  auto allStopped = [&] {
    for (int port = 1; port <= kFilePorts; ++port) {
      if (!LogHas("OnPlayStop(" + std::to_string(port) + ",")) return false;
    }
    return true;
  };
  for (int i = 0; i < 6000 && !allStopped(); ++i) {
    Run(10ms);
    topUp();
  }
  ASSERT_TRUE(allStopped());
  for (int port = 1; port <= 40; ++port) {
    SCOPED_TRACE(port);
    const sim::ChannelSnapshot card = Card(port);
    if (port > kFilePorts) {
      // The card's protocol keeps at most 38 ms of a stream in the ring (a block of 20 ms when
      // it holds less than 10 entries): a sanitizer's build, many times slower, may be late.
      if (!kSanitized) {
        EXPECT_EQ(card.playUnderruns, streamUnderruns[port]) << "the stream ran dry";
      }
      EXPECT_EQ(ctrl->DisableSampleToCard(static_cast<std::int16_t>(port)), 0);
      continue;
    }
    EXPECT_EQ(card.playUnderruns, 0u);
    EXPECT_EQ(card.recordEntriesLost, 0u);
    ASSERT_EQ(ctrl->StopRecordFile(static_cast<std::int16_t>(port)), 0);
  }
}

}  // namespace
}  // namespace tellan::test
