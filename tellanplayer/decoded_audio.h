#pragma once
// Sound files as the player reads them. libsndfile reads every container and coding a user is
// likely to open (linear PCM, mu-law and A-law, GSM 06.10 in WAV, float, ...) and turns it into
// 16-bit linear samples.
//
// A file is played as it is read (SoundFile: a block at a time, on the audio thread), never read
// whole: a file may be any size (a 3 GB WAV is as quick to open as a short one). What the window
// draws is a sketch of it (SketchSound): the whole sound of a short file, an even sample of a
// long one, read in a bounded time.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tellan::player {

// Samples in memory: a sketch of a file, for drawing it.
struct DecodedAudio {
  int sampleRate = 0;
  int channels = 0;              // 1 or 2
  std::vector<int16_t> samples;  // interleaved, channels per frame

  int64_t Frames() const {
    return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0;
  }
};

// One open sound file, read forwards from a position. A file with more than two channels is
// mixed down to one. Not thread-safe: one reader at a time.
class SoundFile {
 public:
  // Opens `path` and reads its header. Throws MediaError with libsndfile's reason when the file
  // cannot be opened or holds no audio.
  explicit SoundFile(const std::string& path);
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  int SampleRate() const { return sampleRate_; }
  int Channels() const { return channels_; }
  // The frames the file holds, as libsndfile counts them from its header and size.
  int64_t Frames() const { return frames_; }

  // Reads whole frames from the position into `out` (its size a multiple of Channels()) and
  // moves on past them. Returns the frames read: fewer than asked at the end of the file or
  // where its sound cannot be decoded.
  int64_t Read(std::span<int16_t> out);
  // Goes to `frame` (0 .. Frames()). False when the file cannot go there.
  bool Seek(int64_t frame);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  int sampleRate_ = 0;
  int channels_ = 0;      // as played: 1 or 2
  int fileChannels_ = 0;  // as stored
  int64_t frames_ = 0;
  std::vector<int16_t> chunk_;  // for mixing down
};

// The whole file up to kSketchWholeFrames frames; a longer one as kSketchBlocks runs of
// kSketchBlockFrames frames spread evenly over it. Throws MediaError as SoundFile does.
inline constexpr int64_t kSketchWholeFrames = 1 << 18;  // 32 s at 8000 per second
inline constexpr int kSketchBlocks = 4096;
inline constexpr int kSketchBlockFrames = 32;
DecodedAudio SketchSound(const std::string& path);

}  // namespace tellan::player
