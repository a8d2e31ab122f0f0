/*
 * Reads and writes mono sound at 8000 samples per second through libsndfile. Both functions put a
 * reason in `error`, if given, and rely on SndFile to close the handle on every return path.
 */
#include "tellansim/line/line_wav.h"

#include <sndfile.h>

namespace tellan::sim {

namespace {

constexpr int kLineRate = 8000;

void Report(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// Closes a libsndfile handle when the scope ends.
struct SndFile {
  SNDFILE* file = nullptr;
  ~SndFile() {
    if (file != nullptr) sf_close(file);
  }
};

}  // namespace

std::optional<std::vector<std::int16_t>> ReadLineWav(const std::string& path, std::string* error) {
  SF_INFO info{};
  SndFile f{sf_open(path.c_str(), SFM_READ, &info)};
  if (f.file == nullptr) {
    // No handle exists after a failed open, so the null argument asks for the library's last open
    // error.
    Report(error, path + ": " + sf_strerror(nullptr));
    return std::nullopt;
  }
  if (info.samplerate != kLineRate || info.channels != 1) {
    Report(error, path + ": not 8000 samples per second, mono (" + std::to_string(info.samplerate) +
                      " Hz, " + std::to_string(info.channels) + " channels)");
    return std::nullopt;
  }
  std::vector<std::int16_t> samples;
  std::int16_t chunk[4096];
  for (;;) {
    const sf_count_t got = sf_read_short(f.file, chunk, static_cast<sf_count_t>(std::size(chunk)));
    // Zero can mean the end or a failure, so sf_error decides after the loop whether the samples
    // are complete.
    if (got <= 0) break;
    samples.insert(samples.end(), chunk, chunk + got);
  }
  if (sf_error(f.file) != SF_ERR_NO_ERROR) {
    Report(error, path + ": " + sf_strerror(f.file));
    return std::nullopt;
  }
  return samples;
}

bool WriteLineWav(const std::string& path, std::span<const std::int16_t> samples,
                  std::string* error) {
  SF_INFO info{};
  info.samplerate = kLineRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SndFile f{sf_open(path.c_str(), SFM_WRITE, &info)};
  if (f.file == nullptr) {
    Report(error, path + ": " + sf_strerror(nullptr));
    return false;
  }
  const auto count = static_cast<sf_count_t>(samples.size());
  // An empty span skips the write and succeeds; a short count, as on a full disk, fails.
  if (count > 0 && sf_write_short(f.file, samples.data(), count) != count) {
    Report(error, path + ": " + sf_strerror(f.file));
    return false;
  }
  return true;
}

}  // namespace tellan::sim
