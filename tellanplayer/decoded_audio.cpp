/*
 * Wraps libsndfile in reads counted by frames and builds the sketch from them. SoundFile fixes the
 * rate, channel counts and length on opening; Read then moves forward from wherever the last Read
 * or Seek left the position. SketchSound opens a SoundFile of its own, so sketching does not move
 * the position of one being played.
 */
#include "tellanplayer/decoded_audio.h"

#include <algorithm>
#include <sndfile.h>

#include "tellanplayer/media_error.h"

namespace tellan::player {

struct SoundFile::Handle {
  SNDFILE* file = nullptr;
  // Also runs when the SoundFile constructor throws, because handle_ is already built by then;
  // file is still null if sf_open failed.
  ~Handle() {
    if (file != nullptr) sf_close(file);
  }
};

SoundFile::SoundFile(const std::string& path) : handle_(std::make_unique<Handle>()) {
  SF_INFO info{};
  handle_->file = sf_open(path.c_str(), SFM_READ, &info);
  if (handle_->file == nullptr) throw MediaError(path + ": " + sf_strerror(nullptr));
  if (info.channels < 1 || info.samplerate < 1) throw MediaError(path + ": no audio channels");
  // A float file may hold values beyond full scale; clip them instead of wrapping around.
  sf_command(handle_->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  sampleRate_ = info.samplerate;
  fileChannels_ = info.channels;
  channels_ = fileChannels_ <= 2 ? fileChannels_ : 1;
  frames_ = std::max<sf_count_t>(info.frames, 0);
}

// Defaulted here, where Handle is a complete type, as unique_ptr needs in order to delete it.
SoundFile::~SoundFile() = default;

int64_t SoundFile::Read(std::span<int16_t> out) {
  const auto wanted = static_cast<sf_count_t>(out.size()) / channels_;
  if (fileChannels_ == channels_) return sf_readf_short(handle_->file, out.data(), wanted);
  // Mixed down: the file's frames through a buffer of their own.
  chunk_.resize(static_cast<size_t>(wanted) * fileChannels_);
  const sf_count_t got = sf_readf_short(handle_->file, chunk_.data(), wanted);
  for (sf_count_t f = 0; f < got; ++f) {
    int64_t sum = 0;
    for (int c = 0; c < fileChannels_; ++c) sum += chunk_[f * fileChannels_ + c];
    // The division truncates toward zero: four channels holding 100, 200, 300 and 401 sum to 1001
    // and give 250.
    out[static_cast<size_t>(f)] = static_cast<int16_t>(sum / fileChannels_);
  }
  return std::max<sf_count_t>(got, 0);
}

bool SoundFile::Seek(int64_t frame) { return sf_seek(handle_->file, frame, SEEK_SET) >= 0; }

DecodedAudio SketchSound(const std::string& path) {
  SoundFile file(path);
  DecodedAudio sketch;
  sketch.sampleRate = file.SampleRate();
  sketch.channels = file.Channels();
  const int channels = file.Channels();
  const int64_t frames = file.Frames();
  // Grows the samples by a full run, reads into the new part, then trims to what was really read,
  // so a short read leaves no false silence behind.
  const auto readRun = [&](int64_t count) {
    const size_t at = sketch.samples.size();
    sketch.samples.resize(at + static_cast<size_t>(count) * channels);
    const int64_t got = file.Read(std::span(sketch.samples).subspan(at));
    sketch.samples.resize(at + static_cast<size_t>(got) * channels);
    return got;
  };
  if (frames <= kSketchWholeFrames) {
    // A damaged tail keeps what came before it.
    while (readRun(4096) > 0) {
    }
    return sketch;
  }
  sketch.samples.reserve(static_cast<size_t>(kSketchBlocks) * kSketchBlockFrames * channels);
  for (int block = 0; block < kSketchBlocks; ++block) {
    // A file here has over 262144 frames, so blocks start at least 64 frames apart and runs of 32
    // neither overlap nor pass the end. With 1000000 frames, block 1 starts at 244 and block 4095
    // at 999755.
    if (!file.Seek(block * frames / kSketchBlocks)) break;
    readRun(kSketchBlockFrames);
  }
  return sketch;
}

}  // namespace tellan::player
