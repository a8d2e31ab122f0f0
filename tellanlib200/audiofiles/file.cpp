#include "tellanlib200/audiofiles/file.h"

#include <sys/stat.h>

#include <cerrno>

namespace tellan {

namespace {
// Large enough that a conversion's block reads and writes go straight through, small enough
// that many open play and record files cost little.
constexpr size_t kBufferBytes = 64 * 1024;
}  // namespace

File::File(std::FILE* stream) : stream_(stream) {
  if (stream_) std::setvbuf(stream_.get(), nullptr, _IOFBF, kBufferBytes);
}

File File::OpenForReading(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  // A folder opens for reading here but gives no bytes; it is no file to read.
  struct stat st = {};
  if (file.IsOpen() && fstat(fileno(file.stream_.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
    file.Close();
    errno = EISDIR;
  }
  return file;
}

File File::CreateOrTruncate(const std::string& path) {
  return File(std::fopen(path.c_str(), "wb"));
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

std::optional<uint64_t> File::Size() {
  if (!stream_ || !Flush()) return std::nullopt;
  struct stat st = {};
  if (fstat(fileno(stream_.get()), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

bool File::IsSameFileAs(const std::string& path) const {
  struct stat mine = {};
  struct stat other = {};
  if (!stream_ || fstat(fileno(stream_.get()), &mine) != 0) return false;
  if (stat(path.c_str(), &other) != 0) return false;
  return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

bool File::IsRegularFile() const {
  struct stat st = {};
  return stream_ && fstat(fileno(stream_.get()), &st) == 0 && S_ISREG(st.st_mode);
}

bool File::Close() {
  if (!stream_) return true;
  return std::fclose(stream_.release()) == 0;
}

}  // namespace tellan
