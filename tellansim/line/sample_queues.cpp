/*
 * Backs the capture ring with anonymous pages that munmap returns to the kernel at once. A count
 * of zero maps nothing, since mmap rejects a zero length.
 */
#include "tellansim/line/sample_queues.h"

#include <new>
#include <sys/mman.h>

namespace tellan::sim {

MappedSamples::MappedSamples(std::size_t count) {
  if (count == 0) return;
  void* p = mmap(nullptr, count * sizeof(std::int16_t), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<std::int16_t*>(p);
  count_ = count;
}

MappedSamples::~MappedSamples() {
  if (data_ != nullptr) munmap(data_, count_ * sizeof(std::int16_t));
}

}  // namespace tellan::sim
