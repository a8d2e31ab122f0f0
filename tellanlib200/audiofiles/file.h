#pragma once
// File: an open audio file, owned by one caller at a time and closed when it goes out of scope.
// Reads and writes are buffered; a write reports failure as soon as the system refuses bytes, and
// Flush()/Close() report bytes that were accepted into the buffer but could not reach the disk.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tellanlib200/audiofiles/byte_source.h"

namespace tellan {

class File final : public ByteSource {
 public:
  File() = default;
  // Opens an existing file (not a folder) for reading. !IsOpen() on failure, with errno set.
  static File OpenForReading(const std::string& path);
  // Creates the file, or empties an existing one, for writing. !IsOpen() on failure.
  static File CreateOrTruncate(const std::string& path);

  bool IsOpen() const { return stream_ != nullptr; }

  size_t Read(std::span<uint8_t> out) override;
  bool Seek(uint64_t offset) override;
  bool Rewind() { return Seek(0); }

  // True when every byte was accepted; false on the first refused byte (errno set).
  bool Write(std::span<const uint8_t> bytes);
  bool Flush();
  // Length of the file in bytes, buffered writes included; nullopt when it cannot be told.
  std::optional<uint64_t> Size();
  // True when this open file and `path` name the same file on disk.
  bool IsSameFileAs(const std::string& path) const;
  // True when this open file is a regular file (not a device, pipe or socket).
  bool IsRegularFile() const;
  // Flushes and closes; false when buffered bytes could not be written. Safe to call twice.
  bool Close();

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  explicit File(std::FILE* stream);
  std::unique_ptr<std::FILE, Closer> stream_;
};

}  // namespace tellan
