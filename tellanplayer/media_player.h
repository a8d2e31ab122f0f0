#pragma once
// MediaPlayer: the player's own media player. It opens one sound file, plays it through an
// AudioOutput, pauses, resumes, stops, reports and moves the position, and tells its owner when
// a command it was asked to watch has completed, the way the desktop's media player component
// does.
//
// Threads: every member is called on one thread, the owner's. The audio thread only reads the
// samples, advances the position and, at the end of the file, calls `wake`. The owner then calls
// ProcessEvents() on its own thread, which finishes the play and delivers notifications; so
// notifications always arrive later, from ProcessEvents, never from inside a command.
//
// Modes (numbers and names as the component reports them):
//   0 "Not ready"  nothing open          1 "Stopped"   open, not playing
//   2 "Playing"                          5 "Paused"    the output open and held
//   3 "Recording", 4 "Seeking", 6 "Open" are never entered by this player.
//
// Notifications: SetNotify(true) asks that the next command report its completion. Play
// completes when the file ends (Successful) or when it is interrupted by Pause, Stop, Open or
// Close (Aborted), or replaced by a newer watched command (Superseded); every other command
// completes at once (Successful, or Failure when it throws). Each command consumes the request.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tellanplayer/audio_output.h"
#include "tellanplayer/decoded_audio.h"

namespace tellan::player {

enum class PlayerMode { NotReady = 0, Stopped, Playing, Recording, Seeking, Paused, Open };
std::string_view ModeName(PlayerMode mode);

enum class NotifyResult { Successful, Superseded, Aborted, Failure };

// The output volume: 0 (silent) to kMaxVolume (the file's own level), linear in amplitude.
inline constexpr int kMaxVolume = 254;
// A sample at `volume`: sample * volume / kMaxVolume, rounded to the nearest.
int16_t ScaleSample(int16_t sample, int volume);

class MediaPlayer {
 public:
  struct Options {
    std::string device;          // SDL output device name; empty: the default output
    std::function<void()> wake;  // called on any thread when ProcessEvents has work; may be empty
  };

  explicit MediaPlayer(Options options = {});
  ~MediaPlayer();

  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  // Closes what is open, then opens `path` (its header, and a sketch of its sound: the file is
  // played as it is read, never read whole); afterwards the mode is Stopped at position 0.
  // Throws MediaError (the player is then closed).
  void Open(const std::string& path);
  // Stops and forgets the file. Nothing to close is no error.
  void Close();
  // Stopped: plays from the position (from the end, completes at once). Paused: resumes.
  // Playing: nothing. Throws MediaError when nothing is open or the output cannot be opened.
  void Play();
  // Playing -> Paused, Paused -> Playing (resumes); Stopped: nothing. Throws when nothing is open.
  void Pause();
  // Playing or Paused -> Stopped; the position stays where the play was. Throws when nothing is
  // open.
  void Stop();

  PlayerMode Mode() const { return mode_; }
  const std::string& FileName() const { return fileName_; }
  // Milliseconds; 0 when nothing is open.
  int64_t Length() const;
  int64_t Position() const;
  // Moves to `milliseconds` (limited to 0 .. Length()); the mode stays as it is, so a play goes
  // on from there. Throws when nothing is open.
  void SetPosition(int64_t milliseconds);

  // 0 .. kMaxVolume; other values are limited to that range. Takes effect at once.
  void SetVolume(int volume);
  int Volume() const { return volume_.load(std::memory_order_relaxed); }

  void SetNotify(bool notify) { notify_ = notify; }
  bool Notify() const { return notify_; }
  void SetNotifyHandler(std::function<void(NotifyResult)> handler) {
    handler_ = std::move(handler);
  }

  // A sketch of the file's sound for drawing it (SketchSound); null when nothing is open.
  std::shared_ptr<const DecodedAudio> Audio() const { return audio_; }

  // Finishes a play that reached the end, then delivers the notifications posted so far.
  void ProcessEvents();

 private:
  class Source;

  // Takes the notify request for a command; settles a watched play the command interrupts
  // (interrupts) or replaces (a new watched command). Returns whether the command is watched.
  bool BeginCommand(bool interrupts);
  void Post(NotifyResult result);
  void RequireOpen(const char* command) const;
  void CloseOutput();
  void Resume();

  Options options_;
  std::shared_ptr<const DecodedAudio> audio_;
  std::string fileName_;
  PlayerMode mode_ = PlayerMode::NotReady;
  std::unique_ptr<Source> source_;
  std::unique_ptr<AudioOutput> output_;
  // The volume is read by the audio thread at every buffer; relaxed, as a late change only
  // takes effect one buffer later.
  std::atomic<int> volume_{kMaxVolume};

  std::function<void(NotifyResult)> handler_;
  bool notify_ = false;
  bool playWatched_ = false;  // the running play reports its end
  std::vector<NotifyResult> posted_;
};

}  // namespace tellan::player
