#pragma once
// The outline of a sound for drawing it: for each of a number of columns spread evenly over the
// file, the lowest and highest sample of the frames in it (all channels).
#include <cstdint>
#include <vector>

#include "tellanplayer/decoded_audio.h"

namespace tellan::player {

struct PeakColumn {
  int16_t low = 0;
  int16_t high = 0;
  friend bool operator==(const PeakColumn&, const PeakColumn&) = default;
};

// Column c covers frames [c * frames / columns, (c + 1) * frames / columns); a column that falls
// between two frames (more columns than frames) takes the frame it starts in. No frames, or no
// columns, give columns of 0.
std::vector<PeakColumn> ComputePeaks(const DecodedAudio& audio, int columns);

}  // namespace tellan::player
