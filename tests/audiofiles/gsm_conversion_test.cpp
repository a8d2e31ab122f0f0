// WaveToGsm and GsmToWave: exact sizes and headers, result codes, the trailing partial frame,
// write failures with their texts, and agreement with libgsm's own toast and untoast.
#include "tellanlib200/audiofiles/gsm_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/wave_header.h"
#include "test_files.h"

namespace tellan {
namespace {

using test::Bytes;
using test::Cat;
using test::Fill;
using test::Le32;
using test::ReadAll;
using test::Str;
using test::WriteAll;

// Leaves only the 33-byte frames by cutting off the 302-byte header. The file must hold at least
// 302 bytes, or the start iterator would pass the end.
Bytes Frames(const Bytes& gsmFile) { return Bytes(gsmFile.begin() + 302, gsmFile.end()); }

Bytes FactHeader(uint32_t dataBytes) {
  const WaveFactHeader h = MakeWaveFactHeader(dataBytes);
  return Bytes(h.begin(), h.end());
}

// Each test gets its own temporary folder and three paths in it, so no test sees another's files.
// Encode overwrites both wav_ and gsm_, so a test that calls it twice keeps only the last source
// and result on disk.
class GsmConversionTest : public testing::Test {
 protected:
  // A linear WAV of `samples`, converted to GSM: the GSM file's bytes.
  Bytes Encode(const std::vector<int16_t>& samples,
               const test::WavFields& fields = test::WavFields()) {
    test::WriteAll(wav_, test::MakeWav(fields, test::SamplesLE(samples)));
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
    // cannot stand in a function that returns Bytes. After a failure Encode still returns what it
    // reads from gsm_.
    EXPECT_EQ(WaveToGsm(wav_, gsm_), 0);
    return ReadAll(gsm_);
  }

  // Must stay declared before the paths: members are initialised in declaration order, and the
  // three strings are built from dir_.
  test::TempDir dir_;
  std::string wav_ = dir_ / "in.wav";
  std::string gsm_ = dir_ / "out.gsm";
  std::string out_ = dir_ / "out.wav";
};

TEST_F(GsmConversionTest, WaveToGsmSizesAndHeader) {
  const Bytes gsm = Encode(test::TestSignal(161));
  ASSERT_EQ(gsm.size(), 302u + 66u);  // the second frame codes one sample and 159 zeros
  // The sizes describe the linear source, not the coded frames: 161 samples make 322 bytes,
  // although only 66 bytes of frames follow the header.
  const GsmHeader expected = MakeGsmHeader(14, 36 + 322, 322);  // copied from the source
  EXPECT_EQ(Bytes(gsm.begin(), gsm.begin() + 302), Bytes(expected.begin(), expected.end()));
  // Each frame starts with the signature 0xD in its high four bits. The second frame starts at 302
  // + 33 = 335.
  EXPECT_EQ(gsm[302] >> 4, 0xD);
  EXPECT_EQ(gsm[335] >> 4, 0xD);

  EXPECT_EQ(Encode({}).size(), 302u);  // no samples: the header alone
}

TEST_F(GsmConversionTest, WaveToGsmCodesTheBytesAfterTheDataChunkToo) {
  // The trailer is as long as one block: 4 + 4 + 312 = 320 bytes, or 160 samples. It therefore
  // becomes a second whole frame, which shows that the conversion reads on past the data chunk.
  const Bytes trailer = Cat({Str("LIST"), Le32(312), Fill(312, 'x')});  // 320 bytes
  EXPECT_EQ(Encode(test::TestSignal(160), test::WavFields().After(trailer)).size(), 302u + 2 * 33);
}

TEST_F(GsmConversionTest, WaveToGsmCodes) {
  const Bytes samples = test::SamplesLE(test::TestSignal(400));
  EXPECT_EQ(WaveToGsm(dir_ / "missing.wav", gsm_), 1);
  WriteAll(wav_, test::MakeWav(test::WavFields(), samples));
  EXPECT_EQ(WaveToGsm(wav_, dir_ / "no/such/dir.gsm"), 2);
  // Using the source as its own destination counts as a destination failure, code 2. The valid WAV
  // in wav_ rules out the codes for a bad source.
  EXPECT_EQ(WaveToGsm(wav_, wav_), 2);
  struct Case {
    const char* what;
    Bytes wav;
  };
  Bytes noData = test::MakeWav(test::WavFields(), samples);
  noData[36] = 'D';
  Bytes notRiff = test::MakeWav(test::WavFields(), samples);
  // This turns the id into RIFX, so one differing letter is enough for a refusal.
  notRiff[3] = 'X';
  const Case rejected[] = {
      {"mu-law", test::MakeWav(test::WavFields().Tag(7).Bits(8), samples)},
      {"not RIFF", notRiff},
      {"no data chunk", noData},
      {"empty", {}},
  };
  for (const Case& c : rejected) {
    SCOPED_TRACE(c.what);
    WriteAll(wav_, c.wav);
    EXPECT_EQ(WaveToGsm(wav_, gsm_), 3);
  }
}

TEST_F(GsmConversionTest, GsmToWaveSizesAndHeader) {
  const Bytes gsm = Encode(test::TestSignal(5 * 160));
  WriteAll(gsm_, gsm);
  ASSERT_EQ(GsmToWave(gsm_, out_), 0);
  const Bytes wav = ReadAll(out_);
  ASSERT_EQ(wav.size(), 58u + 5 * 320);
  EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 58), FactHeader(5 * 320));  // fact value 800

