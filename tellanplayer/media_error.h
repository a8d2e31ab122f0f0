#pragma once
// MediaError: what the media player throws when a command cannot be carried out (no file open, a
// file it cannot decode, no sound output). The window drops these, as the player's exception
// handler does with every error of the media player.
#include <stdexcept>
#include <string>

namespace tellan::player {

class MediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The sound output cannot be opened (no sound device, no sound server): the window says so in
// its status bar and stays usable.
class NoSoundOutput : public MediaError {
 public:
  using MediaError::MediaError;
};

}  // namespace tellan::player
