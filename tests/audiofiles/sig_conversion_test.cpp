// Sig2Wave and Wave2Sig: exact output bytes, result codes, what stays on disk after a failure,
// concurrent conversions, and SoX reading what we write.
#include "tellanlib200/audiofiles/sig_conversion.h"

#include <gtest/gtest.h>

#include <thread>

#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/replay_filter.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/audiofiles/wave_header.h"
#include "test_files.h"

namespace tellan {
namespace {

using test::Bytes;
using test::Cat;
using test::Fill;
using test::ReadAll;
using test::WriteAll;

Bytes SigFile(const Bytes& muLaw) { return Cat({Fill(138, 'h'), muLaw}); }

Bytes MuLawOf(const std::vector<int16_t>& samples) {
  Bytes out;
  for (int16_t s : samples) out.push_back(MuLawEncode(s));
  return out;
}

Bytes LinearWaveHeader(uint32_t dataBytes) {
  const WaveHeader h = MakeWaveHeader(WaveSamples::kLinear, dataBytes);
  return Bytes(h.begin(), h.end());
}

class SigConversionTest : public testing::Test {
 protected:
  test::TempDir dir_;
  std::string sig_ = dir_ / "in.sig";
  std::string wav_ = dir_ / "out.wav";
};

TEST_F(SigConversionTest, SilenceStaysSilentAcrossBlocks) {
  WriteAll(sig_, SigFile(Fill(20000, 0xFF)));
  ASSERT_EQ(Sig2Wave(sig_, wav_, 1.0), 0);
  EXPECT_EQ(ReadAll(wav_), Cat({LinearWaveHeader(40000), Fill(40000, 0)}));
}

TEST_F(SigConversionTest, HeaderOnlySigGivesAnEmptyWav) {
  WriteAll(sig_, Fill(138, 0));
  ASSERT_EQ(Sig2Wave(sig_, wav_, 1.0), 0);
  EXPECT_EQ(ReadAll(wav_), LinearWaveHeader(0));  // RIFF size 38
}

// The conversion is the expansion, the gain and one filter run over the whole file: the filter
// state carries across the 8192-byte blocks and starts cleared in each call.
TEST_F(SigConversionTest, SamplesAreExpandedGainedAndFiltered) {
  const Bytes muLaw = MuLawOf(test::TestSignal(20000, 12000));
  WriteAll(sig_, SigFile(muLaw));
  for (double gain : {1.0, -2.0, 3.0}) {
    SCOPED_TRACE(gain);
    ASSERT_EQ(Sig2Wave(sig_, wav_, gain), 0);
    ReplayFilter filter;
    filter.Reset();
    std::vector<int16_t> expected;
    for (uint8_t b : muLaw) expected.push_back(filter(ApplyGain(MuLawTable[b], GainFactor(gain))));
    const Bytes out = ReadAll(wav_);
    ASSERT_EQ(out.size(), 46 + 2 * muLaw.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 46), LinearWaveHeader(40000));
    EXPECT_EQ(test::SamplesOf(out, 46), expected);
  }
}

TEST_F(SigConversionTest, ConcurrentConversionsDoNotDisturbEachOther) {
  const std::string other = dir_ / "other.sig";
  WriteAll(sig_, SigFile(MuLawOf(test::TestSignal(30000, 9000))));
  WriteAll(other, SigFile(MuLawOf(test::TestSignal(30000, 20000))));
  ASSERT_EQ(Sig2Wave(sig_, dir_ / "a.ref", 1.0), 0);
  ASSERT_EQ(Sig2Wave(other, dir_ / "b.ref", 1.0), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        const std::string dst = dir_ / ("t" + std::to_string(t) + "-" + std::to_string(i) + ".wav");
        EXPECT_EQ(Sig2Wave(t % 2 ? other : sig_, dst, 1.0), 0);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ReadAll(dir_ / ("t" + std::to_string(t) + "-" + std::to_string(i) + ".wav")),
                ReadAll(dir_ / (t % 2 ? "b.ref" : "a.ref")));
    }
  }
}

TEST_F(SigConversionTest, Sig2WaveOpenFailures) {
  WriteAll(sig_, Fill(137, 0));
  EXPECT_EQ(Sig2Wave(sig_, wav_, 1.0), 1);  // shorter than the SIG header
  EXPECT_EQ(Sig2Wave(dir_ / "missing.sig", wav_, 1.0), 1);
  WriteAll(sig_, Fill(200, 0xFF));
  EXPECT_EQ(Sig2Wave(sig_, dir_ / "no/such/dir.wav", 1.0), 2);
  // Converting a file onto itself must not empty it first.
  EXPECT_EQ(Sig2Wave(sig_, sig_, 1.0), 2);
  EXPECT_EQ(ReadAll(sig_), Fill(200, 0xFF));
}

