#pragma once
// One player per user at a time. The running player holds an exclusive lock (flock) on a file in
// the user's runtime folder; the system drops the lock when the process ends, however it ends,
// so a crashed player never keeps the next one from starting.
#include <QString>
#include <memory>

namespace tellan::player {

class SingleInstance {
 public:
  // Takes the lock on `lockFile` (created 0600 when missing). Null when another holder has it,
  // or when the file cannot be opened (then the player cannot tell and starts).
  static std::unique_ptr<SingleInstance> Acquire(const QString& lockFile);
  // The user's lock file: "tellanplayer.lock" in the runtime folder ($XDG_RUNTIME_DIR).
  static QString DefaultLockFile();

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when the lock could not be checked (the file did not open): the player runs anyway.
  bool Unchecked() const { return fd_ < 0; }

 private:
  explicit SingleInstance(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace tellan::player
