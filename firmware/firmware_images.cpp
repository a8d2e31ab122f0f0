/*
 * Picks a generated image array by board type and returns a view of it without copying.
 */
#include "firmware/firmware_images.h"

#include <cstddef>

namespace tellan {
namespace firmware_data {
// Defined in the generated firmware_image_data.cpp.
extern const char kBoxPci[];
// Carried separately because sizeof cannot measure an array declared without its bound.
extern const std::size_t kBoxPciLength;
extern const char kSingleLinePci[];
extern const std::size_t kSingleLinePciLength;
}  // namespace firmware_data

std::string_view FirmwareImageText(int boardType) {
  switch (boardType) {
    case 1: return {firmware_data::kBoxPci, firmware_data::kBoxPciLength};
    case 2: return {firmware_data::kSingleLinePci, firmware_data::kSingleLinePciLength};
    // Here data() is null as well as the size being 0.
    default: return {};
  }
}

}  // namespace tellan
