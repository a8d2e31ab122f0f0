// G.711 mu-law: the expansion table and the encoder, checked against SpanDSP's G.711 codec.
#include "tellanlib200/audiofiles/mulaw.h"

#include <gtest/gtest.h>

#include <vector>

#include "tellanlib200/audiofiles/mulaw_block.h"

// SpanDSP's headers need telephony.h first.
#include <spandsp/telephony.h>
// (keep apart so include sorting leaves the order)
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>

namespace tellan {
namespace {

TEST(MuLawTest, TableEndsAndZeros) {
  EXPECT_EQ(MuLawTable[0x00], -32124);
  EXPECT_EQ(MuLawTable[0x80], 32124);
  EXPECT_EQ(MuLawTable[0xFF], 0);
  EXPECT_EQ(MuLawTable[0x7F], 0);
  EXPECT_EQ(MuLawTable[0xFE], 8);
  EXPECT_EQ(MuLawTable[0x7E], -8);
}

TEST(MuLawTest, EncoderExamples) {
  const std::pair<int16_t, uint8_t> cases[] = {
      {32767, 0x80}, {32000, 0x80}, {-32768, 0x00}, {0, 0xFF},
      {3, 0xFF},     {-1, 0x7E},  // -1 >> 2 is -1: the 14-bit value rounds toward minus infinity
      {8, 0xFE},     {-8, 0x7E},    {-9, 0x7D},
  };
  for (const auto& [sample, byte] : cases) {
    EXPECT_EQ(MuLawEncode(sample), byte) << sample;
  }
}

TEST(MuLawTest, RoundTripOfEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const uint8_t expected = b == 0x7F ? 0xFF : static_cast<uint8_t>(b);
    EXPECT_EQ(MuLawEncode(MuLawTable[b]), expected) << b;
  }
}

TEST(MuLawTest, TableAgreesWithSpanDspOnEveryByte) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(MuLawTable[b], ulaw_to_linear(static_cast<uint8_t>(b))) << b;
  }
}

// G.711 compresses 14-bit values. Our encoder takes a sample's 14 bits by an arithmetic shift
// (toward minus infinity); SpanDSP biases the 16-bit magnitude, which for negative samples that
// are not multiples of 4 rounds toward zero instead. On every 14-bit value the two agree exactly,
// hence on every sample that is a multiple of 4 and on every non-negative sample; the stored
// bytes of our files follow the shift.
TEST(MuLawTest, EncoderAgreesWithSpanDspOnEvery16BitValue) {
  int roundingDifferences = 0;
  for (int s = -32768; s <= 32767; ++s) {
    const auto sample = static_cast<int16_t>(s);
    const int fourteenBits = s >> 2;
    ASSERT_EQ(MuLawEncode(sample), linear_to_ulaw(4 * fourteenBits)) << s;
    if (s >= 0 || s % 4 == 0) {
      ASSERT_EQ(MuLawEncode(sample), linear_to_ulaw(s)) << s;
    } else if (MuLawEncode(sample) != linear_to_ulaw(s)) {
      ++roundingDifferences;
      // Never more than one quantisation step apart.
      EXPECT_LE(std::abs(ulaw_to_linear(MuLawEncode(sample)) - ulaw_to_linear(linear_to_ulaw(s))),
                1024);
    }
  }
  EXPECT_LT(roundingDifferences, 400);  // 381: the values just below a step of the negative side
}

TEST(MuLawTest, BlockEncoderGivesEverySampleTheSameByte) {
  // Every 16-bit value, little-endian, at an odd offset and with a count that leaves a tail the
  // block encoder does one by one.
  std::vector<uint8_t> le(1 + 2 * 65536 + 2 * 7);
  for (int i = 0; i < 65536 + 7; ++i) {
    const auto v = static_cast<uint16_t>(i - 32768);
    le[1 + 2 * i] = static_cast<uint8_t>(v);
    le[2 + 2 * i] = static_cast<uint8_t>(v >> 8);
  }
  std::vector<uint8_t> out(65536 + 7);
  MuLawEncodeSamplesLE(le.data() + 1, out.size(), out.data());
  for (int i = 0; i < 65536 + 7; ++i) {
    const auto sample = static_cast<int16_t>(static_cast<uint16_t>(i - 32768));
    ASSERT_EQ(out[i], MuLawEncode(sample)) << sample;
  }
}

}  // namespace
}  // namespace tellan
