#pragma once
// AudioOutput: one open sound output device of SDL, pulling 16-bit samples from a source on
// SDL's audio thread. SDL picks the system's output (PipeWire, PulseAudio, ALSA, ...); its
// "disk" driver (SDL_AUDIODRIVER=disk) writes what would be played to a raw file instead
// (SDL_DISKAUDIOFILE, truncated when a device opens), which is how the player is tested without
// a sound card.
#include <cstdint>
#include <span>
#include <string>

namespace tellan::player {

// What the device plays. Fill runs on SDL's audio thread, never at the same time as code that
// holds the device's lock (AudioOutput::Lock).
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Writes exactly out.size() samples (interleaved frames).
  virtual void Fill(std::span<int16_t> out) = 0;
};

class AudioOutput {
 public:
  // Opens the default output, or the device named `device`, for `rate` samples per second and
  // `channels` interleaved channels of signed 16-bit samples (SDL converts for the hardware).
  // The device starts paused. Throws MediaError when SDL has no output to give.
  AudioOutput(int rate, int channels, AudioSource& source, const std::string& device = {});
  // Closes the device; when it returns, the source is no longer called.
  ~AudioOutput();

  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Paused, the device plays silence and does not call the source.
  void SetPaused(bool paused);

  // Holds the audio thread off while alive, so the source's state can change between two Fills.
  class Lock {
   public:
    explicit Lock(AudioOutput& output);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    uint32_t device_;
  };

 private:
  static void Callback(void* userdata, uint8_t* stream, int length);

  AudioSource& source_;
  uint32_t device_ = 0;
};

}  // namespace tellan::player
