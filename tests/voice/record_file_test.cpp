// Recording files end to end on simulated box boards: what the far end says ends up in the file
// in each of the four formats with the right header, OnRecording paces the recording and pauses
// with it, and a recording ends by StopRecordFile, a terminating digit or a full disk, each time
// with a finished file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "tellanlib200/audiofiles/recording_header.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tests/voice/voice_fixture.h"

namespace tellan::test {
namespace {

using RecordFileTest = VoiceTest;

// Signal-to-noise ratio of `decoded` against `reference`, in dB.
double SnrDb(const Samples& reference, const Samples& decoded) {
  double signal = 0;
  double noise = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    signal += double(reference[i]) * reference[i];
    const double d = double(reference[i]) - decoded[i];
    noise += d * d;
  }
  return 10 * std::log10(signal / noise);
}

class StopSeen final : public ControlEvents {
 public:
  explicit StopSeen(CTellanLib200Ctrl& ctrl) : ctrl_(ctrl) {}
  void OnRecordStop(int16_t port, int16_t) override {
    recordingDuringStop.push_back(ctrl_.IsRecording(port));
  }
  std::vector<bool> recordingDuringStop;

 private:
  CTellanLib200Ctrl& ctrl_;
};

TEST_F(RecordFileTest, TwoSecondsOfTheFarEndInEachFormat) {
  const Samples sound = TestSignal(2 * 8000);
  const std::int16_t formats[] = {ffWave, ffSig, ffWavePCM, ffGsm610};
  const std::uint32_t twoSeconds[] = {16000, 16000, 32000, 3300};
  auto seen = std::make_shared<StopSeen>(*ctrl);
  ctrl->Events().Advise(seen);
  for (int port = 1; port <= 4; ++port) {
    {
      std::lock_guard lock(library().libraryLock);
      Entry(port).record.format = formats[port - 1];
    }
    FarEnd(port).Send(sound);
    ASSERT_EQ(ctrl->RecordFile(port, dir / ("rec" + std::to_string(port)), ""), 0);
    EXPECT_TRUE(ctrl->IsRecording(port));
  }
  // The card hands its entries over every 40 ms (and a GSM recording takes a frame a pass), so
  // a recording may go on past the sound by what came in meanwhile.
  ASSERT_TRUE(RunUntil([&] {
    for (int port = 1; port <= 4; ++port) {
      if (RecordedBytes(port) < twoSeconds[port - 1]) return false;
    }
    return true;
  }));

  std::uint32_t kept[4] = {};
  for (int port = 1; port <= 4; ++port) {
    const std::int16_t format = formats[port - 1];
    SCOPED_TRACE(format);
    ASSERT_EQ(ctrl->StopRecordFile(port), 0);
    // Fired inside the call, while the port still counts as recording.
    EXPECT_EQ(log.lines.back().substr(0, log.lines.back().find('@')),
              "OnRecordStop(" + std::to_string(port) + ",0)");
    EXPECT_FALSE(ctrl->IsRecording(port));
    EXPECT_FALSE(RecordFileOpen(port));
    EXPECT_FALSE(Entry(port).record.encoder.has_value());

    const Bytes file = ReadAll(dir / ("rec" + std::to_string(port)));
    ASSERT_GE(file.size(), RecordingHeaderSize(format) + twoSeconds[port - 1]);
    kept[port - 1] = static_cast<std::uint32_t>(file.size() - RecordingHeaderSize(format));
    EXPECT_LE(kept[port - 1] - twoSeconds[port - 1], twoSeconds[port - 1] / 25)
        << "no more than two entries (40 ms) past the sound";
    Bytes header = format == ffSig ? HeaderBytes(MakeSigRecordingHeader())
                                   : RecordingHeaderImage(kept[port - 1], format);
    // The far end's two seconds, then what the line carried until the stop.
    const Bytes said = Cat({header, Stored(sound, format)});
    EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(said.size())), said);
  }
  EXPECT_EQ(seen->recordingDuringStop, std::vector<bool>(4, true));

  // The figures a WAV reader goes by, and the SIG recording header as it started.
  const Bytes mulawWav = ReadAll(dir / "rec1");
  EXPECT_EQ(U32At(mulawWav, 4), kept[0] + 38);
  EXPECT_EQ(U32At(mulawWav, 42), kept[0]);
  const Bytes sig = ReadAll(dir / "rec2");
  EXPECT_EQ(U32At(sig, 4), 38u);
  EXPECT_EQ(U32At(sig, 42), 0u);
  // The GSM recording decodes to the far end's sound within the codec's error.
  const Bytes gsm = ReadAll(dir / "rec4");
  EXPECT_GT(SnrDb(sound, GsmDecoded(Bytes(gsm.begin() + 302, gsm.begin() + 302 + 3300))), 8.0);

  Run(100ms);
  EXPECT_EQ(
      Events(),
      (std::vector<std::string>{
          "OnRecordStart(1)", "OnRecordStart(2)", "OnRecordStart(3)", "OnRecordStart(4)",
          "OnRecording(1,1)", "OnRecording(2,1)", "OnRecording(3,1)", "OnRecording(4,1)",
          "OnRecording(1,2)", "OnRecording(2,2)", "OnRecording(3,2)", "OnRecording(4,2)",
          "OnRecordStop(1,0)", "OnRecordStop(2,0)", "OnRecordStop(3,0)", "OnRecordStop(4,0)"}));
}

