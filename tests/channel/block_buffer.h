#pragma once
// Test helpers: a block buffer pre-filled with a marker byte, and raw little-endian access to it
// by absolute offset, so tests can state the layout in plain numbers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tellanlib200/channel/shared_block.h"

namespace tellan::test {

inline constexpr std::byte kMarker{0xEE};

struct BlockBuffer {
  explicit BlockBuffer(int cardCount, std::byte fill = kMarker)
      : bytes(block::SharedBlockSize(cardCount), fill), view(bytes) {}
  BlockBuffer(const BlockBuffer&) = delete;
  BlockBuffer& operator=(const BlockBuffer&) = delete;

  std::uint16_t U16(std::size_t at) const { return Load<std::uint16_t>(at); }
  std::uint32_t U32(std::size_t at) const { return Load<std::uint32_t>(at); }
  std::uint8_t U8(std::size_t at) const { return Load<std::uint8_t>(at); }
  void SetU16(std::size_t at, std::uint16_t v) { std::memcpy(&bytes.at(at + 1) - 1, &v, 2); }
  void SetU32(std::size_t at, std::uint32_t v) { std::memcpy(&bytes.at(at + 3) - 3, &v, 4); }
  void SetU8(std::size_t at, std::uint8_t v) { std::memcpy(&bytes.at(at), &v, 1); }

  template <typename T>
  T Load(std::size_t at) const {
    T v;
    std::memcpy(&v, &bytes.at(at + sizeof(T) - 1) - (sizeof(T) - 1), sizeof v);
    return v;
  }

  std::vector<std::byte> bytes;  // std::vector's storage is aligned for any fundamental type
  SharedBlock view;
};

}  // namespace tellan::test
