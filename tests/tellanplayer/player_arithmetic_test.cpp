// The player's arithmetic and names: elapsed time, the timer's interval, which files are
// converted, the name a file is saved under, the outline of a sound.
#include <gtest/gtest.h>

#include "tellanplayer/elapsed_time.h"
#include "tellanplayer/player_files.h"
#include "tellanplayer/waveform.h"

namespace tellan::player {
namespace {

TEST(ElapsedTime, FormatsHoursMinutesSeconds) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "00:00:00"},     {59, "00:00:59"},      {3725, "01:02:05"},
      {86399, "23:59:59"}, {360000, "100:00:00"}, {-3, "00:00:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatElapsed(seconds), text) << seconds;
}

// Halves go to the even second (and the even millisecond for the timer).
TEST(ElapsedTime, RoundsHalvesToEven) {
  const std::pair<int64_t, int64_t> seconds[] = {{1500, 2}, {2500, 2}, {3500, 4}, {499, 0},
                                                 {500, 0},  {501, 1},  {0, 0},    {-700, 0}};
  for (const auto& [milliseconds, shown] : seconds) {
    EXPECT_EQ(ElapsedSeconds(milliseconds), shown) << milliseconds;
  }
  const std::pair<int64_t, int64_t> intervals[] = {{60000, 60}, {500, 0}, {400, 0}, {1500, 2},
                                                   {2500, 2},   {501, 1}, {0, 0}};
  for (const auto& [length, interval] : intervals) {
    EXPECT_EQ(PositionTimerInterval(length), interval) << length;
  }
}

TEST(PlayerFiles, KindsTestTheFileNameOnly) {
  const std::pair<const char*, FileKind> cases[] = {
      {"/rec/a.gsm", FileKind::kGsm},
      {"/rec/A.GSM", FileKind::kGsm},
      {"/rec/a.Sig", FileKind::kSig},
      {"/rec/a.gsm.sig", FileKind::kGsm},  // ".GSM" is looked for first
      {"/rec/a.sig.bak", FileKind::kSig},  // contained, not only at the end
      {"/rec/a.wav", FileKind::kAsIs},
      {"/rec/calls.sig/a.wav", FileKind::kAsIs},  // a folder's name plays no part
      {"a.gsm", FileKind::kGsm},
      {"", FileKind::kAsIs},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(KindOf(path), kind) << path;

  EXPECT_EQ(TemporaryFileFor(FileKind::kGsm, "/t"), "/t/ArquivoGsmToWave.wav");
  EXPECT_EQ(TemporaryFileFor(FileKind::kSig, "/t/"), "/t/ArquivoSigToWave.wav");
  EXPECT_EQ(TemporaryFileFor(FileKind::kAsIs, "/t"), "");
  EXPECT_TRUE(NameContains("/x/b.WaV", ".WAV"));
  EXPECT_FALSE(NameContains("/x.wav/b.gsm", ".WAV"));
}

TEST(PlayerFiles, SaveNamesEndInWav) {
  const std::pair<const char*, const char*> cases[] = {
      {"/out/copia", "/out/copia.WAV"},
      {"/out/copia.wav", "/out/copia.wav"},
      {"/out/copia.Wav.txt", "/out/copia.Wav.txt"},
      {"/out.wav/copia", "/out.wav/copia.WAV"},
  };
  for (const auto& [chosen, written] : cases) EXPECT_EQ(SaveDestination(chosen), written) << chosen;
  EXPECT_EQ(FolderOf("/rec/a.sig"), "/rec/");
  EXPECT_EQ(FolderOf("a.sig"), "");
}

TEST(Waveform, ColumnsHoldTheirLowestAndHighestSample) {
  DecodedAudio audio;
  audio.sampleRate = 8000;
  audio.channels = 2;
  // Frames: (1,-1) (5,2) (-7,0) (3,3)
  audio.samples = {1, -1, 5, 2, -7, 0, 3, 3};
  EXPECT_EQ(ComputePeaks(audio, 2), (std::vector<PeakColumn>{{-1, 5}, {-7, 3}}));
  EXPECT_EQ(ComputePeaks(audio, 1), (std::vector<PeakColumn>{{-7, 5}}));
  // More columns than frames: each column shows the frame it starts in.
  EXPECT_EQ(ComputePeaks(audio, 8)[7], (PeakColumn{3, 3}));
  EXPECT_EQ(ComputePeaks(DecodedAudio{8000, 1, {}}, 3), std::vector<PeakColumn>(3));
  EXPECT_TRUE(ComputePeaks(audio, 0).empty());
}

}  // namespace
}  // namespace tellan::player
