/*
 * Reads and writes over blocks of memory, and limits another source to a length. Each class keeps
 * a position that Read or Write advances and Seek sets, and transfers are cut to the room left, so
 * a short count marks the end.
 */
#include "tellanlib200/audiofiles/byte_source.h"

#include <algorithm>
#include <cstring>

namespace tellan {

size_t MemorySource::Read(std::span<uint8_t> out) {
  // Seek clamps pos_ to the size, so this subtraction cannot wrap.
  const size_t n = std::min(out.size(), bytes_.size() - pos_);
  if (n > 0) std::memcpy(out.data(), bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

bool MemorySource::Seek(uint64_t offset) {
  pos_ = static_cast<size_t>(std::min<uint64_t>(offset, bytes_.size()));
  return true;
}

size_t BoundedSource::Read(std::span<uint8_t> out) {
  // Seek may leave pos_ beyond length_, where the plain difference would wrap to a huge count.
  const uint64_t left = pos_ < length_ ? length_ - pos_ : 0;
  const size_t n =
      inner_.Read(out.first(static_cast<size_t>(std::min<uint64_t>(out.size(), left))));
  pos_ += n;
  return n;
}

bool BoundedSource::Seek(uint64_t offset) {
  if (!inner_.Seek(offset)) return false;
  // Set only after the inner source has moved, so both positions stay equal.
  pos_ = offset;
  return true;
}

bool MemorySink::Write(std::span<const uint8_t> bytes) {
  const size_t room = pos_ < capacity_ ? capacity_ - pos_ : 0;
  // With capacity 10 and position 8, a write of 5 bytes stores 2 and returns false.
  const size_t n = std::min(bytes.size(), room);
  if (n > 0) {
    // Grows only past the end, so rewriting a header keeps what follows it.
    if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
    std::memcpy(bytes_.data() + pos_, bytes.data(), n);
    pos_ += n;
  }
  return n == bytes.size();
}

bool MemorySink::Seek(uint64_t offset) {
  // Only over bytes already written: the conversions seek back to rewrite a header.
  if (offset > bytes_.size()) return false;
  pos_ = static_cast<size_t>(offset);
  return true;
}

}  // namespace tellan
