#include "tellanplayer/decoded_audio.h"

#include <limits>
#include <memory>
#include <sndfile.h>

#include "tellanplayer/media_error.h"

namespace tellan::player {

namespace {

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// Frames read per call; the buffer holds this many frames of every channel.
constexpr sf_count_t kChunkFrames = 4096;

}  // namespace

DecodedAudio DecodeAudioFile(const std::string& path) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) throw MediaError(path + ": " + sf_strerror(nullptr));
  if (info.channels < 1 || info.samplerate < 1) throw MediaError(path + ": no audio channels");
  // A float file may hold values beyond full scale; clip them instead of wrapping around.
  sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

  DecodedAudio audio;
  audio.sampleRate = info.samplerate;
  const int fileChannels = info.channels;
  audio.channels = fileChannels <= 2 ? fileChannels : 1;
  // The frame count in the header is a hint only: a recording cut short says more than it holds.
  if (info.frames > 0 && info.frames < std::numeric_limits<int32_t>::max() / 2) {
    audio.samples.reserve(static_cast<size_t>(info.frames) * audio.channels);
  }

  std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames) * fileChannels);
  for (;;) {
    const sf_count_t frames = sf_readf_short(file.get(), chunk.data(), kChunkFrames);
    if (frames <= 0) break;
    if (fileChannels == audio.channels) {
      audio.samples.insert(audio.samples.end(), chunk.begin(),
                           chunk.begin() + frames * fileChannels);
      continue;
    }
    for (sf_count_t f = 0; f < frames; ++f) {
      int64_t sum = 0;
      for (int c = 0; c < fileChannels; ++c) sum += chunk[f * fileChannels + c];
      audio.samples.push_back(static_cast<int16_t>(sum / fileChannels));
    }
  }
  // A damaged tail keeps what came before it; only a file that gives nothing at all fails.
  if (audio.samples.empty() && sf_error(file.get()) != SF_ERR_NO_ERROR) {
    throw MediaError(path + ": " + sf_strerror(file.get()));
  }
  return audio;
}

}  // namespace tellan::player
