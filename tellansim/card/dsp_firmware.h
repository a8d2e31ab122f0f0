#pragma once
// What the simulated DSP knows of its firmware: the parsed image for its board type, whether
// its memory holds it, and the version numbers the image carries in its header block.
#include <cstdint>
#include <span>
#include <vector>

#include "tellansim/card/intel_hex.h"

namespace tellan::sim {

// Header block at DSP word address 0 of every image we ship.
inline constexpr std::uint16_t kImageMagic0 = 0x544C;  // "TL"
inline constexpr std::uint16_t kImageMagic1 = 0x5644;  // "VD"

struct DspImage {
  std::vector<HexWord> words;
  std::uint16_t firmwareVersion = 0;  // header word 4
  std::uint16_t driverVersion = 0;    // header word 5

  // True when `memory` (indexed by word address) holds every word of the image.
  bool IsHeldBy(std::span<const std::uint16_t> memory) const;
};

// The image for board type 1 or 2, parsed once from the built-in text; nullptr for other types.
const DspImage* DspImageForType(int boardType);

}  // namespace tellan::sim
