#include "tellanlib200/audiofiles/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tellan {

namespace {
// Large enough that a conversion's block reads and writes go straight through, small enough
// that many open play and record files cost little.
constexpr size_t kBufferBytes = 64 * 1024;

int NotRegularError(const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : EINVAL; }

// A name with a NUL in it names no file: the system would take only the part before the NUL
// ("1.wav\0junk" would open 1.wav), so such a name is refused before it reaches the system.
bool NamesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

// Opens `path` with `flags` if it is a regular file, without ever waiting on the open: O_NONBLOCK
// lets a FIFO open at once (or fail with ENXIO), and the file is looked at before it is opened,
// so a device is not even opened, then again once open, in case the path changed in between.
// With O_CREAT, `created` tells whether the open made the file (it did not exist before).
// Returns the descriptor in blocking mode, or -1 with errno set.
int OpenRegular(const std::string& path, int flags, bool* created = nullptr) {
  if (NamesNoFile(path)) {
    errno = EINVAL;
    return -1;
  }
  struct stat st = {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = NotRegularError(st);
    return -1;
  }
  const int always = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  if (created != nullptr && (flags & O_CREAT) != 0) {
    // First as a new file, so that the caller learns whether it made it; an existing one is then
    // opened as it is, and a link to no file yet makes its file as a plain open would (not
    // counted as made here: the name was there before).
    fd = ::open(path.c_str(), flags | O_EXCL | always, 0666);
    *created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), (flags & ~O_CREAT) | always);
    if (fd < 0 && errno == ENOENT) fd = ::open(path.c_str(), flags | always, 0666);
  } else {
    fd = ::open(path.c_str(), flags | always, 0666);
  }
  if (fd < 0) return -1;
  const int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : NotRegularError(st);
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  // Regular files never wait; the flag goes so that nothing later reads it as "try again".
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::FILE* Stream(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

}  // namespace

File::File(std::FILE* stream) : stream_(stream) {
  if (!stream_) return;
  std::setvbuf(stream_.get(), nullptr, _IOFBF, kBufferBytes);
  struct stat st = {};
  if (::fstat(fileno(stream_.get()), &st) == 0) {
    device_ = static_cast<std::uint64_t>(st.st_dev);
    inode_ = static_cast<std::uint64_t>(st.st_ino);
  }
}

File File::OpenForReading(const std::string& path) {
  return File(Stream(OpenRegular(path, O_RDONLY), "rb"));
}

File File::CreateOrTruncate(const std::string& path) {
  // Emptied only once it is known to be a regular file: O_TRUNC at the open would empty it first.
  const int fd = OpenRegular(path, O_WRONLY | O_CREAT);
  if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return File();
  }
  return File(Stream(fd, "wb"));
}

File File::OpenOrCreate(const std::string& path) {
  bool created = false;
  File file(Stream(OpenRegular(path, O_WRONLY | O_CREAT, &created), "wb"));
  file.created_ = file.IsOpen() && created;
  return file;
}

File File::OpenForUpdate(const std::string& path) {
  return File(Stream(OpenRegular(path, O_RDWR), "r+b"));
}

size_t File::Read(std::span<uint8_t> out) {
  if (!stream_ || out.empty()) return 0;
  return std::fread(out.data(), 1, out.size(), stream_.get());
}

bool File::Seek(uint64_t offset) {
  if (!stream_ || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return fseeko(stream_.get(), static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool File::Write(std::span<const uint8_t> bytes) {
  if (!stream_) {
    errno = EBADF;
    return false;
  }
  if (bytes.empty()) return true;
  return std::fwrite(bytes.data(), 1, bytes.size(), stream_.get()) == bytes.size();
}

bool File::Flush() { return stream_ && std::fflush(stream_.get()) == 0; }

bool File::Truncate() {
  if (!Flush()) return false;
  return ::ftruncate(fileno(stream_.get()), 0) == 0 && Rewind();
}

std::optional<uint64_t> File::Size() {
  if (!stream_ || !Flush()) return std::nullopt;
  struct stat st = {};
  if (fstat(fileno(stream_.get()), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

bool File::IsSameFileAs(const std::string& path) const {
  struct stat mine = {};
  struct stat other = {};
  if (!stream_ || NamesNoFile(path) || fstat(fileno(stream_.get()), &mine) != 0) return false;
  if (stat(path.c_str(), &other) != 0) return false;
  return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

bool File::IsSameFileAs(const File& other) const {
  return stream_ && other.stream_ && device_ == other.device_ && inode_ == other.inode_;
}

bool File::Close() {
  if (!stream_) return true;
  return std::fclose(stream_.release()) == 0;
}

bool IsSpecialFile(const std::string& path) {
  struct stat st = {};
  return !NamesNoFile(path) && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace tellan
