#pragma once
// The control's size at design time: whatever a container proposes, the control takes 27 x 27
// screen pixels, expressed back in HIMETRIC units (0.01 mm) for the screen's resolution.
#include <cstdint>

namespace tellan {

struct Extent {
  int32_t cx;
  int32_t cy;
  bool operator==(const Extent&) const = default;
};

inline constexpr int32_t kDesignSizePixels = 27;

// HIMETRIC per inch is 2540; rounds to nearest as the platform's MulDiv does.
constexpr int32_t PixelsToHimetric(int32_t pixels, int32_t dpi) {
  const int64_t num = static_cast<int64_t>(pixels) * 2540;
  return static_cast<int32_t>((num + dpi / 2) / dpi);
}

// The proposal does not matter: the answer is always 27 x 27 pixels at the given resolution.
constexpr Extent AcceptedDesignExtent(Extent /*proposed*/, int32_t dpiX = 96, int32_t dpiY = 96) {
  return {PixelsToHimetric(kDesignSizePixels, dpiX), PixelsToHimetric(kDesignSizePixels, dpiY)};
}

}  // namespace tellan
