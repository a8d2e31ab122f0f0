#include "tellanplayer/media_player.h"

#include <algorithm>
#include <array>
#include <utility>

#include "tellanplayer/media_error.h"

namespace tellan::player {

std::string_view ModeName(PlayerMode mode) {
  static constexpr std::array<std::string_view, 7> kNames = {
      "Not ready", "Stopped", "Playing", "Recording", "Seeking", "Paused", "Open"};
  const auto index = static_cast<size_t>(mode);
  return index < kNames.size() ? kNames[index] : std::string_view();
}

int16_t ScaleSample(int16_t sample, int volume) {
  // Rounded half away from zero, in integers: |sample * volume| < 2^23, no overflow.
  const int32_t product = 2 * int32_t{sample} * volume;
  const int32_t half = product >= 0 ? kMaxVolume : -kMaxVolume;
  return static_cast<int16_t>((product + half) / (2 * kMaxVolume));
}

// The file as the audio thread plays it, read a buffer at a time, and where the play has got to.
class MediaPlayer::Source final : public AudioSource {
 public:
  Source(std::unique_ptr<SoundFile> file, const std::atomic<int>& volume,
         std::function<void()> wake)
      : file_(std::move(file)), frames_(file_->Frames()), volume_(volume), wake_(std::move(wake)) {}

  void Fill(std::span<int16_t> out) override {
    const auto channels = static_cast<size_t>(file_->Channels());
    int64_t frame = frame_.load(std::memory_order_relaxed);
    if (frame >= frames_) {
      // A whole buffer of silence has gone out after the last sample, so the device has been
      // given everything to play: tell the owner once.
      std::fill(out.begin(), out.end(), int16_t{0});
      if (!ended_.exchange(true, std::memory_order_release) && wake_) wake_();
      return;
    }
    const int64_t room = static_cast<int64_t>(out.size() / channels);
    const int64_t wanted = std::min(room, frames_ - frame);
    const int64_t got = file_->Read(out.first(static_cast<size_t>(wanted) * channels));
    const int volume = volume_.load(std::memory_order_relaxed);
    const auto samples = static_cast<size_t>(got) * channels;
    for (size_t i = 0; i < samples; ++i) out[i] = ScaleSample(out[i], volume);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(samples), out.end(), int16_t{0});
    // Where the file gives no more than it said it holds, the play is over.
    frame_.store(got < wanted ? frames_ : frame + got, std::memory_order_relaxed);
  }

  int64_t Frame() const { return frame_.load(std::memory_order_relaxed); }
  int64_t Frames() const { return frames_; }
  int Rate() const { return file_->SampleRate(); }
  int Channels() const { return file_->Channels(); }
  bool AtEnd() const { return Frame() >= frames_; }
  // Called with the audio thread held off (or not running).
  void Seek(int64_t frame) {
    frame_.store(file_->Seek(frame) ? frame : frames_, std::memory_order_relaxed);
    ended_.store(false, std::memory_order_relaxed);
  }
  // Acquire pairs with the release in Fill; the owner closes the device next anyway, which
  // joins the audio thread.
  bool Ended() const { return ended_.load(std::memory_order_acquire); }

 private:
  std::unique_ptr<SoundFile> file_;  // read by the audio thread while the device runs
  const int64_t frames_;
  const std::atomic<int>& volume_;
  std::function<void()> wake_;
  // Written by the audio thread while the device runs and by the owner only while the device is
  // locked or closed, so plain relaxed accesses see a consistent value; readers on the owner's
  // thread only display it.
  std::atomic<int64_t> frame_{0};
  std::atomic<bool> ended_{false};
};

MediaPlayer::MediaPlayer(Options options) : options_(std::move(options)) {}

MediaPlayer::~MediaPlayer() { CloseOutput(); }

bool MediaPlayer::BeginCommand(bool interrupts) {
  const bool watched = std::exchange(notify_, false);
  if (playWatched_ && (interrupts || watched)) {
    playWatched_ = false;
    Post(interrupts ? NotifyResult::Aborted : NotifyResult::Superseded);
  }
  return watched;
}

void MediaPlayer::Post(NotifyResult result) {
  posted_.push_back(result);
  if (options_.wake) options_.wake();
}

void MediaPlayer::RequireOpen(const char* command) const {
  if (mode_ == PlayerMode::NotReady) throw MediaError(std::string(command) + ": no file is open");
}

void MediaPlayer::CloseOutput() { output_.reset(); }

