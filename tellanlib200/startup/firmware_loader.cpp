#include "tellanlib200/startup/firmware_loader.h"

#include <cstdint>
#include <optional>

#include "tellanlib200/board/board_models.h"

namespace tellan {

namespace {

inline constexpr std::uint32_t kEndOfFileRecord = 1;

// Reads fixed-width hex numbers from the image text.
class HexCursor {
 public:
  explicit HexCursor(std::string_view text) : text_(text) {}

  // Moves past the next ':'; false when there is none.
  bool SkipToRecord() {
    const std::size_t colon = text_.find(':', pos_);
    if (colon == std::string_view::npos) return false;
    pos_ = colon + 1;
    return true;
  }

  // The next `digits` hex digits as a number; nullopt when the text ends or a digit is not hex.
  std::optional<std::uint32_t> Number(std::size_t digits) {
    if (text_.size() - pos_ < digits) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const int digit = HexDigit(text_[pos_ + i]);
      if (digit < 0) return std::nullopt;
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    pos_ += digits;
    return value;
  }

 private:
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

FirmwareLoadResult LoadFirmware(FirmwareMode mode, const BoardHandle& board,
                                std::string_view imageText) {
  FirmwareLoadResult result;
  if (imageText.size() > kFirmwareTextCapacity) return result;

  HexCursor cursor(imageText);
  std::uint32_t type = 0;
  while (type != kEndOfFileRecord) {
    if (!cursor.SkipToRecord()) return result;
    const auto count = cursor.Number(2);
    const auto address = cursor.Number(4);
    const auto recordType = cursor.Number(2);
    if (!count || !address || !recordType) return result;
    type = *recordType;
    ++result.records;
    std::uint32_t sum = *count + (*address >> 8) + (*address & 0xFF) + type;
    std::uint32_t wordAddress = *address;
    for (std::uint32_t i = 0; i < *count / 2; ++i) {
      const auto word = cursor.Number(4);
      if (!word) return result;
      const std::uint32_t offset = 4 * wordAddress;
      if (mode == FirmwareMode::kDownload) {
        Write16(board, kBarDspWindow, offset, static_cast<std::uint16_t>(*word));
        // The read after each write gives the window time to take the word; its value is not
        // needed (the verification reads everything again).
        (void)Read16(board, kBarDspWindow, offset);
      } else if (Read16(board, kBarDspWindow, offset) != *word) {
        return result;
      }
      ++wordAddress;
      ++result.words;
      sum += (*word >> 8) + (*word & 0xFF);
    }
    const auto checksum = cursor.Number(2);
    if (!checksum) return result;
    if (((sum + *checksum) & 0xFF) != 0) ++result.badChecksums;
  }
  result.ok = true;
  return result;
}

}  // namespace tellan
