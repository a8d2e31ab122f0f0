#pragma once
// Helpers for the player's tests: a private folder per test, sound files made by the test
// (linear and mu-law WAV, SIG, GSM), the raw output SDL's disk driver wrote, and waiting on a
// condition with a generous limit.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tellan::player::test {

// A folder of its own, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A sound that never touches zero, so silence in an output (before the play, during a pause,
// after the end) can be told from the sound itself: alternating signs, magnitudes 1000 to 20000.
std::vector<int16_t> TestSignal(size_t frames, int channels = 1, uint32_t seed = 1);

// Sound files written with libsndfile (WAV, linear 16-bit or mu-law).
void WriteLinearWav(const std::string& path, const std::vector<int16_t>& samples, int rate,
                    int channels = 1);
void WriteMuLawWav(const std::string& path, const std::vector<uint8_t>& muLawBytes);
// A SIG file: the 138-byte header, then the mu-law bytes.
void WriteSig(const std::string& path, const std::vector<uint8_t>& muLawBytes);
// A GSM file made from the samples by the library's own WaveToGsm.
void WriteGsm(const std::string& path, const std::vector<int16_t>& samples);
// Mu-law bytes of a signal that never expands to zero.
std::vector<uint8_t> MuLawSignal(size_t count);

// The samples of a WAV file the library's conversions write: everything after the header.
std::vector<int16_t> ConvertedSamples(const std::string& path, size_t headerSize);

// The 16-bit samples in a raw file (what SDL's disk driver writes); empty when it is missing.
std::vector<int16_t> RawSamples(const std::string& path);
// The samples with every zero taken out: the sound the output played, without its silences.
std::vector<int16_t> WithoutSilence(const std::vector<int16_t>& samples);
// The samples as heard at `volume` (0..254): sample * volume / 254 rounded half away from zero.
std::vector<int16_t> AtVolume(const std::vector<int16_t>& samples, int volume);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Calls `step` and tests `done` until `done` holds or `limit` passes; returns whether it held.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step,
               int limitMilliseconds = 30000);

}  // namespace tellan::player::test