TEST_F(RecordFileTest, OnRecordingCountsEveryElevenTicksAndAPauseHoldsBackCountAndSound) {
  // The far end speaks throughout; two seconds of recording, two paused, two more.
  const Samples sound = TestSignal(8 * 8000);
  for (const std::int16_t format : {ffWave, ffGsm610}) {
    SCOPED_TRACE(format);
    {
      std::lock_guard lock(library().libraryLock);
      Entry(1).record.format = format;
    }
    EXPECT_EQ(ctrl->RecordPause(1, true), 2) << "no recording";
    FarEnd(1).StopSound();
    FarEnd(1).Send(sound);
    const std::string path = dir / "paused";
    ASSERT_EQ(ctrl->RecordFile(1, path, ""), 0);
    Run(2000ms);
    EXPECT_EQ(ctrl->RecordPause(1, true), 0);
    const std::uint32_t beforePause = RecordedBytes(1);
    Run(2000ms);
    EXPECT_EQ(RecordedBytes(1), beforePause) << "nothing is written while paused";
    EXPECT_EQ(ctrl->RecordPause(1, false), 1);
    Run(2000ms);
    ASSERT_EQ(ctrl->StopRecordFile(1), 0);
    const std::uint32_t total = RecordedBytes(1);  // with what the ring held at the stop

    // 11 ticks of 79 ms apart; the timer runs out twice during the pause without a count, and
    // the count goes on where it stopped.
    std::vector<std::string> ticks;
    std::vector<std::int64_t> times;
    for (const std::string& line : log.Take()) {
      if (line.rfind("OnRecording(", 0) != 0) continue;
      ticks.push_back(line.substr(0, line.find('@')));
      times.push_back(std::stoll(line.substr(line.find('@') + 1)));
    }
    EXPECT_EQ(ticks, (std::vector<std::string>{"OnRecording(1,1)", "OnRecording(1,2)",
                                               "OnRecording(1,3)", "OnRecording(1,4)"}));
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[1] - times[0], 11 * 79);
    EXPECT_EQ(times[2] - times[1], 3 * 11 * 79);
    EXPECT_EQ(times[3] - times[2], 11 * 79);

    // The file joins the sound before the pause to the sound after it.
    const Bytes file = ReadAll(path);
    ASSERT_EQ(file.size(), RecordingHeaderSize(format) + total);
    const std::size_t unit = format == ffGsm610 ? 33 : 160;  // per 20 ms entry
    const std::size_t entriesBefore = beforePause / unit;
    const std::size_t entriesAfter = (total - beforePause) / unit;
    EXPECT_NEAR(static_cast<double>(entriesBefore), 100, 1);
    EXPECT_NEAR(static_cast<double>(entriesAfter), 100, 1);
    if (format == ffWave) {
      const Bytes expected = Compress(sound);
      const auto begin = file.begin() + 46;
      EXPECT_TRUE(
          std::equal(begin, begin + static_cast<std::ptrdiff_t>(beforePause), expected.begin()));
      // The entries after the pause are those the far end said about 2 s later.
      const auto resumed =
          std::search(expected.begin(), expected.end(),
                      begin + static_cast<std::ptrdiff_t>(beforePause), file.end());
      ASSERT_NE(resumed, expected.end());
      EXPECT_NEAR(static_cast<double>(resumed - expected.begin()) - beforePause, 16000, 160);
    }
    log.Take();
  }
}

