// Real threads: the event reader moves blocks between the sample queues and the rings while the
// control's thread puts and takes them, and the card engines mix a conference with echo
// cancellation on; the sanitizer build checks that libraryLock guards the queues and that the
// mixer's own lock guards what the boards share.
#include <gtest/gtest.h>

#include "tellanlib200/platform/real_runtime.h"
#include "tests/line/sample_fixture.h"

namespace tellan::test {
namespace {

class SampleThreads : public SampleTest {
 protected:
  void SetUp() override { Start(2, kBoxBoard, std::make_shared<RealRuntime>()); }
};

TEST_F(SampleThreads, SamplesFlowBothWaysBesideAConference) {
  const std::int16_t h = ctrl->CreateConferenceResource(2);
  ASSERT_EQ(ctrl->ConferenceAddPort(h, 3), 0);
  ASSERT_EQ(ctrl->ConferenceAddPort(h, 6), 0);
  ASSERT_EQ(ctrl->ConferenceEnablePort(3), 0);
  ASSERT_EQ(ctrl->ConferenceEnablePort(6), 0);
  FarEnd(3).Send(Noise(16000, 3, 3000));
  // The canceller changes what every channel receives: on for a while, then the exact samples.
  ASSERT_EQ(ctrl->EnableEchoCancel(), 0);
  Run(200ms);
  ASSERT_EQ(ctrl->DisableEchoCancel(), 0);

  const Samples said = Noise(4000, 1);
  ASSERT_EQ(ctrl->EnableSampleToApp(1), 0);
  ASSERT_EQ(ctrl->EnableSampleToCard(1), 0);
  FarEnd(1).Send(said);
  Samples heard;
  Samples expected;
  int put = 0;
  // However slow the build (a sanitizer's is many times slower), a second of sound normally
  // passes within two.
  for (int i = 0; i < 3000 && (heard.size() < said.size() + 320 || put < 40); ++i) {
    if (put < 40 && CardWaiting(1) < 8) {
      const Samples block = Noise(160, 100 + static_cast<std::uint32_t>(put));
      ASSERT_EQ(Put(1, kPlaySamplesTag, block), 0);
      expected.insert(expected.end(), block.begin(), block.end());
      ++put;
    }
    Run(5ms);
    for (const AppBlock& b : TakeAll(1))
      heard.insert(heard.end(), b.samples.begin(), b.samples.end());
  }
  // Every block the far end said, in order (none lost: the application kept up).
  EXPECT_NE(Find(heard, said), std::string::npos);
  ASSERT_TRUE(RunUntil([&] { return CardWaiting(1) == 0; }, 10s, 10ms));
  Run(100ms);
  // The far end heard every block put, in order, silence only where the host fell behind.
  const Samples played = FarEnd(1).Received();
  std::size_t matched = 0;
  for (std::size_t i = 0; i < played.size() && matched < expected.size(); ++i) {
    if (played[i] == expected[matched]) ++matched;
  }
  EXPECT_EQ(matched, expected.size());
  EXPECT_GT(FarEnd(6).ReceivedCount(), 0u) << "the conference plays on beside the streams";
  EXPECT_EQ(ctrl->DeleteConferenceResource(h), 0);
}

}  // namespace
}  // namespace tellan::test
