// The four file conversions' exact output, pinned by a 64-bit FNV-1a checksum of the whole
// destination file (header included) for fixed deterministic inputs: speech-like, silence,
// full-scale, every mu-law byte, lengths around the block and frame boundaries. Any change to
// the arithmetic (rounding, clamping, the filter's order of operations) or to what is read and
// written shows up here, whatever the conversions do to go faster.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "test_files.h"

namespace tellan {
namespace {

using test::Bytes;
using test::Cat;
using test::ReadAll;
using test::SamplesLE;
using test::WriteAll;

uint64_t Fnv1a64(const Bytes& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

// The signals the cases are made of, `n` samples each.
enum class Signal { kSpeech, kSilence, kFullScale, kEveryByte };

std::vector<int16_t> Samples(Signal s, size_t n) {
  switch (s) {
    case Signal::kSpeech: return test::TestSignal(n, 9000);
    case Signal::kSilence: return std::vector<int16_t>(n, 0);
    case Signal::kFullScale: {
      // Square waves at the extremes, with runs long enough to ring the filter.
      std::vector<int16_t> out(n);
      for (size_t i = 0; i < n; ++i) {
        out[i] = (i / 7) % 2 ? int16_t{-32768} : int16_t{32767};
        if (i % 101 == 0) out[i] = static_cast<int16_t>(i % 2 ? -1 : 1);
      }
      return out;
    }
    case Signal::kEveryByte: {
      // Every mu-law expansion in turn (for the linear conversions: the values round-trip).
      std::vector<int16_t> out(n);
      for (size_t i = 0; i < n; ++i) out[i] = MuLawTable[(i * 37) % 256];
      return out;
    }
  }
  return {};
}

Bytes MuLawBytes(Signal s, size_t n) {
  if (s == Signal::kEveryByte) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((i * 37) % 256);
    return out;
  }
  Bytes out;
  for (int16_t v : Samples(s, n)) out.push_back(MuLawEncode(v));
  return out;
}

const char* Name(Signal s) {
  switch (s) {
    case Signal::kSpeech: return "speech";
    case Signal::kSilence: return "silence";
    case Signal::kFullScale: return "full-scale";
    case Signal::kEveryByte: return "every-byte";
  }
  return "?";
}

struct Case {
  Signal signal;
  size_t samples;
  double gain;        // Sig2Wave only
  uint32_t fmtSize;   // the WAV inputs: 18 gives a 46-byte header, 16 a 44-byte one
  size_t extraBytes;  // a lone byte or a trailing partial GSM frame after the samples
  uint64_t expected;
};

std::string Describe(const Case& c) {
  char text[160];
  std::snprintf(text, sizeof text, "%s, %zu samples, gain %g, fmt %u, +%zu bytes", Name(c.signal),
                c.samples, c.gain, c.fmtSize, c.extraBytes);
  return text;
}

class ConversionBytesTest : public testing::Test {
 protected:
  // Runs `convert` on the input and compares the checksum of what it wrote; on a mismatch the
  // message carries the checksum found, in the table's own form.
  template <typename Convert>
  void Check(const Case& c, const Bytes& input, Convert convert) {
    SCOPED_TRACE(Describe(c));
    WriteAll(in_, input);
    ASSERT_EQ(convert(in_, out_), 0);
    const uint64_t got = Fnv1a64(ReadAll(out_));
    EXPECT_EQ(got, c.expected) << "found 0x" << std::hex << got << "ull";
  }

  Bytes Wav(const Case& c) const {
    Bytes data = SamplesLE(Samples(c.signal, c.samples));
    for (size_t i = 0; i < c.extraBytes; ++i) data.push_back(static_cast<uint8_t>(0x5A + i));
    return test::MakeWav(test::WavFields{}.Fmt(c.fmtSize), data);
  }

