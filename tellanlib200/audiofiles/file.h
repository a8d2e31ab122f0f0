#pragma once
// File: an open audio file, owned by one caller at a time and closed when it goes out of scope.
// Reads and writes are buffered; a write reports failure as soon as the system refuses bytes, and
// Flush()/Close() report bytes that were accepted into the buffer but could not reach the disk.
//
// Audio files are regular files only. A folder, a device (/dev/zero never ends), a FIFO or a
// socket is refused when it is opened, and the open itself never waits: a FIFO with no writer or
// reader on the other side would hold it for ever. A name with a NUL in it is refused (EINVAL):
// the system would read it only up to the NUL and open another file than the one named.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tellanlib200/audiofiles/byte_source.h"

namespace tellan {

class File final : public ByteSource, public ByteSink {
 public:
  File() = default;
  // Opens an existing regular file for reading. !IsOpen() on failure, with errno set (EISDIR for
  // a folder, EINVAL for any other file that is not a regular file).
  static File OpenForReading(const std::string& path);
  // Creates the file, or empties an existing regular file, for writing. An existing path that is
  // not a regular file is refused as above and left as it is. !IsOpen() on failure.
  static File CreateOrTruncate(const std::string& path);
  // Creates the file, or opens an existing regular file, for writing, leaving its bytes as they
  // are: a caller that must first learn which file it opened (IsSameFileAs) empties it later with
  // Truncate(). Refuses what is not a regular file as above. !IsOpen() on failure. Created()
  // tells whether the open made the file, so that a caller who gives up can remove what it made
  // and nothing else.
  static File OpenOrCreate(const std::string& path);
  // Opens an existing regular file for reading and writing in place. !IsOpen() on failure.
  static File OpenForUpdate(const std::string& path);
  // A file over a stream the caller made (a memory stream, fopencookie): a test stands in for a
  // disk that is slow or full with one. The File owns the stream and closes it.
  static File FromStream(std::FILE* stream) { return File(stream); }

  // Where an open file lives on disk (device and inode, taken when it was opened): two opens of
  // one file have the same. Telling it touches no file system.
  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  std::optional<Identity> Id() const {
    return stream_ ? std::optional<Identity>(Identity{device_, inode_}) : std::nullopt;
  }

  bool IsOpen() const { return stream_ != nullptr; }
  // Whether OpenOrCreate made the file (no file of that name existed before).
  bool Created() const { return created_; }

  size_t Read(std::span<uint8_t> out) override;
  bool Seek(uint64_t offset) override;
  bool Rewind() { return Seek(0); }

  // True when every byte was accepted; false on the first refused byte (errno set).
  bool Write(std::span<const uint8_t> bytes) override;
  bool Flush() override;
  // Empties the file and goes to its start; false (errno set) when it cannot be emptied.
  bool Truncate();
  // Length of the file in bytes, buffered writes included; nullopt when it cannot be told.
  std::optional<uint64_t> Size();
  // True when this open file and `path` name the same file on disk.
  bool IsSameFileAs(const std::string& path) const;
  // True when this open file and `other` are the same file on disk (device and inode, taken when
  // each was opened: the comparison touches no file system).
  bool IsSameFileAs(const File& other) const;
  // Flushes and closes; false when buffered bytes could not be written. Safe to call twice.
  bool Close();

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  explicit File(std::FILE* stream);
  std::unique_ptr<std::FILE, Closer> stream_;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  bool created_ = false;
};

// Whether `path` names something that exists and is not a regular file (a folder, a device, a
// FIFO, a socket): the audio files refuse such paths.
bool IsSpecialFile(const std::string& path);

}  // namespace tellan