  // The decoded samples are libgsm's for these frames.
  std::optional<GsmCodec> codec = GsmCodec::Create();
  ASSERT_TRUE(codec);
  std::vector<int16_t> expected;
  // One codec decodes all five frames in file order, because GSM decoding carries state from frame
  // to frame. A new codec for each frame would give other samples.
  for (size_t f = 0; f < 5; ++f) {
    GsmFrame frame;
    std::copy_n(gsm.begin() + 302 + 33 * f, 33, frame.begin());
    GsmBlock block;
    ASSERT_TRUE(codec->Decode(frame, block));
    expected.insert(expected.end(), block.begin(), block.end());
  }
  EXPECT_EQ(test::SamplesOf(wav, 58), expected);
}

// The length is not restored: 161 samples fill two frames, and these decode to 320 samples, or 640
// bytes, with the padding of the second block included. The source size kept in the GSM header
// does not shorten the output.
TEST_F(GsmConversionTest, RoundTripRoundsUpToWholeFrames) {
  WriteAll(gsm_, Encode(test::TestSignal(161)));
  ASSERT_EQ(GsmToWave(gsm_, out_), 0);
  EXPECT_EQ(ReadAll(out_).size(), 58u + 2 * 320);
}

TEST_F(GsmConversionTest, TrailingPartialFrameIsIgnored) {
  const Bytes gsm = Encode(test::TestSignal(3 * 160));
  WriteAll(gsm_, gsm);
  ASSERT_EQ(GsmToWave(gsm_, out_), 0);
  const Bytes whole = ReadAll(out_);
  for (size_t extra : {1, 10, 32}) {
    SCOPED_TRACE(extra);
    // The extra bytes are the start of a real frame, so their signature is valid and only their
    // number, 1 to 32 of the 33 needed, can make the conversion leave them out.
    WriteAll(gsm_, Cat({gsm, Bytes(gsm.begin() + 302, gsm.begin() + 302 + extra)}));
    ASSERT_EQ(GsmToWave(gsm_, out_), 0);
    EXPECT_EQ(ReadAll(out_), whole);
  }
}

TEST_F(GsmConversionTest, ShortSourceGivesAnEmptyWav) {
  for (size_t n : {0, 100, 302}) {
    // Even at 302 bytes the header is nothing but spaces, and the result is still 0: a source
    // without frames is not refused for lacking the GSM signature.
    WriteAll(gsm_, Fill(n, ' '));
    ASSERT_EQ(GsmToWave(gsm_, out_), 0);
    EXPECT_EQ(ReadAll(out_), FactHeader(0)) << n;  // RIFF size 50
  }
}

TEST_F(GsmConversionTest, BadFrameStopsWithCode3AndKeepsWhatWasWritten) {
  const Bytes gsm = Encode(test::TestSignal(3 * 160));
  // The conversion starts the WAV with a header whose sizes are zero and fills them in only after
  // the last frame. A bad frame ends it before that step, so the zeros mark an unfinished file.
  const WaveFactHeader placeholder = MakeWaveFactHeaderPlaceholder();
  const Bytes placeholderBytes(placeholder.begin(), placeholder.end());

  Bytes badFirst = gsm;
  badFirst[302] = 0x0C;  // signature nibble 0 instead of 0xD
  WriteAll(gsm_, badFirst);
  EXPECT_EQ(GsmToWave(gsm_, out_), 3);
  EXPECT_EQ(ReadAll(out_), placeholderBytes);

  Bytes badThird = gsm;
  // The third frame starts at 302 + 2 * 33 = 368. The two frames before it stay in the output as 2
  // * 320 bytes of samples.
  badThird[302 + 66] = 0xA5;
  WriteAll(gsm_, badThird);
  EXPECT_EQ(GsmToWave(gsm_, out_), 3);
  const Bytes kept = ReadAll(out_);
  ASSERT_EQ(kept.size(), 58u + 2 * 320);
  EXPECT_EQ(Bytes(kept.begin(), kept.begin() + 58), placeholderBytes);

  // Far into a long file too: every frame before the bad one is kept, decoded.
  const Bytes longGsm = Encode(test::TestSignal(300 * 160));
  WriteAll(gsm_, longGsm);
  ASSERT_EQ(GsmToWave(gsm_, out_), 0);
  const Bytes whole = ReadAll(out_);
  Bytes badLate = longGsm;
  // Frame 270, counted from 0, starts at byte 302 + 8910 = 9212. The 270 frames before it must
  // equal the start of the full conversion; the comparison begins at byte 58 because the two
  // headers differ.
  badLate[302 + 270 * 33] = 0x00;
  WriteAll(gsm_, badLate);
  EXPECT_EQ(GsmToWave(gsm_, out_), 3);
  const Bytes keptLong = ReadAll(out_);
  ASSERT_EQ(keptLong.size(), 58u + 270 * 320);
  EXPECT_TRUE(std::equal(keptLong.begin() + 58, keptLong.end(), whole.begin() + 58));
}

