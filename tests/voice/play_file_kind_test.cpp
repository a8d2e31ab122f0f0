// How a file's coding is told from its name and first bytes, and where its sound starts for each
// Origin: the two tables of the play, case by case.
#include "tellanlib200/voice/play_file_kind.h"

#include <gtest/gtest.h>

#include "tellanlib200/audiofiles/byte_source.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tests/voice/voice_fixture.h"

namespace tellan::test {
namespace {

TEST(PlayFileKind, TheNameAndTheFirstBytesDecideTheCoding) {
  const Bytes mulawWav = MuLawWavFile(MuLawSound(100));
  const Bytes pcmWav = PcmWavFile(TestSignal(100));
  const Bytes factWav = Cat({HeaderBytes(MakeWaveFactHeader(200)), Fill(200, 1)});
  Bytes floatWav = pcmWav;
  floatWav[20] = 3;
  const Bytes gsm = GsmFile(GsmFrames(TestSignal(320)));
  Bytes notGsm = gsm;
  notGsm[264] = 'X';
  struct Row {
    const char* name;
    Bytes file;
    std::int16_t playFormat;
    PlayFileKind kind;
  };
  const Row rows[] = {
      {"hello.wav", mulawWav, ffWavePCM, {ffWave, 46}},
      {"hello.wav", pcmWav, ffWave, {ffWavePCM, 46}},
      {"fact.wav", factWav, ffWave, {ffWavePCM, 58}},  // tag of the 58-byte header
      {"float.wav", floatWav, ffSig, {ffSig, 46}},     // an unknown tag: the port's format
      {"tiny.wav", Bytes(10, 1), ffWave, {ffWave, 10}},
      {"speech.gsm", gsm, ffSig, {ffGsm610, 0}},
      {"speech.gsm", notGsm, ffSig, {ffSig, 0}},
      {"greeting.gsm.wav", gsm, ffWave, {ffGsm610, 0}},  // ".gsm" is tested first
      {"tone.sig", gsm, ffWavePCM, {ffSig, 0}},
      {"x.wave/raw", mulawWav, ffWavePCM, {ffWave, 46}},  // ".wav" anywhere in the name
      {"raw.pcm", pcmWav, ffWave, {ffWave, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MemorySource source(row.file);
    const PlayFileKind kind = DecidePlayFileKind(source, row.name, row.playFormat);
    EXPECT_EQ(kind.format, row.kind.format);
    EXPECT_EQ(kind.positionAfterTest, row.kind.positionAfterTest);
  }
  EXPECT_EQ(KindTestName("/Tmp/GREETING.GSM"), "/tmp/greeting.gsm");
  EXPECT_EQ(KindTestName(std::string(300, 'A')), std::string(255, 'a'));
}

TEST(PlayFileKind, OriginSelectsTheFirstBytePlayed) {
  constexpr std::uint64_t kGsmTenSeconds = 302 + 10 * 1650;
  struct Row {
    PlayFileKind kind;
    std::int32_t origin;
    std::uint64_t size;
    std::uint64_t start;
  };
  const Row rows[] = {
      {{ffWave, 46}, 0, 100000, 92},
      {{ffWavePCM, 58}, 0, 100000, 92},
      {{ffSig, 0}, 0, 100000, 138},
      {{ffGsm610, 0}, 0, kGsmTenSeconds, 302},
      {{ffWave, 46}, 2, 100000, 16000},
      {{ffSig, 0}, 2, 100000, 16000},
      {{ffWavePCM, 46}, 3, 100000, 48000},
      {{ffGsm610, 0}, 3, kGsmTenSeconds, 302 + 3 * 1650},
      {{ffWave, 46}, -1, 100000, 84000},
      {{ffWavePCM, 46}, -1, 100000, 68000},
      {{ffGsm610, 0}, -1, kGsmTenSeconds, 302 + 8 * 1650},
      {{ffGsm610, 0}, -1, kGsmTenSeconds + 1000, 302 + 8 * 1650},  // whole seconds of frames
      // Shorter than two seconds: a ".wav" file just after its header, the others at their
      // sound's start (a GSM file from byte 0 would have every frame out of step).
      {{ffWave, 46}, -1, 1000, 46},
      {{ffWavePCM, 58}, -1, 1000, 58},
      {{ffSig, 0}, -1, 1000, 138},
      {{ffGsm610, 0}, -1, 302 + 1650, 302},
      {{ffWave, 46}, -2, 100000, 92},
      {{ffGsm610, 0}, -30000, kGsmTenSeconds, 302},
      {{ffWavePCM, 46}, 2147483647, 100000, 2147483647ull * 16000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.kind.format << " origin " << row.origin);
    EXPECT_EQ(SoundStart(row.kind, row.origin, row.size), row.start);
  }
}

}  // namespace
}  // namespace tellan::test
