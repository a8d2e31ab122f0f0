#pragma once
// The sound files of the simulated lines: WAV files of 8000 samples per second, one channel,
// read and written with libsndfile.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tellan::sim {

// The samples of a WAV file of 8000 samples per second and one channel, as 16-bit linear
// samples whatever the file's sample format. Nullopt, with a reason in `error`, when the file
// cannot be read or has another rate or channel count.
std::optional<std::vector<std::int16_t>> ReadLineWav(const std::string& path, std::string* error);

// Writes `samples` as a 16-bit PCM WAV file of 8000 samples per second, one channel. False, with
// a reason in `error`, when the file cannot be written completely.
bool WriteLineWav(const std::string& path, std::span<const std::int16_t> samples,
                  std::string* error);

}  // namespace tellan::sim
