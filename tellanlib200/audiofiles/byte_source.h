#pragma once
// ByteSource and ByteSink: what the header readers and the conversions read from and write to.
// A file (File) provides both; blocks of memory (MemorySource, MemorySink) provide them too, so
// the readers and the conversions can be fed any bytes from a test or a fuzzer.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace tellan {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to out.size() bytes at the current position and advances past them. Returns how
  // many were read: fewer than asked only at the end of the source or on a read error.
  virtual size_t Read(std::span<uint8_t> out) = 0;
  // Moves to an absolute offset from the start. False when the source cannot go there (a
  // position past the end is allowed for files and gives end of source on the next Read).
  virtual bool Seek(uint64_t offset) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // True when every byte was accepted; false on the first refused byte.
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
  // Moves to an absolute offset from the start, to write over what is there (a header).
  virtual bool Seek(uint64_t offset) = 0;
  // True when every byte accepted so far has reached its place.
  virtual bool Flush() = 0;
};

// A source over bytes the caller keeps alive.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Read(std::span<uint8_t> out) override;
  bool Seek(uint64_t offset) override;

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Another source seen only up to `length` bytes: a conversion reads a file as long as it was
// when it was opened, so a file that keeps growing cannot make it run for ever.
class BoundedSource final : public ByteSource {
 public:
  BoundedSource(ByteSource& inner, uint64_t length) : inner_(inner), length_(length) {}
  size_t Read(std::span<uint8_t> out) override;
  bool Seek(uint64_t offset) override;

 private:
  ByteSource& inner_;
  uint64_t length_;
  uint64_t pos_ = 0;
};

// A sink into memory that takes at most `capacity` bytes (a full disk, for tests): a write that
// does not fit stores what fits and fails. It seeks only over the bytes already written.
class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(size_t capacity = std::numeric_limits<size_t>::max()) : capacity_(capacity) {}
  bool Write(std::span<const uint8_t> bytes) override;
  bool Seek(uint64_t offset) override;
  bool Flush() override { return true; }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  size_t capacity_;
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace tellan