  test::TempDir dir_;
  std::string in_ = dir_ / "in";
  std::string out_ = dir_ / "out";
};

TEST_F(ConversionBytesTest, SigToWave) {
  const Case cases[] = {
      {Signal::kSpeech, 100000, 1.0, 0, 0, 0x6f89ffaf4e8586c2ull},
      {Signal::kSpeech, 8193, 1.5, 0, 0, 0x8d54f7e172f2f218ull},
      {Signal::kSpeech, 8192, -2.0, 0, 0, 0x3ce0b5b6e733749ull},
      {Signal::kSpeech, 8191, 0.0, 0, 0, 0xc5fa2a1be4bca9fcull},
      {Signal::kSilence, 20001, 1.0, 0, 0, 0xe7e866c2542e20e1ull},
      {Signal::kSilence, 0, 1.0, 0, 0, 0x89efc027352a65cdull},
      {Signal::kFullScale, 30011, 1.5, 0, 0, 0x9944ade32a188ccull},
      {Signal::kFullScale, 1, 1.0, 0, 0, 0x79561d5f8c092ee1ull},
      {Signal::kFullScale, 16385, -0.75, 0, 0, 0x493c881e93a610c1ull},
      {Signal::kEveryByte, 2560, 1.0, 0, 0, 0x4cd2651b117b19bcull},
      {Signal::kEveryByte, 2561, 3.25, 0, 0, 0xc6b91a319c80de8bull},
  };
  for (const Case& c : cases) {
    const SigHeader header = MakeSigHeader(static_cast<uint32_t>(c.samples));
    const Bytes sig = Cat({Bytes(header.begin(), header.end()), MuLawBytes(c.signal, c.samples)});
    Check(c, sig,
          [&](const std::string& in, const std::string& out) { return Sig2Wave(in, out, c.gain); });
  }
}

TEST_F(ConversionBytesTest, WaveToSig) {
  const Case cases[] = {
      {Signal::kSpeech, 100000, 0, 18, 0, 0xb9dceb146b885adcull},
      {Signal::kSpeech, 8257, 0, 18, 1, 0x2218b613d5015622ull},
      {Signal::kSpeech, 8256, 0, 16, 0, 0xb0cf380163464e21ull},
      {Signal::kSpeech, 63, 0, 18, 0, 0x8605a1226520759full},
      {Signal::kSpeech, 64, 0, 18, 0, 0x6c88b255222f14b2ull},
      {Signal::kSpeech, 65, 0, 18, 1, 0xca2572be00c5e419ull},
      {Signal::kSilence, 20001, 0, 18, 0, 0x4f2a51818ea1751aull},
      {Signal::kSilence, 0, 0, 18, 0, 0x328a9f56d52cee88ull},
      {Signal::kFullScale, 30011, 0, 18, 0, 0xe3d7dedabf4f614bull},
      {Signal::kEveryByte, 2625, 0, 17, 0, 0x6b9c91934b4c153cull},
  };
  for (const Case& c : cases) Check(c, Wav(c), Wave2Sig);
}

TEST_F(ConversionBytesTest, WaveToGsm) {
  const Case cases[] = {
      {Signal::kSpeech, 48000, 0, 16, 0, 0xadc090f7dab87ce5ull},
      {Signal::kSpeech, 1601, 0, 16, 1, 0x9a352e8dd4a7120bull},
      {Signal::kSpeech, 159, 0, 18, 0, 0xd997bd7307628783ull},
      {Signal::kSilence, 3200, 0, 16, 0, 0xa26812dcf03a1b3full},
      {Signal::kFullScale, 4817, 0, 16, 0, 0xfe013ee0d998266aull},
      {Signal::kEveryByte, 2560, 0, 16, 0, 0xea54967dfa75107aull},
  };
  for (const Case& c : cases) Check(c, Wav(c), WaveToGsm);
}

TEST_F(ConversionBytesTest, GsmToWave) {
  // GSM inputs are made by WaveToGsm (pinned above); extraBytes adds a partial frame.
  const Case cases[] = {
      {Signal::kSpeech, 48000, 0, 16, 0, 0xe13eedb0012d3829ull},
      {Signal::kSpeech, 1600, 0, 16, 17, 0x96e44934a6e47b8ull},
      {Signal::kSilence, 3200, 0, 16, 0, 0xa839f79defdbfba7ull},
      {Signal::kFullScale, 4817, 0, 16, 0, 0x81fe290a256018f0ull},
      {Signal::kEveryByte, 2560, 0, 16, 32, 0x22880b4e9b54e0d4ull},
  };
  for (const Case& c : cases) {
    Case wavCase = c;
    wavCase.extraBytes = 0;
    WriteAll(in_, Wav(wavCase));
    ASSERT_EQ(WaveToGsm(in_, dir_ / "in.gsm"), 0);
    Bytes gsm = ReadAll(dir_ / "in.gsm");
    for (size_t i = 0; i < c.extraBytes; ++i) gsm.push_back(static_cast<uint8_t>(0xD0 + i));
    Check(c, gsm, GsmToWave);
  }
}

}  // namespace
}  // namespace tellan