TEST_F(RecordFileTest, ATerminatingDigitEndsTheRecordingWithAFinishedFile) {
  struct Row {
    const char* termDigits;
    const char* digits;
    const char* digitBuffer;  // a listed digit is all that remains; "@" keeps every digit
  };
  const Row rows[] = {{"#", "1#", "#"}, {"@", "7", "37"}, {"*#", "#", "#"}};
  ctrl->SetAutoClearDigits(false);
  FarEnd(1).Send(TestSignal(8000 * 10));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.termDigits);
    {
      std::lock_guard lock(library().libraryLock);
      Entry(1).record.format = ffWavePCM;
      Entry(1).digits.buffer = "3";
      Entry(1).digits.collection.Set(DigitCollection::kOff);
    }
    const std::string path = dir / "dictation.wav";
    ASSERT_EQ(ctrl->RecordFile(1, path, row.termDigits), 0);
    FarEnd(1).Digits(row.digits);
    // The reader ends the recording; until its report is handled StopRecordFile leaves it be.
    for (int i = 0; i < 2000 && Block().GetRecordState(0, 0) != RecordState::kNone; ++i) {
      simulated->AdvanceBy(1ms);
    }
    EXPECT_EQ(ctrl->StopRecordFile(1), 1);
    EXPECT_TRUE(ctrl->IsRecording(1));
    Run(50ms);
    EXPECT_FALSE(ctrl->IsRecording(1));
    const std::vector<std::string> events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "OnRecordStart(1)");
    EXPECT_EQ(events.back(), "OnRecordStop(1,1)");
    EXPECT_EQ(std::count(events.begin(), events.end(), "OnRecordStop(1,1)"), 1);
    {
      std::lock_guard lock(library().libraryLock);
      EXPECT_EQ(Entry(1).digits.buffer, row.digitBuffer);
    }
    const Bytes file = ReadAll(path);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 46),
              RecordingHeaderImage(static_cast<std::uint32_t>(file.size() - 46), ffWavePCM));
    EXPECT_EQ(file.size() - 46, RecordedBytes(1));
    EXPECT_GT(RecordedBytes(1), 0u);
  }
}

TEST_F(RecordFileTest, AFullDiskEndsTheRecordingAbnormallyKeepingWhatWasWritten) {
  struct Row {
    std::int16_t format;
    std::size_t room;       // sound bytes the disk takes
    std::uint32_t counted;  // what the final header counts: whole samples or frames
  };
  const Row rows[] = {{ffWave, 5000, 5000}, {ffWavePCM, 5001, 5000}, {ffGsm610, 3310, 3300}};
  const Samples sound = TestSignal(8000 * 3);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    {
      std::lock_guard lock(library().libraryLock);
      Entry(1).record.format = row.format;
    }
    FarEnd(1).StopSound();
    FarEnd(1).Send(sound);
    const std::string path = dir / "full";
    const std::size_t limit = RecordingHeaderSize(row.format) + row.room;
    {
      FileSizeLimit disk(limit);
      ASSERT_EQ(ctrl->RecordFile(1, path, ""), 0);
      ASSERT_TRUE(RunUntil([&] { return LogHas("OnRecordStop(1,2)"); }, 5s));
    }
    EXPECT_FALSE(ctrl->IsRecording(1));
    EXPECT_FALSE(RecordFileOpen(1));
    EXPECT_FALSE(Entry(1).record.encoder.has_value());
    EXPECT_EQ(Block().GetRecordState(0, 0), RecordState::kNone);
    EXPECT_EQ(ctrl->StopRecordFile(1), 1);

    // Every byte the disk took is kept, under a header that counts the whole ones.
    const Bytes file = ReadAll(path);
    ASSERT_EQ(file.size(), limit);
    EXPECT_EQ(Bytes(file.begin(),
                    file.begin() + static_cast<std::ptrdiff_t>(RecordingHeaderSize(row.format))),
              RecordingHeaderImage(row.counted, row.format));
    const Bytes stored = Stored(sound, row.format);
    EXPECT_TRUE(
        std::equal(file.begin() + static_cast<std::ptrdiff_t>(RecordingHeaderSize(row.format)),
                   file.end(), stored.begin()));
    std::vector<std::string> events = Events();
    EXPECT_EQ(events.front(), "OnRecordStart(1)");
    EXPECT_EQ(events.back(), "OnRecordStop(1,2)");
  }
}

