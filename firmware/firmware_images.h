#pragma once
// The DSP firmware images the library downloads, one per supported board type.
#include <string_view>

namespace tellan {

// The image text for board type 1 (box PCI model) or 2 (single-line PCI model): Intel HEX
// records one after the other without line breaks, two end-of-file records, then "***".
// Word addresses and 16-bit data words, high byte first. Empty for any other type.
// The text lives for the whole program.
std::string_view FirmwareImageText(int boardType);

}  // namespace tellan