void MediaPlayer::Open(const std::string& path) {
  const bool watched = BeginCommand(true);
  CloseOutput();
  source_.reset();
  audio_.reset();
  fileName_ = path;
  mode_ = PlayerMode::NotReady;
  try {
    auto file = std::make_unique<SoundFile>(path);
    audio_ = std::make_shared<const DecodedAudio>(SketchSound(path));
    source_ = std::make_unique<Source>(std::move(file), volume_, options_.wake);
  } catch (const MediaError&) {
    audio_.reset();
    if (watched) Post(NotifyResult::Failure);
    throw;
  }
  mode_ = PlayerMode::Stopped;
  if (watched) Post(NotifyResult::Successful);
}

void MediaPlayer::Close() {
  const bool watched = BeginCommand(true);
  CloseOutput();
  source_.reset();
  audio_.reset();
  fileName_.clear();
  mode_ = PlayerMode::NotReady;
  if (watched) Post(NotifyResult::Successful);
}

void MediaPlayer::Play() {
  const bool watched = BeginCommand(false);
  if (mode_ == PlayerMode::NotReady) {
    if (watched) Post(NotifyResult::Failure);
    RequireOpen("play");
  }
  switch (mode_) {
    case PlayerMode::Playing: break;
    case PlayerMode::Paused: Resume(); break;
    default:
      if (source_->AtEnd()) {
        // Nothing left to play: the play is over as soon as it starts.
        if (watched) Post(NotifyResult::Successful);
        return;
      }
      try {
        output_ = std::make_unique<AudioOutput>(source_->Rate(), source_->Channels(), *source_,
                                                options_.device);
      } catch (const MediaError&) {
        if (watched) Post(NotifyResult::Failure);
        throw;
      }
      source_->Seek(source_->Frame());  // a fresh play has not ended yet
      output_->SetPaused(false);
      mode_ = PlayerMode::Playing;
      break;
  }
  if (watched) playWatched_ = true;
}

void MediaPlayer::Pause() {
  const bool watched = BeginCommand(mode_ == PlayerMode::Playing);
  if (mode_ == PlayerMode::NotReady) {
    if (watched) Post(NotifyResult::Failure);
    RequireOpen("pause");
  }
  if (mode_ == PlayerMode::Playing) {
    output_->SetPaused(true);
    mode_ = PlayerMode::Paused;
  } else if (mode_ == PlayerMode::Paused) {
    Resume();
  }
  if (watched) Post(NotifyResult::Successful);
}

void MediaPlayer::Resume() {
  output_->SetPaused(false);
  mode_ = PlayerMode::Playing;
  // A play paused just as it ended woke the owner while it was paused, which ProcessEvents
  // ignored: wake it again to finish the play.
  if (source_->Ended() && options_.wake) options_.wake();
}

void MediaPlayer::Stop() {
  const bool watched = BeginCommand(true);
  if (mode_ == PlayerMode::NotReady) {
    if (watched) Post(NotifyResult::Failure);
    RequireOpen("stop");
  }
  CloseOutput();
  mode_ = PlayerMode::Stopped;
  if (watched) Post(NotifyResult::Successful);
}

int64_t MediaPlayer::Length() const {
  return source_ ? source_->Frames() * 1000 / source_->Rate() : 0;
}

int64_t MediaPlayer::Position() const {
  return source_ ? source_->Frame() * 1000 / source_->Rate() : 0;
}

void MediaPlayer::SetPosition(int64_t milliseconds) {
  RequireOpen("seek");
  const int64_t frames = source_->Frames();
  const int64_t wanted = std::clamp<int64_t>(milliseconds, 0, Length());
  const int64_t frame = std::min(frames, wanted * source_->Rate() / 1000);
  if (output_) {
    AudioOutput::Lock lock(*output_);
    source_->Seek(frame);
  } else {
    source_->Seek(frame);
  }
}

void MediaPlayer::SetVolume(int volume) {
  volume_.store(std::clamp(volume, 0, kMaxVolume), std::memory_order_relaxed);
}

void MediaPlayer::ProcessEvents() {
  if (mode_ == PlayerMode::Playing && source_->Ended()) {
    CloseOutput();
    mode_ = PlayerMode::Stopped;
    if (std::exchange(playWatched_, false)) posted_.push_back(NotifyResult::Successful);
  }
  // Handlers may issue commands, which post again and wake the owner for another round.
  std::vector<NotifyResult> batch;
  batch.swap(posted_);
  for (const NotifyResult result : batch) {
    if (handler_) handler_(result);
  }
}

}  // namespace tellan::player
