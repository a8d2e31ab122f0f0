// Reading WAV headers by tag scan: the scan's restart rule, the fmt sizes, the quirks of taking
// the first "data" anywhere, and safety on truncated or random bytes.
#include "tellanlib200/audiofiles/wave_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tellanlib200/audiofiles/wave_header.h"
#include "test_files.h"

namespace tellan {
namespace {

using test::Bytes;
using test::Cat;
using test::Le16;
using test::Le32;
using test::Str;

uint8_t NextByte(ByteSource& s) {
  uint8_t b = 0;
  EXPECT_EQ(s.Read(std::span(&b, 1)), 1u);
  return b;
}

TEST(FindTagTest, PositionAfterTheFirstOccurrence) {
  struct Case {
    std::string text;
    bool found;
    uint64_t after;  // offset just after the tag
  };
  const Case cases[] = {
      {"data", true, 4},        {"xxddata!", true, 7},  // "d" just before "data"
      {"dadata", true, 6},      {"datdata", true, 7},   // broken after three characters
      {"dat", false, 0},        {"", false, 0},        {"DATA", false, 0},  // the match is exact
      {"data...data", true, 4},                                             // the first one wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Bytes bytes = Str(c.text + "Z");
    MemorySource src(bytes);
    src.Seek(3);  // the scan starts from the beginning wherever the source stands
    ASSERT_EQ(FindTag(src, "data"), c.found);
    if (c.found) {
      EXPECT_EQ(NextByte(src), bytes[c.after]);
    }
  }
}

TEST(FindTagTest, FindsATagBeyondTheFirstReadBlock) {
  Bytes bytes(100000, 'x');
  const Bytes tail = Str("factQ");
  bytes.insert(bytes.begin() + 16382, tail.begin(), tail.end());  // straddles 16 KiB
  MemorySource src(bytes);
  ASSERT_TRUE(FindTag(src, "fact"));
  EXPECT_EQ(NextByte(src), 'Q');
}

TEST(ReadWaveHeaderTest, SixteenByteFmtWithoutFact) {
  const Bytes wav = test::MakeWav(test::WavFields().Fmt(16), Bytes{0x11, 0x22, 0x33, 0x44});
  MemorySource src(wav);
  WaveInfo info;
  ASSERT_TRUE(ReadWaveHeader(src, info));
  EXPECT_EQ(info.riffSize, wav.size() - 8);
  EXPECT_EQ(info.fmtSize, 16u);
  EXPECT_EQ(info.formatTag, 1);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplesPerSec, 8000u);
  EXPECT_EQ(info.bytesPerSec, 16000u);
  EXPECT_EQ(info.blockAlign, 2);
  EXPECT_EQ(info.bitsPerSample, 16);
  EXPECT_EQ(info.extraBytes, 0);  // the bytes read there are "da" of the data chunk
  EXPECT_FALSE(info.hasFact);
  EXPECT_EQ(info.dataSize, 4u);
  EXPECT_EQ(NextByte(src), 0x11);  // left at the first sample byte
}

TEST(ReadWaveHeaderTest, FactHeaderGivesTheChunkSizeAndTheDataSizeAtOffset54) {
  const WaveFactHeader header = MakeWaveFactHeader(6);
  const Bytes wav = Cat({Bytes(header.begin(), header.end()), Bytes{1, 2, 3, 4, 5, 6}});
  MemorySource src(wav);
  WaveInfo info;
  ASSERT_TRUE(ReadWaveHeader(src, info));
  EXPECT_TRUE(info.hasFact);
  EXPECT_EQ(info.factValue, 4u);
  EXPECT_EQ(info.dataSize, 6u);
  EXPECT_EQ(info.extraBytes, 0);
  EXPECT_EQ(NextByte(src), 1);
}

TEST(ReadWaveHeaderTest, FmtSizes) {
  struct Case {
    uint32_t fmtSize;
    uint16_t bits;
    uint16_t extra;
  };
  // 14: no bits; 16: bits, extra taken as 0; 18: bits and the extra field; 20: the extra field
  // says 2 (the test's padding is zero, so write it by hand below).
  const Case cases[] = {{14, 0, 0}, {16, 16, 0}, {18, 16, 0}, {20, 16, 2}, {40, 16, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmtSize);
    Bytes wav = test::MakeWav(test::WavFields().Fmt(c.fmtSize), Bytes{9, 9});
    if (c.fmtSize >= 18) wav[36] = static_cast<uint8_t>(c.extra);  // cbSize field
    MemorySource src(wav);
    WaveInfo info;
    ASSERT_TRUE(ReadWaveHeader(src, info));
    EXPECT_EQ(info.fmtSize, c.fmtSize);
    EXPECT_EQ(info.formatTag, 1);
    EXPECT_EQ(info.blockAlign, 2);
    EXPECT_EQ(info.bitsPerSample, c.bits);
    EXPECT_EQ(info.extraBytes, c.extra);
    EXPECT_EQ(info.dataSize, 2u);
  }
}

TEST(ReadWaveHeaderTest, FmtBelowFourteenReadsNoFields) {
  Bytes wav = Cat({Str("RIFF"), Le32(30), Str("WAVE"), Str("fmt "), Le32(10), Bytes(10, 0x77),
                   Str("data"), Le32(0)});
  MemorySource src(wav);
  WaveInfo info;
  ASSERT_TRUE(ReadWaveHeader(src, info));
  EXPECT_EQ(info.formatTag, 0);
  EXPECT_EQ(info.channels, 0);
  EXPECT_EQ(info.samplesPerSec, 0u);
}

TEST(ReadWaveHeaderTest, DataInsideAnEarlierTextChunkIsTakenAsTheDataChunk) {
  const Bytes text = Cat({Str("LIST"), Le32(12), Str("INFOdata"), Le32(0x01020304)});
  const Bytes wav = test::MakeWav(test::WavFields().Before(text), Bytes(8, 0));
  MemorySource src(wav);
  WaveInfo info;
  ASSERT_TRUE(ReadWaveHeader(src, info));
  EXPECT_EQ(info.dataSize, 0x01020304u);
}

TEST(ReadWaveHeaderTest, Rejections) {
  const Bytes good = test::MakeWav(test::WavFields(), Bytes(4, 0));
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes noRiff = good, noWave = good, noFmt = good;
  noRiff[0] = 'R' + 32;
  noWave[8] = 'w';
  noFmt[12] = 'F';
  const Case cases[] = {
      {"no RIFF", noRiff},
      {"no WAVE", noWave},
      {"no fmt", noFmt},
      {"no data tag",
       Cat({Str("RIFF"), Le32(26), Str("WAVE"), Str("fmt "), Le32(14), Bytes(14, 0)})},
      {"empty", {}},
      {"RIFF only", Str("RIF")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource src(c.bytes);
    WaveInfo info;
    EXPECT_FALSE(ReadWaveHeader(src, info));
  }
}

// Every prefix of a valid file and a spread of random files: the reader answers without
// reading outside what it was given (the address sanitizer build checks that).
TEST(ReadWaveHeaderTest, SafeOnTruncatedAndRandomBytes) {
  const Bytes text = Cat({Str("LIST"), Le32(4), Str("fact")});
  const Bytes wav = test::MakeWav(test::WavFields().Fmt(18).Before(text), Bytes(40, 3));
  for (size_t n = 0; n <= wav.size(); ++n) {
    MemorySource src(std::span(wav.data(), n));
    WaveInfo info;
    const bool ok = ReadWaveHeader(src, info);
    EXPECT_EQ(ok, n >= 54) << n;  // true once the "data" tag is whole
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    Bytes bytes(rng() % 200);
    for (uint8_t& b : bytes)
      b = static_cast<uint8_t>(rng() % 4 == 0 ? "RIFWAVEfmt data"[rng() % 15] : rng());
    if (i % 2 == 0 && bytes.size() >= 16) std::memcpy(bytes.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
    MemorySource src(bytes);
    WaveInfo info;
    ReadWaveHeader(src, info);
  }
}

TEST(FormatTagNameTest, KnownTagsAndOthersLeftUnchanged) {
  const std::pair<uint16_t, std::string> cases[] = {
      {1, "PCM Linear"},
      {3, "IEEE float"},
      {6, "8-bit ITU-T G.711 A-law"},
      {7, "8-bit ITU-T G.711 ulaw"},
      {0xFFFF, "EXTENSIBLE"},
      {2, "unchanged"},
      {0, "unchanged"},
      {0x31, "unchanged"},
  };
  for (const auto& [tag, name] : cases) {
    std::string text = "unchanged";
    EXPECT_EQ(FormatTagName(tag, text), name != "unchanged") << tag;
    EXPECT_EQ(text, name) << tag;
  }
}

}  // namespace
}  // namespace tellan
