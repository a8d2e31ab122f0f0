// Forty ports of ten box boards each playing a file and recording the far end at once, for a
// minute of line time: no entry is lost either way, and every file is what it should be.
#include <gtest/gtest.h>

#include <mutex>

#include "tellanlib200/audiofiles/recording_header.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tests/voice/voice_fixture.h"

namespace tellan::test {
namespace {

// Runs a play and a recording on every port at once over simulated boards, then checks both
// directions port by port. All recordings are stopped before any file is read, so headers and
// sizes are final. The card's own counters must show no loss, and the sound is compared sample by
// sample or byte by byte.
class ManyPortsTest : public VoiceTest {
 protected:
  void SetUp() override { Start(10); }
};

TEST_F(ManyPortsTest, FortyPortsPlayAndRecordForAMinuteWithoutLosingAnEntry) {
  ASSERT_EQ(ctrl->GetPortsCount(), 40);
  constexpr std::size_t kMinute = 60 * 8000;
  const Bytes mulaw = MuLawSound(kMinute);
  const Samples linear = TestSignal(kMinute);
  const Bytes frames = GsmFrames(linear);
  struct Play {
    std::string file;
    Samples heard;
  };
  // A WAVE play starts at byte 92, 46 bytes past the 46-byte header: 46 mu-law samples or 23
  // linear ones go unheard.
  const Play plays[] = {
      {File("minute.sig", SigFile(mulaw)), Expand(mulaw)},
      {File("minute.wav", MuLawWavFile(mulaw)), Expand(Bytes(mulaw.begin() + 46, mulaw.end()))},
      {File("linear.wav", PcmWavFile(linear)), Samples(linear.begin() + 23, linear.end())},
      {File("minute.gsm", GsmFile(frames)), GsmDecoded(frames)},
  };
  const std::int16_t formats[] = {ffWave, ffSig, ffWavePCM, ffGsm610};
  // Two seconds longer than the plays, so the far end is still speaking when the 61 s run ends.
  const Samples farEnd = TestSignal(kMinute + 2 * 8000, 5000);

  for (int port = 1; port <= 40; ++port) {
    {
      std::lock_guard lock(library().libraryLock);
      Entry(port).record.format = formats[port % 4];
    }
    FarEnd(port).Send(farEnd);
    ASSERT_EQ(ctrl->RecordFile(port, dir / ("rec" + std::to_string(port)), ""), 0);
    // The divided index changes every four ports, so ports 1 to 16 cover all 16 pairs of recording
    // format and played file.
    ASSERT_EQ(ctrl->PlayFile(port, plays[(port / 4) % 4].file, "", 0), 0);
  }
  Run(61s);
  for (int port = 1; port <= 40; ++port) ASSERT_EQ(ctrl->StopRecordFile(port), 0);

  int stops = 0;
  for (const std::string& line : Events()) stops += line.rfind("OnPlayStop(", 0) == 0;
  EXPECT_EQ(stops, 40);
  for (int port = 1; port <= 40; ++port) {
    SCOPED_TRACE(port);
    const sim::ChannelSnapshot card = Card(port);
    EXPECT_EQ(card.playUnderruns, 0u);
    EXPECT_EQ(card.recordEntriesLost, 0u);
    EXPECT_EQ(FarEnd(port).Received(),
              Concat(WholeEntries(plays[(port / 4) % 4].heard), Silence(20 * 16)));

    const std::int16_t format = formats[port % 4];
    // A record entry is 160 samples: 3000 entries make 99000 bytes of GSM.
    const std::uint32_t perEntry = format == ffGsm610 ? 33 : format == ffWavePCM ? 320 : 160;
    EXPECT_EQ(RecordedBytes(port), card.recordEntriesPut * perEntry);
    const Bytes file = ReadAll(dir / ("rec" + std::to_string(port)));
    const std::size_t header = RecordingHeaderSize(format);
    ASSERT_EQ(file.size(), header + RecordedBytes(port));
    const Bytes stored =
        Stored(Samples(farEnd.begin(),
                       farEnd.begin() + static_cast<std::ptrdiff_t>(card.recordEntriesPut * 160)),
               format);
    // With both ends given, a length mismatch fails too.
    EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(header), file.end(),
                           stored.begin(), stored.end()));
  }
}

}  // namespace
}  // namespace tellan::test
