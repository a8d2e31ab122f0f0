// Header images byte for byte: the WAV, SIG and GSM headers the library writes, and the final
// recording headers.
#include <gtest/gtest.h>

#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/recording_header.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/audiofiles/wave_header.h"
#include "test_files.h"

namespace tellan {
namespace {

using test::Bytes;
using test::Cat;
using test::Fill;
using test::Le16;
using test::Le32;
using test::Str;

// TxEnumFileFormat's values.
enum : int16_t { ffWave = 0, ffSig = 1, ffWavePCM = 2, ffGsm610 = 3 };

// Copies a fixed-size header array into Bytes, so that images of different lengths can be compared
// with the output of Cat and joined to sample data.
template <size_t N>
Bytes B(const std::array<uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

// Bytes 12..37: the fmt chunk of every header the library writes.
Bytes Fmt18(bool linear) {
  // The chunk takes 4 + 4 + 18 = 26 bytes. Bytes per second are 8000 times the block align, so
  // 16000 for linear and 8000 for mu-law. The closing zero is the length of the format extension,
  // which is empty.
  return Cat({Str("fmt "), Le32(18), Le16(linear ? 1 : 7), Le16(1), Le32(8000),
              Le32(linear ? 16000 : 8000), Le16(linear ? 2 : 1), Le16(linear ? 16 : 8), Le16(0)});
}

TEST(WaveHeaderTest, ImagesOfBothKindsAndTheFactHeader) {
  // The RIFF size leaves out the first 8 bytes of the file: the header has 46 bytes, so 38 + 320 =
  // 358.
  EXPECT_EQ(B(MakeWaveHeader(WaveSamples::kLinear, 320)),
            Cat({Str("RIFF"), Le32(358), Str("WAVE"), Fmt18(true), Str("data"), Le32(320)}));
  // An odd data size is written as it is, with no padding byte counted: 38 + 7 = 45.
  EXPECT_EQ(B(MakeWaveHeader(WaveSamples::kMuLaw, 7)),
            Cat({Str("RIFF"), Le32(45), Str("WAVE"), Fmt18(false), Str("data"), Le32(7)}));
  // The fact chunk adds 12 bytes, which makes the header 58 long and the RIFF size 50 + 640 = 690.
  // Its value counts samples, not bytes: 640 / 2 = 320.
  EXPECT_EQ(B(MakeWaveFactHeader(640)),
            Cat({Str("RIFF"), Le32(690), Str("WAVE"), Fmt18(true), Str("fact"), Le32(4), Le32(320),
                 Str("data"), Le32(640)}));
}

TEST(WaveHeaderTest, PlaceholdersHaveEverySizeFieldZero) {
  EXPECT_EQ(B(MakeWaveHeaderPlaceholder(WaveSamples::kLinear)),
            Cat({Str("RIFF"), Le32(0), Str("WAVE"), Fmt18(true), Str("data"), Le32(0)}));
  // Only the sizes that depend on the sound are zero. The fact chunk keeps its own length of 4,
  // and the fmt chunk its 18, so the placeholder has the same layout and length as the final
  // header.
  EXPECT_EQ(B(MakeWaveFactHeaderPlaceholder()),
            Cat({Str("RIFF"), Le32(0), Str("WAVE"), Fmt18(true), Str("fact"), Le32(4), Le32(0),
                 Str("data"), Le32(0)}));
}

TEST(WaveHeaderTest, FixedFieldsComeFromTheirOffsets) {
  const FixedWaveFields f = ReadFixedWaveFields(MakeWaveHeader(WaveSamples::kMuLaw, 1000));
  EXPECT_EQ(f.riffSize, 1038u);
  EXPECT_EQ(f.fmtSize, 18u);
  EXPECT_EQ(f.formatTag, 7);
  EXPECT_EQ(f.channels, 1);
  EXPECT_EQ(f.samplesPerSec, 8000u);
  EXPECT_EQ(f.bytesPerSec, 8000u);
  EXPECT_EQ(f.blockAlign, 1);
  EXPECT_EQ(f.bitsPerSample, 8);
  EXPECT_EQ(f.dataBytes, 1000u);
}

TEST(SigHeaderTest, Image) {
  Bytes maker = Str(kSigMakerText);
  // Brings the text to the field's 32 bytes: a shorter one is filled up with spaces, a longer one
  // would be cut.
  maker.resize(32, ' ');
  // The fields add up to 138 bytes. The argument has four different bytes, so a wrong byte order
  // would show.
  EXPECT_EQ(B(MakeSigHeader(0x01020304)),
            Cat({Str("ASPIFILE"), Le32(0x01020304), Le32(1), Le32(0), Le32(0),
                 Bytes{0x00, 0x00, 0xFA, 0x45}, Le32(0), Fill(70, ' '), maker, Fill(4, 0xFF)}));
}

TEST(SigHeaderTest, RecordingHeaderIsAMuLawWaveHeaderOfFormSig) {
  EXPECT_EQ(B(MakeSigRecordingHeader()),
            Cat({Str("RIFF"), Le32(38), Str("SIG "), Fmt18(false), Str("data"), Le32(0)}));
}

// The fmt chunk's body here is 18 bytes whatever fmtSize says; that argument changes only the
// number written. The image is therefore 302 bytes long in both uses, with 14 and with 18.
Bytes GsmImage(uint32_t fmtSize, uint32_t riff, uint32_t data) {
  return Cat({Fill(256, ' '), Str("RIFF"), Le32(riff), Str("GSM6"), Str("fmt "), Le32(fmtSize),
              Le16(1), Le16(1), Le32(8000), Le32(16000), Le16(2), Le16(16), Le16(0), Str("data"),
              Le32(data)});
}

TEST(GsmHeaderTest, ImageAndSignature) {
  // The two sizes are unrelated to each other, so swapping them or deriving one from the other
  // would show in the image.
  const GsmHeader h = MakeGsmHeader(14, 123456, 654321);
  EXPECT_EQ(B(h), GsmImage(14, 123456, 654321));
  EXPECT_TRUE(HasGsmSignature(h));
  GsmHeader other = h;
  // Byte 267 is the last letter of GSM6, which follows 256 spaces, the RIFF id and its size.
  other[267] = '7';
  EXPECT_FALSE(HasGsmSignature(other));
}

TEST(RecordingHeaderTest, ImagePerFormat) {
  struct Case {
    int16_t format;
    uint32_t n;
    Bytes expected;
  };
  // For GSM the size written is half of n, rounded down: 1650 gives 825 and 33 gives 16, each with
  // 38 added for the RIFF size. The SIG format and the unknown value 9 give an empty image.
  const Case cases[] = {
      {ffWave, 0, Cat({Str("RIFF"), Le32(38), Str("WAVE"), Fmt18(false), Str("data"), Le32(0)})},
      {ffWave, 8000,
       Cat({Str("RIFF"), Le32(8038), Str("WAVE"), Fmt18(false), Str("data"), Le32(8000)})},
      {ffWavePCM, 16000,
       Cat({Str("RIFF"), Le32(16038), Str("WAVE"), Fmt18(true), Str("data"), Le32(16000)})},
      {ffGsm610, 1650, GsmImage(18, 825 + 38, 825)},
      {ffGsm610, 33, GsmImage(18, 16 + 38, 16)},
      {ffSig, 5000, {}},
      {9, 5000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " n " << c.n);
    EXPECT_EQ(RecordingHeaderImage(c.n, c.format), c.expected);
  }
}

TEST(RecordingHeaderTest, RewritesTheFirstBytesAndKeepsTheSamples) {
  test::TempDir dir;
  const std::string path = dir / "rec.wav";
  const Bytes samples = Fill(500, 0x55);
  {
    File f = File::CreateOrTruncate(path);
    ASSERT_TRUE(f.Write(MakeWaveHeaderPlaceholder(WaveSamples::kMuLaw)));
    ASSERT_TRUE(f.Write(samples));
    // The file position is behind the samples at this point, so the header has to go back to byte
    // 0. It replaces the placeholder exactly, since both are 46 bytes; another length would
    // overwrite samples or leave old bytes.
    EXPECT_TRUE(WriteRecordingHeader(f, 500, ffWave));
  }
  EXPECT_EQ(test::ReadAll(path), Cat({B(MakeWaveHeader(WaveSamples::kMuLaw, 500)), samples}));

  // A SIG recording keeps the header it started with.
  const std::string sig = dir / "rec.sig";
  const Bytes started = Cat({B(MakeSigRecordingHeader()), samples});
  {
    File f = File::CreateOrTruncate(sig);
    ASSERT_TRUE(f.Write(started));
    // With an empty image there is nothing to write, and that counts as success, not as a failure.
    EXPECT_TRUE(WriteRecordingHeader(f, 500, ffSig));
  }
  EXPECT_EQ(test::ReadAll(sig), started);
}

// SoX takes a finished mu-law recording for what it is and expands every byte as MuLawTable does.
TEST(RecordingHeaderTest, SoxReadsAMuLawRecording) {
  if (!test::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  test::TempDir dir;
  const std::string path = dir / "rec.wav";
  Bytes every(256);
  // Each byte equals its index, so sample i of SoX's output can be compared directly with entry i
  // of MuLawTable.
  for (int b = 0; b < 256; ++b) every[b] = static_cast<uint8_t>(b);
  {
    File f = File::CreateOrTruncate(path);
    ASSERT_TRUE(f.Write(MakeWaveHeaderPlaceholder(WaveSamples::kMuLaw)));
    ASSERT_TRUE(f.Write(every));
    ASSERT_TRUE(WriteRecordingHeader(f, 256, ffWave));
  }
  EXPECT_EQ(test::SoxInfo(path), "8000\n1\n256\n8\nu-law\n");
  const std::string raw = dir / "rec.raw";
  // The raw output has no header, so its samples start at byte 0. The options fix signed 16-bit
  // little-endian samples, since a raw file cannot tell its own format.
  ASSERT_EQ(test::RunShell("sox '" + path + "' -t raw -e signed -b 16 -L '" + raw + "'"), 0);
  const std::vector<int16_t> expanded = test::SamplesOf(test::ReadAll(raw), 0);
  EXPECT_EQ(expanded, std::vector<int16_t>(MuLawTable.begin(), MuLawTable.end()));
}

}  // namespace
}  // namespace tellan
