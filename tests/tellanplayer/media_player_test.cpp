// The media player without a window: what reaches the sound output (SDL's disk driver, read
// back), pause and seek, the notifications and the errors.
#include "tellanplayer/media_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanplayer/decoded_audio.h"
#include "tellanplayer/media_error.h"
#include "tests/tellanplayer/player_test_support.h"

namespace tellan::player {
namespace {

using test::AtVolume;
using test::RawSamples;
using test::WaitUntil;
using test::WithoutSilence;

class MediaPlayerTest : public ::testing::Test {
 protected:
  MediaPlayerTest() : player_(MediaPlayer::Options{output_, [this] { ++wakes_; }}) {
    player_.SetNotifyHandler([this](NotifyResult result) { notified_.push_back(result); });
  }

  // Runs the owner's side until the play is over.
  bool PlayToTheEnd() {
    return WaitUntil([this] { return player_.Mode() == PlayerMode::Stopped; },
                     [this] { player_.ProcessEvents(); });
  }
  bool WaitForPosition(int64_t milliseconds) {
    return WaitUntil([&] { return player_.Position() >= milliseconds; }, nullptr);
  }

  test::TempFolder folder_;
  const std::string output_ = folder_.File("output.raw");
  std::atomic<int> wakes_{0};
  MediaPlayer player_;
  std::vector<NotifyResult> notified_;
};

struct OutputCase {
  const char* name;
  int rate;
  int channels;
  bool muLaw;
  int volume;
};

// Every sample the file holds reaches the output once, in order, scaled by the volume; the
// length is the file's and the play ends at it.
TEST_F(MediaPlayerTest, TheOutputIsTheDecodedFileAtTheVolume) {
  const OutputCase cases[] = {
      {"linear mono at full volume", 8000, 1, false, kMaxVolume},
      {"linear stereo 16 kHz at 100", 16000, 2, false, 100},
      {"mu-law as the library expands it, at 127", 8000, 1, true, 127},
      {"silent volume", 8000, 1, false, 0},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder_.File(std::string(c.name) + ".wav");
    std::vector<int16_t> expected;
    if (c.muLaw) {
      const std::vector<uint8_t> bytes = test::MuLawSignal(2400);
      test::WriteMuLawWav(file, bytes);
      for (uint8_t b : bytes) expected.push_back(MuLawTable[b]);
    } else {
      expected = test::TestSignal(static_cast<size_t>(c.rate) * 3 / 10, c.channels);
      test::WriteLinearWav(file, expected, c.rate, c.channels);
    }
    player_.Open(file);
    EXPECT_EQ(player_.Mode(), PlayerMode::Stopped);
    EXPECT_EQ(player_.Length(), 300);
    EXPECT_EQ(player_.Audio()->channels, c.channels);
    player_.SetVolume(c.volume);
    player_.Play();
    EXPECT_EQ(player_.Mode(), PlayerMode::Playing);
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_EQ(player_.Position(), 300);
    EXPECT_EQ(WithoutSilence(RawSamples(output_)), WithoutSilence(AtVolume(expected, c.volume)));
  }
  EXPECT_TRUE(notified_.empty()) << "nothing was watched";
}

// A pause holds the play where it is; resuming goes on from there, so nothing is lost or played
// twice. Pause toggles.
TEST_F(MediaPlayerTest, PauseHoldsThePlayAndResumesWhereItWas) {
  const std::vector<int16_t> signal = test::TestSignal(6000);
  test::WriteLinearWav(folder_.File("a.wav"), signal, 8000);
  player_.Open(folder_.File("a.wav"));
  player_.Play();
  ASSERT_TRUE(WaitForPosition(100));
  player_.Pause();
  EXPECT_EQ(player_.Mode(), PlayerMode::Paused);
  const int64_t held = player_.Position();
  player_.ProcessEvents();
  EXPECT_EQ(player_.Position(), held);
  player_.Pause();
  EXPECT_EQ(player_.Mode(), PlayerMode::Playing);
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_EQ(WithoutSilence(RawSamples(output_)), signal);
}

// The position moves the next play, from a stop or during a pause; it is limited to the file.
TEST_F(MediaPlayerTest, SeekMovesThePlay) {
  const std::vector<int16_t> signal = test::TestSignal(4000);
  test::WriteLinearWav(folder_.File("a.wav"), signal, 8000);
  player_.Open(folder_.File("a.wav"));
  player_.SetPosition(250);
  EXPECT_EQ(player_.Position(), 250);
  EXPECT_EQ(player_.Mode(), PlayerMode::Stopped);
  player_.Play();
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_EQ(WithoutSilence(RawSamples(output_)),
            std::vector<int16_t>(signal.begin() + 2000, signal.end()));

  player_.SetPosition(-5);
  EXPECT_EQ(player_.Position(), 0);
  player_.SetPosition(100000);
  EXPECT_EQ(player_.Position(), 500);

  // A play stopped part way stays where it stopped.
  player_.SetPosition(0);
  player_.Play();
  ASSERT_TRUE(WaitForPosition(50));
  player_.Pause();
  player_.SetPosition(400);
  EXPECT_EQ(player_.Mode(), PlayerMode::Paused);
  player_.Pause();
  ASSERT_TRUE(PlayToTheEnd());
  const std::vector<int16_t> played = WithoutSilence(RawSamples(output_));
  const std::vector<int16_t> tail(signal.begin() + 3200, signal.end());
  ASSERT_GE(played.size(), tail.size());
  EXPECT_EQ(
      std::vector<int16_t>(played.end() - static_cast<std::ptrdiff_t>(tail.size()), played.end()),
      tail);
}

// A file of any size opens at once and plays as it is read: a 1.5 GB WAV (sparse on disk) gives
// its length, a sketch of a bounded size to draw, and plays from a position near its end.
TEST_F(MediaPlayerTest, ALargeFileIsReadAsItPlays) {
  const std::string path = folder_.File("large.wav");
  const uint64_t dataBytes = 1'500'000'000;
  {
    // A 44-byte header of 16-bit mono at 8000 per second counting dataBytes, then a hole.
    std::vector<uint8_t> header;
    const auto put = [&](uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) header.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    const auto tag = [&](const char* text) { header.insert(header.end(), text, text + 4); };
    tag("RIFF");
    put(static_cast<uint32_t>(dataBytes + 36), 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(static_cast<uint32_t>(dataBytes), 4);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(header.data(), 1, header.size(), f);
    std::fclose(f);
    std::filesystem::resize_file(path, header.size() + dataBytes);
  }
  player_.Open(path);
  EXPECT_EQ(player_.Length(), static_cast<int64_t>(dataBytes / 2 / 8));
  ASSERT_NE(player_.Audio(), nullptr);
  EXPECT_EQ(player_.Audio()->Frames(), int64_t{kSketchBlocks} * kSketchBlockFrames);
  player_.SetPosition(player_.Length() - 200);
  player_.Play();
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_EQ(player_.Position(), player_.Length());
  EXPECT_GE(RawSamples(output_).size(), 1600u);  // the last 200 ms (of silence) went out
}

// The notifications: a watched play reports its end, or its interruption; other commands report
// at once; nothing arrives from inside a command, only from ProcessEvents.
TEST_F(MediaPlayerTest, WatchedCommandsReportTheirCompletion) {
  test::WriteLinearWav(folder_.File("a.wav"), test::TestSignal(1600), 8000);
  test::WriteBytes(folder_.File("text.wav"), {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});

  player_.SetNotify(true);
  player_.Open(folder_.File("a.wav"));
  EXPECT_TRUE(notified_.empty()) << "delivered later, never from inside the command";
  player_.ProcessEvents();
  EXPECT_EQ(notified_, std::vector<NotifyResult>{NotifyResult::Successful});
  EXPECT_FALSE(player_.Notify()) << "the command used the request up";

  // A watched play that a stop interrupts; the watched stop itself completes.
  notified_.clear();
  player_.SetNotify(true);
  player_.Play();
  player_.SetNotify(true);
  player_.Stop();
  player_.ProcessEvents();
  EXPECT_EQ(notified_,
            (std::vector<NotifyResult>{NotifyResult::Aborted, NotifyResult::Successful}));

  // A watched play replaced by a newer watched one, then interrupted by an unwatched pause.
  notified_.clear();
  player_.SetPosition(0);
  player_.SetNotify(true);
  player_.Play();
  player_.SetNotify(true);
  player_.Play();
  player_.Pause();
  player_.ProcessEvents();
  EXPECT_EQ(notified_,
            (std::vector<NotifyResult>{NotifyResult::Superseded, NotifyResult::Aborted}));

  // A watched play that reaches the end.
  notified_.clear();
  player_.Stop();
  player_.SetPosition(0);
  player_.SetNotify(true);
  player_.Play();
  ASSERT_TRUE(
      WaitUntil([this] { return !notified_.empty(); }, [this] { player_.ProcessEvents(); }));
  EXPECT_EQ(notified_, std::vector<NotifyResult>{NotifyResult::Successful});
  EXPECT_EQ(player_.Mode(), PlayerMode::Stopped);

  // Playing from the end completes at once.
  notified_.clear();
  player_.SetNotify(true);
  player_.Play();
  EXPECT_EQ(player_.Mode(), PlayerMode::Stopped);
  player_.ProcessEvents();
  EXPECT_EQ(notified_, std::vector<NotifyResult>{NotifyResult::Successful});

  // A watched command that fails reports it, and throws.
  notified_.clear();
  player_.SetNotify(true);
  EXPECT_THROW(player_.Open(folder_.File("text.wav")), MediaError);
  player_.ProcessEvents();
  EXPECT_EQ(notified_, std::vector<NotifyResult>{NotifyResult::Failure});
  EXPECT_EQ(player_.Mode(), PlayerMode::NotReady);
}

// A play that ends while it is paused is finished once it is resumed: the end is not lost
// because the owner looked while the play was held.
TEST_F(MediaPlayerTest, APlayPausedAsItEndedFinishesWhenResumed) {
  test::WriteLinearWav(folder_.File("a.wav"), test::TestSignal(800), 8000);
  player_.Open(folder_.File("a.wav"));
  player_.Play();
  // Unwatched commands post nothing, so the only wake is the end of the sound.
  ASSERT_TRUE(WaitUntil([this] { return wakes_ > 0; }, nullptr));
  player_.Pause();
  player_.ProcessEvents();
  EXPECT_EQ(player_.Mode(), PlayerMode::Paused);
  const int wakesBefore = wakes_;
  player_.Pause();  // resume
  EXPECT_GT(wakes_, wakesBefore);
  player_.ProcessEvents();
  EXPECT_EQ(player_.Mode(), PlayerMode::Stopped);
}

TEST_F(MediaPlayerTest, CommandsNeedAnOpenFile) {
  EXPECT_EQ(player_.Mode(), PlayerMode::NotReady);
  EXPECT_EQ(player_.Length(), 0);
  EXPECT_EQ(player_.Position(), 0);
  EXPECT_THROW(player_.Play(), MediaError);
  EXPECT_THROW(player_.Pause(), MediaError);
  EXPECT_THROW(player_.Stop(), MediaError);
  EXPECT_THROW(player_.SetPosition(0), MediaError);
  EXPECT_NO_THROW(player_.Close());
  EXPECT_THROW(player_.Open(folder_.File("missing.wav")), MediaError);
  EXPECT_EQ(player_.Mode(), PlayerMode::NotReady);

  test::WriteLinearWav(folder_.File("a.wav"), test::TestSignal(800), 8000);
  player_.Open(folder_.File("a.wav"));
  EXPECT_NO_THROW(player_.Pause()) << "pausing a stopped player does nothing";
  EXPECT_EQ(player_.Mode(), PlayerMode::Stopped);
  player_.Close();
  EXPECT_EQ(player_.Mode(), PlayerMode::NotReady);
  EXPECT_EQ(player_.Audio(), nullptr);
}

TEST(MediaPlayerModes, NamesByNumber) {
  const char* names[] = {"Not ready", "Stopped", "Playing", "Recording",
                         "Seeking",   "Paused",  "Open"};
  for (int mode = 0; mode < 7; ++mode) {
    EXPECT_EQ(ModeName(static_cast<PlayerMode>(mode)), names[mode]);
  }
}

}  // namespace
}  // namespace tellan::player
