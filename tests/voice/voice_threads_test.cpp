// Real threads: the event reader streams a play and drains a recording while the control's thread
// starts, pauses and stops them; the sanitizer build checks that libraryLock guards the files,
// the state words and the counts the two threads share.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "tellanlib200/audiofiles/recording_header.h"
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

}  // namespace
}  // namespace tellan::test
