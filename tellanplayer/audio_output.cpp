#include "tellanplayer/audio_output.h"

#include <SDL.h>
#include <algorithm>
#include <bit>

#include "tellanplayer/media_error.h"

namespace tellan::player {

namespace {

// About 20 ms of sound per callback (a power of two, as SDL prefers): short enough for the
// position to follow the play closely, long enough not to keep the audio thread busy.
uint16_t BufferFrames(int rate) {
  const unsigned wanted = static_cast<unsigned>(rate > 0 ? rate : 8000) / 50;
  return static_cast<uint16_t>(std::clamp(std::bit_floor(wanted == 0 ? 1u : wanted), 64u, 4096u));
}

}  // namespace

AudioOutput::AudioOutput(int rate, int channels, AudioSource& source, const std::string& device)
    : source_(source) {
  // SDL counts the subsystem's users: each output holds it while it lives.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    throw NoSoundOutput(std::string("no sound output: ") + SDL_GetError());
  }
  SDL_AudioSpec wanted{};
  wanted.freq = rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = static_cast<Uint8>(channels);
  wanted.samples = BufferFrames(rate);
  wanted.callback = &AudioOutput::Callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts between this format and the hardware's itself.
  device_ =
      SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &wanted, &obtained, 0);
  if (device_ == 0) {
    const std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw NoSoundOutput("cannot open the sound output: " + reason);
  }
}

AudioOutput::~AudioOutput() {
  SDL_CloseAudioDevice(device_);  // waits for the audio thread to end
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::SetPaused(bool paused) { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

void AudioOutput::Callback(void* userdata, uint8_t* stream, int length) {
  auto* self = static_cast<AudioOutput*>(userdata);
  // The format is AUDIO_S16SYS, so the stream is whole 16-bit samples, suitably aligned by SDL.
  self->source_.Fill(
      std::span(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / sizeof(int16_t)));
}

AudioOutput::Lock::Lock(AudioOutput& output) : device_(output.device_) {
  SDL_LockAudioDevice(device_);
}

AudioOutput::Lock::~Lock() { SDL_UnlockAudioDevice(device_); }

}  // namespace tellan::player
