#pragma once
// A sound file decoded whole into 16-bit samples. libsndfile reads every container and coding a
// user is likely to open (linear PCM, mu-law and A-law, GSM 06.10 in WAV, float, ...) and turns
// it into 16-bit linear samples. Voice recordings at 8000 samples per second are small (under
// 1 MB a minute), so the player keeps the whole file in memory and seeks by index.
#include <cstdint>
#include <string>
#include <vector>

namespace tellan::player {

struct DecodedAudio {
  int sampleRate = 0;
  int channels = 0;              // 1 or 2: a file with more channels is mixed down to one
  std::vector<int16_t> samples;  // interleaved, channels per frame

  int64_t Frames() const {
    return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0;
  }
};

// Reads `path` to the end. Throws MediaError with libsndfile's reason when the file cannot be
// opened or decoded.
DecodedAudio DecodeAudioFile(const std::string& path);

}  // namespace tellan::player
