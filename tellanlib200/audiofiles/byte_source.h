#pragma once
// ByteSource: what the header readers read from. A file (File) and a block of memory
// (MemorySource) both provide it, so the readers can be fed any bytes from a test or a fuzzer.
#include <cstddef>
#include <cstdint>
#include <span>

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

}  // namespace tellan
