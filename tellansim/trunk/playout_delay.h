#pragma once
// PlayoutDelays: how long the sound of RTP packets waited between the packet's arrival and its
// first sample reaching the line (the jitter buffer's depth plus the phase of the line's step),
// counted by whole milliseconds. The last bucket holds that many milliseconds or more.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tellan::sim {

struct PlayoutDelays {
  static constexpr std::size_t kBuckets = 256;
  std::array<std::uint64_t, kBuckets> packetsByMs{};

  void Add(std::chrono::steady_clock::duration waited) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    ++packetsByMs[static_cast<std::size_t>(std::clamp<std::int64_t>(ms, 0, kBuckets - 1))];
  }
  void Add(const PlayoutDelays& other) {
    for (std::size_t i = 0; i < kBuckets; ++i) packetsByMs[i] += other.packetsByMs[i];
  }
  std::uint64_t Packets() const {
    std::uint64_t n = 0;
    for (const std::uint64_t c : packetsByMs) n += c;
    return n;
  }
  // The delay in milliseconds that `share` (0-1) of the packets did not exceed; -1 without any.
  int Percentile(double share) const {
    const std::uint64_t n = Packets();
    if (n == 0) return -1;
    const auto wanted = static_cast<std::uint64_t>(share * static_cast<double>(n - 1)) + 1;
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < kBuckets; ++i) {
      seen += packetsByMs[i];
      if (seen >= wanted) return static_cast<int>(i);
    }
    return static_cast<int>(kBuckets - 1);
  }
};

}  // namespace tellan::sim