TEST_F(RecordFileTest, SoundWaitingInTheBufferThatTheDiskRefusesAtTheStopIsNotCounted) {
  // Less than half a second is held back before it goes to the disk: the disk refuses it only
  // when the stop flushes it, and the header still counts what the disk holds.
  const Samples sound = TestSignal(8000);
  FarEnd(1).Send(sound);
  const std::string path = dir / "late";
  const std::size_t limit = RecordingHeaderSize(ffWave) + 1000;
  {
    FileSizeLimit disk(limit);
    ASSERT_EQ(ctrl->RecordFile(1, path, ""), 0);
    Run(300ms);
    EXPECT_TRUE(ctrl->IsRecording(1));
    EXPECT_EQ(ctrl->StopRecordFile(1), 0);
  }
  const Bytes file = ReadAll(path);
  ASSERT_EQ(file.size(), limit);
  EXPECT_EQ(
      Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(RecordingHeaderSize(ffWave))),
      RecordingHeaderImage(1000, ffWave));
  EXPECT_EQ(RecordedBytes(1), 1000u);
}

TEST_F(RecordFileTest, RefusedRecordingsChangeNothing) {
  EXPECT_EQ(ctrl->RecordFile(1, "", ""), -1);
  EXPECT_EQ(ctrl->RecordFile(1, dir / "no/such/folder.wav", ""), 1);
  EXPECT_EQ(ctrl->RecordFile(0, dir / "port0.wav", ""), 3);
  EXPECT_EQ(ctrl->RecordPause(1, false), 2);
  EXPECT_EQ(ctrl->StopRecordFile(1), 1);
  EXPECT_FALSE(ctrl->IsRecording(1));
  EXPECT_FALSE(ctrl->IsRecording(41));

  ASSERT_EQ(ctrl->RecordFile(1, dir / "first.wav", ""), 0);
  Run(500ms);
  EXPECT_EQ(ctrl->RecordFile(1, dir / "second.wav", ""), 2);
  EXPECT_FALSE(Exists(dir / "second.wav"));
  EXPECT_EQ(ctrl->StopRecordFile(1), 0);
  EXPECT_EQ(ReadAll(dir / "first.wav").size(), 46u + RecordedBytes(1));
  EXPECT_EQ(RecordedBytes(1), 500u / 20 * 160);
  Run(100ms);
  EXPECT_EQ(Events(), (std::vector<std::string>{"OnRecordStart(1)", "OnRecordStop(1,0)"}));
}

TEST_F(RecordFileTest, AShutdownOrARestartFinishesTheFilesStillOpen) {
  // A restart of the board stops the port's play and recording as the methods do.
  {
    std::lock_guard lock(library().libraryLock);
    Entry(1).record.format = ffWavePCM;
  }
  FarEnd(1).Send(TestSignal(8000 * 5));
  ASSERT_EQ(ctrl->RecordFile(1, dir / "restart.wav", ""), 0);
  ASSERT_EQ(ctrl->PlayFile(1, File("long.sig", SigFile(MuLawSound(8000 * 5))), "", 0), 0);
  Run(1000ms);
  ASSERT_EQ(ctrl->RestartCard(1), 99);
  Run(100ms);
  const Lines restart = Events();
  EXPECT_NE(std::find(restart.begin(), restart.end(), "OnRecordStop(1,0)"), restart.end());
  EXPECT_NE(std::find(restart.begin(), restart.end(), "OnPlayStop(1,3)"), restart.end());
  Bytes file = ReadAll(dir / "restart.wav");
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 46),
            RecordingHeaderImage(static_cast<std::uint32_t>(file.size() - 46), ffWavePCM));
  EXPECT_GT(file.size(), 46u + 15000);

  // A shutdown fires nothing more, but leaves no file half done.
  ASSERT_EQ(ctrl->RecordFile(2, dir / "shutdown.wav", ""), 0);
  ASSERT_EQ(ctrl->PlayFile(2, dir / "long.sig", "", 0), 0);
  Run(1000ms);
  ASSERT_EQ(ctrl->ShutdownTellanLib(), 99);
  EXPECT_FALSE(RecordFileOpen(2));
  EXPECT_FALSE(PlayFileOpen(2));
  file = ReadAll(dir / "shutdown.wav");
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 46),
            RecordingHeaderImage(static_cast<std::uint32_t>(file.size() - 46), ffWave));
  EXPECT_GT(file.size(), 46u + 7000);
}

}  // namespace
}  // namespace tellan::test
