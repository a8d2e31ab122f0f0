// Bad input never crashes, hangs or lies: random and truncated files through the four
// conversions, special paths (devices, FIFOs, folders) as sources and destinations, WAVs of
// kinds the conversions do not take, sizes beyond what a header can count, random frames through
// the GSM decoder. Run under the address sanitizer build to see any stray access.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "tellanlib200/audiofiles/byte_source.h"
#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "tellanlib200/audiofiles/wave_header.h"
#include "test_files.h"

namespace tellan {
namespace {

using namespace std::chrono_literals;
using test::Bytes;

using Conversion = std::function<int16_t(const std::string&, const std::string&)>;
struct NamedConversion {
  const char* name;
  Conversion convert;
};
const NamedConversion kConversions[] = {
    {"Sig2Wave", [](const std::string& s, const std::string& d) { return Sig2Wave(s, d, 1.0); }},
    {"Wave2Sig", [](const std::string& s, const std::string& d) { return Wave2Sig(s, d); }},
    {"WaveToGsm", [](const std::string& s, const std::string& d) { return WaveToGsm(s, d); }},
    {"GsmToWave", [](const std::string& s, const std::string& d) { return GsmToWave(s, d); }},
};

TEST(RobustnessTest, ConversionsAnswerWithACodeOnAnyBytes) {
  test::TempDir dir;
  const std::string src = dir / "src", dst = dir / "dst";
  const Bytes wav = test::MakeWav(test::WavFields(), test::SamplesLE(test::TestSignal(700)));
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

// Runs `call` and gives its result, if it comes within a few seconds. A call still waiting then
// (an open that blocks on a FIFO) is released by opening the FIFO's other end, and gives nullopt.
std::optional<int16_t> ResultInGoodTime(const std::function<int16_t()>& call,
                                        const std::string& fifo) {
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(5s) == std::future_status::ready) return result.get();
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
  result.wait();
  if (reader >= 0) ::close(reader);
  return std::nullopt;
}

// Conversions take regular files only. A device that never ends, a FIFO nobody writes to or
// reads from, and a folder are refused at once with the conversion's code for the side they
// stand on, and nothing is created or left behind.
TEST(RobustnessTest, SpecialPathsAreRefusedAtOnce) {
  test::TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir / "folder";
  std::filesystem::create_directory(folder);
  // A conversion that is not refused would write until the disk is full; this disk is small.
  test::FileSizeLimit limit(1 << 20);
  const auto oldPipeHandler = std::signal(SIGPIPE, SIG_IGN);

  // A valid source for each conversion, for the destination cases.
  const std::string sig = dir / "a.sig", wav = dir / "a.wav", gsm = dir / "a.gsm";
  test::WriteAll(sig, test::Cat({test::Fill(138, 'h'), test::Fill(1600, 0xFF)}));
  test::WriteAll(wav,
                 test::MakeWav(test::WavFields().Fmt(18), test::SamplesLE(test::TestSignal(800))));
  ASSERT_EQ(WaveToGsm(wav, gsm), 0);
  const std::string validSource[] = {sig, wav, wav, gsm};

  const std::string specials[] = {"/dev/zero", fifo, folder};
  for (size_t c = 0; c < std::size(kConversions); ++c) {
    const NamedConversion& conversion = kConversions[c];
    for (const std::string& special : specials) {
      SCOPED_TRACE(std::string(conversion.name) + " from " + special);
      const std::string dst = dir / "out";
      EXPECT_EQ(ResultInGoodTime([&] { return conversion.convert(special, dst); }, fifo), 1);
      EXPECT_FALSE(test::Exists(dst));
    }
    for (const std::string& special : {fifo, std::string("/dev/null"), folder}) {
      SCOPED_TRACE(std::string(conversion.name) + " to " + special);
      EXPECT_EQ(ResultInGoodTime([&] { return conversion.convert(validSource[c], special); }, fifo),
                2);
    }
  }
  struct stat st = {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::signal(SIGPIPE, oldPipeHandler);
}

// WAVs whose samples are not 16-bit linear mono at 8 kHz would be read as such and become noise:
// both conversions refuse them with their own code (Wave2Sig 4, removing the destination;
// WaveToGsm 3). The files they take convert as before, byte for byte.
TEST(RobustnessTest, ForeignWavsAreRefusedAndOursConvertAsBefore) {
  test::TempDir dir;
  const std::string src = dir / "src.wav", sig = dir / "out.sig", gsm = dir / "out.gsm";
  const Bytes data = test::SamplesLE(test::TestSignal(400));
  struct Case {
    const char* what;
    test::WavFields fields;
    int16_t wave2Sig;
    int16_t waveToGsm;
  };
  const Case cases[] = {
      {"A-law", test::WavFields().Fmt(18).Tag(6).Bits(8), 4, 3},
      {"mu-law", test::WavFields().Fmt(18).Tag(7).Bits(8), 4, 3},
      {"8-bit PCM", test::WavFields().Fmt(18).Bits(8), 4, 3},
      {"float", test::WavFields().Fmt(18).Tag(3).Bits(32), 4, 3},
      {"stereo", test::WavFields().Fmt(18).Channels(2), 4, 3},
      {"44.1 kHz", test::WavFields().Fmt(18).Rate(44100), 4, 3},
      {"16-bit mono 8 kHz, fmt 18", test::WavFields().Fmt(18), 0, 0},
      {"16-bit mono 8 kHz, fmt 16", test::WavFields().Fmt(16), 0, 0},
      // The old 14-byte fmt chunk has no bits field: its block align of 2 tells 16 bits.
      {"16-bit mono 8 kHz, fmt 14", test::WavFields().Fmt(14), 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes wav = test::MakeWav(c.fields, data);
    test::WriteAll(src, wav);
    test::WriteAll(sig, Bytes(10, 1));
    EXPECT_EQ(Wave2Sig(src, sig), c.wave2Sig);
    EXPECT_EQ(test::Exists(sig), c.wave2Sig == 0);
    EXPECT_EQ(WaveToGsm(src, gsm), c.waveToGsm);
    if (c.wave2Sig == 0) {
      // Samples from byte 46 on, the last 64 left out, whatever the header's own length.
      const std::vector<int16_t> samples = test::SamplesOf(wav, 46);
      const Bytes converted = test::ReadAll(sig);
      ASSERT_GE(converted.size(), 138u);
      Bytes expected(converted.begin(), converted.begin() + 138);
      for (size_t i = 0; i + 64 < samples.size(); ++i) expected.push_back(MuLawEncode(samples[i]));
      EXPECT_EQ(converted, expected);
      EXPECT_EQ(test::U32At(converted, 8), (wav.size() - 46) / 2);
    }
    if (c.waveToGsm == 0) {
      EXPECT_EQ(test::ReadAll(gsm).size(), 302u + 3 * 33);  // 400 samples: three frames
    }
  }
}

// No size wraps round: a source with more sound than a WAV header can count is refused before
// any sound is converted (errno EFBIG), and a SIG header's sample count stops at its largest.
TEST(RobustnessTest, SizesBeyondWhatAHeaderCountsDoNotWrap) {
  const Bytes sig = test::Cat({test::Fill(138, 'h'), test::Fill(1000, 0xFF)});
  const Bytes gsm = test::Cat({test::Fill(302, ' '), test::Fill(33 * 4, 0xD0)});
  const Bytes wav =
      test::MakeWav(test::WavFields().Fmt(18), test::SamplesLE(test::TestSignal(400)));
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  struct Case {
    const char* what;
    std::function<int16_t(ByteSource&, uint64_t, ByteSink&)> convert;
    const Bytes& source;
    uint64_t claimedLength;
    int16_t code;
  };
  const auto sigToWave = [](ByteSource& s, uint64_t n, ByteSink& d) {
    return ConvertSigToWave(s, n, d, 1.0);
  };
  const auto gsmToWave = [](ByteSource& s, uint64_t n, ByteSink& d) {
    return ConvertGsmToWave(s, n, d);
  };
  const Case cases[] = {
      {"SIG of 2 GiB of samples", sigToWave, sig, 138 + 2 * kGiB, 3},
      {"SIG just within", sigToWave, sig, 138 + (kMaxWaveDataBytes / 2), 0},
      {"GSM of 440 MB", gsmToWave, gsm, 302 + 33 * (kMaxWaveFactDataBytes / 320 + 1), 4},
      {"GSM just within", gsmToWave, gsm, 302 + 33 * (kMaxWaveFactDataBytes / 320), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource source(c.source);
    MemorySink sink;
    errno = 0;
    EXPECT_EQ(c.convert(source, c.claimedLength, sink), c.code);
    if (c.code != 0) {
      EXPECT_EQ(errno, EFBIG);
      EXPECT_LE(sink.bytes().size(), 58u) << "nothing but the placeholder header";
    }
  }

  // The sample count of a SIG header stops at 2^32 - 1 instead of starting again at 0.
  for (const uint64_t length :
       {46 + 2 * (uint64_t{UINT32_MAX} + 1), 46 + 2 * uint64_t{UINT32_MAX}}) {
    MemorySource source(wav);
    MemorySink sink;
    EXPECT_EQ(ConvertWaveToSig(source, length, sink), 0);
    EXPECT_EQ(test::U32At(sink.bytes(), 8), UINT32_MAX);
  }
  // A conversion reads no further than the length it is given (a file as long as it was when
  // it was opened, however much it grows meanwhile).
  MemorySource source(sig);
  MemorySink sink;
  EXPECT_EQ(ConvertSigToWave(source, 138 + 100, sink, 1.0), 0);
  EXPECT_EQ(sink.bytes().size(), 46u + 200u);

  // The same through the file functions, on sparse files.
  test::TempDir dir;
  const std::string big = dir / "big", out = dir / "out.wav";
  test::WriteAll(big, sig);
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(138 + 2 * kGiB)), 0);
  EXPECT_EQ(Sig2Wave(big, out, 1.0), 3);
  test::WriteAll(big, gsm);
  ASSERT_EQ(
      ::truncate(big.c_str(), static_cast<off_t>(302 + 33 * (kMaxWaveFactDataBytes / 320 + 1))), 0);
  EXPECT_EQ(GsmToWave(big, out), 4);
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
