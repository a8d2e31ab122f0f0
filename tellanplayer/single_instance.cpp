#include "tellanplayer/single_instance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tellan::player {

std::unique_ptr<SingleInstance> SingleInstance::Acquire(const QString& lockFile) {
  const QByteArray path = QFile::encodeName(lockFile);
  // O_NOFOLLOW: the lock is our own file, never whatever a link points to.
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unique_ptr<SingleInstance>(new SingleInstance(-1));
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(fd));
}

QString SingleInstance::DefaultLockFile() {
  // Qt makes sure the runtime folder exists, belongs to the user and is private (0700).
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  return folder + QStringLiteral("/tellanplayer.lock");
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

}  // namespace tellan::player
