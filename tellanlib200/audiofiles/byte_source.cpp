#include "tellanlib200/audiofiles/byte_source.h"

#include <algorithm>
#include <cstring>

namespace tellan {

size_t MemorySource::Read(std::span<uint8_t> out) {
  const size_t n = std::min(out.size(), bytes_.size() - pos_);
  if (n > 0) std::memcpy(out.data(), bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

bool MemorySource::Seek(uint64_t offset) {
  pos_ = static_cast<size_t>(std::min<uint64_t>(offset, bytes_.size()));
  return true;
}

}  // namespace tellan
