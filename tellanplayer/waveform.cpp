/*
 * Reduces interleaved samples to one lowest and highest pair per drawing column.
 */
#include "tellanplayer/waveform.h"

#include <algorithm>

namespace tellan::player {

std::vector<PeakColumn> ComputePeaks(const DecodedAudio& audio, int columns) {
  std::vector<PeakColumn> peaks(static_cast<size_t>(std::max(columns, 0)));
  const int64_t frames = audio.Frames();
  if (frames == 0) return peaks;
  const int channels = audio.channels;
  for (int c = 0; c < columns; ++c) {
    const int64_t first = c * frames / columns;
    // Keeps at least one frame, since minmax_element on an empty range gives nothing to
    // dereference: 3 frames over 5 columns make column 0 span 0 to 0, widened to 0 to 1.
    const int64_t last = std::max(first + 1, (c + 1) * frames / columns);
    const auto begin = audio.samples.begin() + first * channels;
    const auto end = audio.samples.begin() + last * channels;
    const auto [low, high] = std::minmax_element(begin, end);
    peaks[static_cast<size_t>(c)] = {*low, *high};
  }
  return peaks;
}

}  // namespace tellan::player
