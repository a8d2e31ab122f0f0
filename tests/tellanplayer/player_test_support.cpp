/*
 * Makes the recordings that the player's tests open and reads back the samples that conversions
 * and playback leave on disk. The signal makers are deterministic and avoid zero, so a test can
 * strip the silences from an output and compare the rest with what it wrote. Both readers load the
 * whole file and decode it as 16-bit samples, differing only in the header they skip. Failures
 * while preparing a folder, WAV or GSM file are thrown as runtime_error.
 */
#include "tests/tellanplayer/player_test_support.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sndfile.h>
#include <stdexcept>
#include <stdlib.h>
#include <thread>

#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/sig_header.h"

namespace tellan::player::test {

TempFolder::TempFolder() {
  // mkdtemp replaces the six X's in place, so the pattern must be a writable string; afterwards it
  // holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "tellanplayer-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error_code, a file that cannot be removed does not throw out of the destructor, which
  // would end the program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The index counts samples, not frames: with two channels the first is all positive and the second
// all negative. The same seed gives the same signal on every run.
std::vector<int16_t> TestSignal(size_t frames, int channels, uint32_t seed) {
  std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < samples.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly, so they are shifted out. The remainder is 0
    // to 19000, which keeps the magnitude within int16_t.
    const int magnitude = 1000 + static_cast<int>((state >> 8) % 19001);
    samples[i] = static_cast<int16_t>(i % 2 == 0 ? magnitude : -magnitude);
  }
  return samples;
}

namespace {

void WriteWithSndfile(const std::string& path, int format, int rate, int channels,
                      const std::vector<int16_t>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  // The call counts frames, not samples: 3200 samples in two channels are 1600 frames.
  sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
  sf_close(file);
}

}  // namespace

void WriteLinearWav(const std::string& path, const std::vector<int16_t>& samples, int rate,
                    int channels) {
  WriteWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, samples);
}

void WriteMuLawWav(const std::string& path, const std::vector<uint8_t>& muLawBytes) {
  // libsndfile codes the samples again; expanded mu-law values are exact mu-law codes, so the
  // file holds these very bytes.
  std::vector<int16_t> samples;
  for (uint8_t b : muLawBytes) samples.push_back(MuLawTable[b]);
  WriteWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, samples);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void WriteSig(const std::string& path, const std::vector<uint8_t>& muLawBytes) {
  const SigHeader header = MakeSigHeader(static_cast<uint32_t>(muLawBytes.size()));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()),
            static_cast<std::streamsize>(header.size()));
  out.write(reinterpret_cast<const char*>(muLawBytes.data()),
            static_cast<std::streamsize>(muLawBytes.size()));
}

void WriteGsm(const std::string& path, const std::vector<int16_t>& samples) {
  const std::string wav = path + ".source.wav";
  WriteLinearWav(wav, samples, 8000);
  if (WaveToGsm(wav, path) != 0) throw std::runtime_error("WaveToGsm failed for " + path);
  std::filesystem::remove(wav);
}

std::vector<uint8_t> MuLawSignal(size_t count) {
  std::vector<uint8_t> bytes(count);
  // 29 and 0x70 share no factor, so 112 successive bytes take 112 different low codes before the
  // pattern repeats. Odd positions set the sign bit: i = 4 gives 0x04, i = 5 gives 145 % 112 = 33,
  // so 0xA1.
  for (size_t i = 0; i < count; ++i) {
    // Codes 0x00-0x6F and 0x80-0xEF expand to at least 132 in magnitude: never silence.
    bytes[i] = static_cast<uint8_t>((i * 29 % 0x70) | (i % 2 == 0 ? 0x00 : 0x80));
  }
  return bytes;
}

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<int16_t> SamplesFrom(const std::vector<uint8_t>& bytes, size_t offset) {
  std::vector<int16_t> samples;
  // A lone last byte is dropped, and an offset past the end gives an empty result.
  for (size_t i = offset; i + 1 < bytes.size(); i += 2) {
    // Low byte first: 0x34, 0x12 becomes 0x1234, and 0xFF, 0xFF becomes -1.
    samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return samples;
}

}  // namespace

std::vector<int16_t> ConvertedSamples(const std::string& path, size_t headerSize) {
  return SamplesFrom(ReadAll(path), headerSize);
}

std::vector<int16_t> RawSamples(const std::string& path) { return SamplesFrom(ReadAll(path), 0); }

std::vector<int16_t> WithoutSilence(const std::vector<int16_t>& samples) {
  std::vector<int16_t> out;
  for (int16_t s : samples) {
    if (s != 0) out.push_back(s);
  }
  return out;
}

std::vector<int16_t> AtVolume(const std::vector<int16_t>& samples, int volume) {
  std::vector<int16_t> out;
  for (int16_t s : samples) {
    // At volume 127, 1001 becomes 500.5 and rounds to 501, and -1001 becomes -501.
    out.push_back(static_cast<int16_t>(std::lround(s * static_cast<double>(volume) / 254.0)));
  }
  return out;
}

bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step,
               int limitMilliseconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
  for (;;) {
    // Stepping and testing come before the deadline check, so even a limit of 0 gets one try, and
    // a condition met late in the last step still counts.
    if (step) step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace tellan::player::test
