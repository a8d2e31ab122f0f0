#pragma once
// A kernel-allocated DMA buffer of the simulated kit: zero-filled bytes aligned to 8, and the
// 32-bit kernel address by which the kernel plug-in knows it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tellan::sim {

class DmaBuffer {
 public:
  DmaBuffer(std::size_t bytes, std::uint32_t kernelAddress)
      : storage_((bytes + 7) / 8, 0), size_(bytes), kernelAddress_(kernelAddress) {}

  std::span<std::uint8_t> bytes() {
    return {reinterpret_cast<std::uint8_t*>(storage_.data()), size_};
  }
  std::uint32_t kernelAddress() const { return kernelAddress_; }

 private:
  std::vector<std::uint64_t> storage_;  // 64-bit elements give the alignment
  std::size_t size_;
  std::uint32_t kernelAddress_;
};

}  // namespace tellan::sim