TEST_F(SigConversionTest, Sig2WaveWriteFailures) {
  WriteAll(sig_, SigFile(Fill(100000, 0xFF)));
  EXPECT_EQ(Sig2Wave(sig_, "/dev/full", 1.0), 2);  // the header cannot be written
  {
    test::FileSizeLimit limit(20000);
    EXPECT_EQ(Sig2Wave(sig_, wav_, 1.0), 3);
  }
  // What was written stays, behind the placeholder header.
  const Bytes out = ReadAll(wav_);
  ASSERT_GE(out.size(), 46u);
  EXPECT_LE(out.size(), 20000u);
  const WaveHeader placeholder = MakeWaveHeaderPlaceholder(WaveSamples::kLinear);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 46), Bytes(placeholder.begin(), placeholder.end()));
}

Bytes Wav46(const std::vector<int16_t>& samples) {
  return Cat(
      {LinearWaveHeader(static_cast<uint32_t>(2 * samples.size())), test::SamplesLE(samples)});
}

Bytes SigHeaderBytes(uint32_t count) {
  const SigHeader h = MakeSigHeader(count);
  return Bytes(h.begin(), h.end());
}

TEST_F(SigConversionTest, Wave2SigLeavesOutTheLast64Samples) {
  for (size_t n : {0, 10, 63, 64, 65, 1000, 20000}) {
    SCOPED_TRACE(n);
    const std::vector<int16_t> samples = test::TestSignal(n, 15000);
    WriteAll(wav_, Wav46(samples));
    ASSERT_EQ(Wave2Sig(wav_, sig_), 0);
    const size_t converted = n >= 64 ? n - 64 : n;
    const uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 46;  // a 46-byte file counts 46
    EXPECT_EQ(ReadAll(sig_),
              Cat({SigHeaderBytes(count),
                   MuLawOf(std::vector<int16_t>(samples.begin(), samples.begin() + converted))}));
  }
}

// A 44-byte header (16-byte fmt chunk) is still read as 46 bytes: the first sample belongs to
// the header, and the count is (L - 46) / 2.
TEST_F(SigConversionTest, Wave2SigOfA44ByteHeader) {
  const std::vector<int16_t> samples = test::TestSignal(500, 15000);
  WriteAll(wav_, test::MakeWav(test::WavFields().Fmt(16), test::SamplesLE(samples)));
  ASSERT_EQ(Wave2Sig(wav_, sig_), 0);
  const uint32_t count = (44 + 1000 - 46) / 2;  // 499
  EXPECT_EQ(
      ReadAll(sig_),
      Cat({SigHeaderBytes(count),
           MuLawOf(std::vector<int16_t>(samples.begin() + 1, samples.begin() + 1 + count - 64))}));
}

TEST_F(SigConversionTest, Wave2SigRejectsAndDeletesTheDestination) {
  struct Case {
    const char* what;
    Bytes wav;
  };
  const Bytes data = test::SamplesLE(test::TestSignal(200));
  Bytes shortHeader = LinearWaveHeader(0);
  shortHeader.pop_back();
  const Case cases[] = {
      {"stereo", test::MakeWav(test::WavFields().Fmt(18).Channels(2), data)},
      {"11025 Hz", test::MakeWav(test::WavFields().Fmt(18).Rate(11025), data)},
      {"fmt 14", test::MakeWav(test::WavFields().Fmt(14), data)},
      {"fmt 20", test::MakeWav(test::WavFields().Fmt(20), data)},
      {"45 bytes", shortHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(wav_, c.wav);
    WriteAll(sig_, Fill(10, 1));  // an existing destination goes too
    EXPECT_EQ(Wave2Sig(wav_, sig_), 4);
    EXPECT_FALSE(test::Exists(sig_));
  }
}

TEST_F(SigConversionTest, Wave2SigOpenAndWriteFailures) {
  EXPECT_EQ(Wave2Sig(dir_ / "missing.wav", sig_), 1);
  const Bytes wav = Wav46(test::TestSignal(40000));
  WriteAll(wav_, wav);
  EXPECT_EQ(Wave2Sig(wav_, dir_ / "no/such/dir.sig"), 2);
  EXPECT_EQ(Wave2Sig(wav_, wav_), 2);
  EXPECT_EQ(ReadAll(wav_), wav);
  {
    test::FileSizeLimit limit(10000);
    EXPECT_EQ(Wave2Sig(wav_, sig_), 3);  // a full disk is reported, not taken for success
  }
  EXPECT_TRUE(test::Exists(sig_));
}

// SoX reads our WAV as 16-bit signed linear, one channel, 8000 Hz, with the right length, and
// decodes the same samples.
TEST_F(SigConversionTest, SoxReadsOurWav) {
  if (!test::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  WriteAll(sig_, SigFile(MuLawOf(test::TestSignal(12345, 12000))));
  ASSERT_EQ(Sig2Wave(sig_, wav_, 1.0), 0);
  EXPECT_EQ(test::SoxInfo(wav_), "8000\n1\n12345\n16\nSigned Integer PCM\n");
  const std::string raw = dir_ / "out.raw";
  ASSERT_EQ(test::RunShell("sox '" + wav_ + "' -t raw -e signed -b 16 -L '" + raw + "'"), 0);
  const Bytes ours = ReadAll(wav_);
  EXPECT_EQ(ReadAll(raw), Bytes(ours.begin() + 46, ours.end()));
}

}  // namespace
}  // namespace tellan
