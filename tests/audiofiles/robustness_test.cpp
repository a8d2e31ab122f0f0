// Bad input never crashes: random and truncated files through the four conversions, random
// frames through the GSM decoder. Run under the address sanitizer build to see any stray access.
#include <gtest/gtest.h>

#include <random>

#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "test_files.h"

namespace tellan {
namespace {

using test::Bytes;

TEST(RobustnessTest, ConversionsAnswerWithACodeOnAnyBytes) {
  test::TempDir dir;
  const std::string src = dir / "src", dst = dir / "dst";
  const Bytes wav = test::MakeWav(test::WavSpec(), test::SamplesLE(test::TestSignal(700)));
  test::WriteAll(src, wav);
  ASSERT_EQ(WaveToGsm(src, dir / "valid.gsm"), 0);
  const Bytes gsm = test::ReadAll(dir / "valid.gsm");

  std::vector<Bytes> inputs;
  for (size_t n : {0, 1, 7, 43, 44, 45, 46, 47, 57, 137, 138, 139, 301, 302, 303, 340}) {
    inputs.emplace_back(wav.begin(), wav.begin() + std::min(n, wav.size()));
    inputs.emplace_back(gsm.begin(), gsm.begin() + std::min(n, gsm.size()));
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 40; ++i) {
    Bytes b(rng() % 2000);
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    if (i % 2) std::copy(wav.begin(), wav.begin() + std::min<size_t>(40, b.size()), b.begin());
    inputs.push_back(b);
  }
  for (const Bytes& in : inputs) {
    test::WriteAll(src, in);
    EXPECT_GE(Sig2Wave(src, dst, 1.0), 0);
    EXPECT_GE(Wave2Sig(src, dst), 0);
    EXPECT_GE(WaveToGsm(src, dst), 0);
    const int16_t code = GsmToWave(src, dst);
    EXPECT_TRUE(code == 0 || code == 3) << code;
  }
}

TEST(RobustnessTest, AFolderIsNoSource) {
  test::TempDir dir;
  const std::string dst = dir / "dst";
  EXPECT_EQ(Sig2Wave(dir.path().string(), dst, 1.0), 1);
  EXPECT_EQ(Wave2Sig(dir.path().string(), dst), 1);
  EXPECT_EQ(WaveToGsm(dir.path().string(), dst), 1);
  EXPECT_EQ(GsmToWave(dir.path().string(), dst), 1);
  EXPECT_FALSE(test::Exists(dst));
}

TEST(RobustnessTest, DecoderTakesAnyFrameWithTheSignature) {
  std::optional<GsmCodec> codec = GsmCodec::Create();
  ASSERT_TRUE(codec);
  std::mt19937 rng(5);
  GsmFrame frame;
  GsmBlock block;
  for (int i = 0; i < 5000; ++i) {
    for (uint8_t& x : frame) x = static_cast<uint8_t>(rng());
    frame[0] = static_cast<uint8_t>(0xD0 | (frame[0] & 0x0F));
    EXPECT_TRUE(codec->Decode(frame, block));
  }
  frame[0] = 0x20;
  EXPECT_FALSE(codec->Decode(frame, block));
}

}  // namespace
}  // namespace tellan
