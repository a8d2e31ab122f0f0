#include "tellansim/card/dsp_firmware.h"

#include <array>
#include <optional>

#include "firmware/firmware_images.h"

namespace tellan::sim {

bool DspImage::IsHeldBy(std::span<const std::uint16_t> memory) const {
  for (const HexWord& w : words) {
    if (w.address >= memory.size() || memory[w.address] != w.value) return false;
  }
  return !words.empty();
}

namespace {

std::optional<DspImage> Load(int boardType) {
  const auto parsed = ParseIntelHex(FirmwareImageText(boardType));
  if (!parsed || parsed->words.size() < 6) return std::nullopt;
  DspImage image;
  image.words = parsed->words;
  // The header block is the first record, at word address 0.
  image.firmwareVersion = image.words[4].value;
  image.driverVersion = image.words[5].value;
  return image;
}

}  // namespace

const DspImage* DspImageForType(int boardType) {
  // Parsed once, on first use; static initialisation is thread-safe.
  static const std::array<std::optional<DspImage>, 2> images = {Load(1), Load(2)};
  if (boardType < 1 || boardType > 2 || !images[boardType - 1]) return nullptr;
  return &*images[boardType - 1];
}

}  // namespace tellan::sim
