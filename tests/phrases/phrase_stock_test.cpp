// The phrase stock the build speaks: a WAV and a SIG file for every name of the set, each
// readable by the library's own readers, the WAV silent up to byte 92 (where a play of a WAV file
// starts), both holding the same trimmed and levelled speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tellanlib200/audiofiles/file.h"
#include "tellanlib200/audiofiles/little_endian.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/wave_reader.h"
#include "tellanlib200/phrases/phrase_names.h"
#include "tellanlib200/phrases/phrase_path.h"

namespace tellan::phrases {
namespace {

#ifdef TELLAN_STOCK_DIR
constexpr std::size_t kWavSoundStart = 92;
constexpr std::size_t kSigHeaderSize = 138;

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  File file = File::OpenForReading(path);
  std::vector<std::uint8_t> bytes;
  if (!file.IsOpen()) return bytes;
  std::uint8_t block[4096];
  for (std::size_t n; (n = file.Read(block)) > 0;) bytes.insert(bytes.end(), block, block + n);
  return bytes;
}

// The loudest expanded sample among `bytes` [begin, end).
int Peak(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end) {
  int peak = 0;
  for (std::size_t i = begin; i < end && i < bytes.size(); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(MuLawTable[bytes[i]])));
  }
  return peak;
}

TEST(PhraseStock, EveryNameIsSpokenInBothFormats) {
  const std::string dir = std::string(TELLAN_STOCK_DIR) + "/";
  for (std::string_view name : AllPhraseNames()) {
    SCOPED_TRACE(std::string(name));
    const std::string wavPath = PhraseFilePath(dir, name, false);
    File file = File::OpenForReading(wavPath);
    ASSERT_TRUE(file.IsOpen()) << wavPath;
    WaveInfo info;
    ASSERT_TRUE(ReadWaveHeader(file, info));
    EXPECT_EQ(info.formatTag, 7);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplesPerSec, 8000u);
    EXPECT_EQ(info.bitsPerSample, 8);
    const std::vector<std::uint8_t> wav = ReadAll(wavPath);
    ASSERT_GT(wav.size(), kWavSoundStart);
    EXPECT_EQ(info.dataSize, wav.size() - 46);
    EXPECT_EQ(info.riffSize, wav.size() - 8);
    // Nothing but silence before the sound starts.
    for (std::size_t i = 46; i < kWavSoundStart; ++i) ASSERT_EQ(wav[i], 0xFF) << "byte " << i;

    // A word: from a tenth of a second to two and a half seconds, levelled near -3 dBFS, with
    // speech at its very start and end (the silence around it trimmed).
    const std::size_t samples = wav.size() - kWavSoundStart;
    EXPECT_GE(samples, 800u);
    EXPECT_LE(samples, 20000u);
    EXPECT_GT(Peak(wav, kWavSoundStart, wav.size()), 18000);
    EXPECT_LT(Peak(wav, kWavSoundStart, wav.size()), 26000);
    EXPECT_GT(Peak(wav, kWavSoundStart, kWavSoundStart + 400), 100);
    EXPECT_GT(Peak(wav, wav.size() - 400, wav.size()), 100);

    // The SIG file holds the same sound behind its header, and counts the 64 samples of its
    // source that Wave2Sig leaves out.
    const std::vector<std::uint8_t> sig = ReadAll(PhraseFilePath(dir, name, true));
    ASSERT_EQ(sig.size(), kSigHeaderSize + samples);
    EXPECT_EQ(std::string(sig.begin(), sig.begin() + 8), "ASPIFILE");
    EXPECT_EQ(ReadLE32(sig.data() + 8), samples + 64);
    EXPECT_TRUE(std::equal(sig.begin() + kSigHeaderSize, sig.end(), wav.begin() + kWavSoundStart));
  }
}

TEST(PhraseStock, HoldsNothingElse) {
  const std::vector<std::string_view> names = AllPhraseNames();
  const std::set<std::string, std::less<>> set(names.begin(), names.end());
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TELLAN_STOCK_DIR)) {
    const std::string file = entry.path().filename().string();
    if (file == ".recipe") continue;
    ++files;
    const std::string ext = entry.path().extension().string();
    EXPECT_TRUE(ext == ".wav" || ext == ".sig") << file;
    EXPECT_EQ(set.count(entry.path().stem().string()), 1u) << file;
  }
  EXPECT_EQ(files, 2 * names.size());
}
#else
TEST(PhraseStock, EveryNameIsSpokenInBothFormats) {
  GTEST_SKIP() << "built without the phrase stock (TELLAN_BUILD_STOCK=OFF)";
}
#endif

}  // namespace
}  // namespace tellan::phrases