TEST_F(GsmConversionTest, GsmToWaveOpenCodes) {
  EXPECT_EQ(GsmToWave(dir_ / "missing.gsm", out_), 1);
  WriteAll(gsm_, Encode(test::TestSignal(160)));
  EXPECT_EQ(GsmToWave(gsm_, dir_ / "no/such/dir.wav"), 2);
  EXPECT_EQ(GsmToWave(gsm_, gsm_), 2);
  // The refusal must come before the destination is truncated, or the source would be lost. Its
  // header and single frame are still there.
  EXPECT_EQ(ReadAll(gsm_).size(), 302u + 33);
}

TEST_F(GsmConversionTest, WriteFailuresPrintTheirTextsAndReturnTheirCodes) {
  // Long enough to cross both limits below: 200000 samples make 1250 frames, so the GSM file needs
  // 302 + 41250 = 41552 bytes and the WAV decoded from it 58 + 400000.
  test::WriteAll(wav_, test::MakeWav(test::WavFields(), test::SamplesLE(test::TestSignal(200000))));
  {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The limit holds only inside this block. The conversion after it writes 41552 bytes and must
    // succeed, since its result is the source for the second failure.
    test::FileSizeLimit limit(20000);
    EXPECT_EQ(WaveToGsm(wav_, gsm_), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error writing to " + gsm_ + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), gsm_ + ": File too large\n");
  }
  ASSERT_EQ(WaveToGsm(wav_, gsm_), 0);
  {
    testing::internal::CaptureStderr();
    test::FileSizeLimit limit(100000);
    EXPECT_EQ(GsmToWave(gsm_, out_), 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), out_ + ": File too large\n");
  }
  const Bytes kept = ReadAll(out_);
  ASSERT_GT(kept.size(), 58u);
  // Bytes 54 to 57 are the data size, the last field of the 58-byte header. The size check above
  // keeps this read inside the file.
  EXPECT_EQ(test::U32At(kept, 54), 0u);  // the placeholder header stays
}

// libgsm's own command-line coder, given the same 16-bit samples, writes the same frames.
TEST_F(GsmConversionTest, FramesMatchToast) {
  if (!test::HaveTool("toast")) GTEST_SKIP() << "toast (libgsm-tools) is not installed";
  // 8037 samples are 50 whole blocks and 37 samples more, so the comparison also covers how both
  // coders fill up the last block.
  const std::vector<int16_t> samples = test::TestSignal(8000 + 37, 12000);
  const std::string raw = dir_ / "in.raw";
  WriteAll(raw, test::SamplesLE(samples));
  const std::string toasted = dir_ / "toast.gsm";
  ASSERT_EQ(test::RunShell("toast -l -c < '" + raw + "' > '" + toasted + "'"), 0);
  EXPECT_EQ(Frames(Encode(samples)), ReadAll(toasted));
}

// libgsm's own decoder turns our frames into the samples of our WAV.
TEST_F(GsmConversionTest, SamplesMatchUntoast) {
  if (!test::HaveTool("untoast")) GTEST_SKIP() << "untoast (libgsm-tools) is not installed";
  const Bytes gsm = Encode(test::TestSignal(8000, 12000));
  const std::string frames = dir_ / "frames.gsm";
  // untoast expects bare frames, so the 302-byte header is cut off for it, while GsmToWave gets
  // the complete file.
  WriteAll(frames, Frames(gsm));
  WriteAll(gsm_, gsm);
  ASSERT_EQ(GsmToWave(gsm_, out_), 0);
  const std::string raw = dir_ / "untoast.raw";
  ASSERT_EQ(test::RunShell("untoast -l -c < '" + frames + "' > '" + raw + "'"), 0);
  const Bytes ours = ReadAll(out_);
  EXPECT_EQ(ReadAll(raw), Bytes(ours.begin() + 58, ours.end()));
}

TEST_F(GsmConversionTest, SoxReadsOurFactWav) {
  if (!test::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  WriteAll(gsm_, Encode(test::TestSignal(1000)));
  ASSERT_EQ(GsmToWave(gsm_, out_), 0);
  // 1000 samples need seven frames, and 7 * 160 gives the 1120 samples SoX reports.
  EXPECT_EQ(test::SoxInfo(out_), "8000\n1\n1120\n16\nSigned Integer PCM\n");
}

}  // namespace
}  // namespace tellan
