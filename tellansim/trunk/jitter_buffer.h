#pragma once
// JitterBuffer: the sound of one RTP stream on its way to a line, 8000 samples a second.
//
// Packets go in as they arrive (Push, with their sequence number); the line takes a step of
// samples at a time (Pull). Playout starts once `depth` samples wait (40 ms by default: two
// 20 ms packets, room for the jitter of a loaded host without adding much delay). Then:
//   - a packet that is missing when its successor arrives is concealed with SpanDSP's packet
//     loss concealment (plc), so the line hears a repair instead of a click or a gap;
//   - a packet later than one already played is dropped (counted late);
//   - when the buffer runs dry (the far end's clock slower than ours) a packet's worth of sound
//     is concealed and playout goes on; once `depth` has been made up without a packet coming
//     (the stream has stopped) the line hears silence until `depth` samples wait again;
//   - when more than `most` samples wait (the far end's clock faster than ours, or a burst) the
//     oldest are dropped down to `depth`, so the delay never grows without bound;
//   - when more than `depth` and a packet have waited all through the last kSteadyPackets
//     packets (a burst behind a stall of the host, whose gap was concealed, or a clock a little
//     fast), the oldest are dropped down to `depth`: a stall costs a repair and less than half a
//     second of more delay, not a lasting one.
// Drift between the two 8 kHz clocks thus costs one short repair now and then, never a growing
// delay. A jump of more than kResyncPackets in the sequence starts the stream afresh.
//
// Not thread-safe: the owner locks.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace tellan::sim {

class JitterBuffer {
 public:
  static constexpr std::size_t kDefaultDepth = 320;    // 40 ms
  static constexpr std::size_t kMostAboveDepth = 800;  // 100 ms
  static constexpr std::size_t kDefaultMost = kDefaultDepth + kMostAboveDepth;
  static constexpr int kResyncPackets = 50;
  static constexpr int kSteadyPackets = 10;  // 0.2 s of 20 ms packets

  struct Counts {
    std::uint64_t packets = 0;
    std::uint64_t lost = 0;       // packets concealed because they never came
    std::uint64_t late = 0;       // packets dropped for coming after their successors
    std::uint64_t dropped = 0;    // samples dropped because too many waited
    std::uint64_t concealed = 0;  // samples made up while the buffer was dry
  };

  // `most` is `depth` and kMostAboveDepth unless given.
  explicit JitterBuffer(std::size_t depth = kDefaultDepth)
      : JitterBuffer(depth, depth + kMostAboveDepth) {}
  JitterBuffer(std::size_t depth, std::size_t most);
  ~JitterBuffer();
  JitterBuffer(const JitterBuffer&) = delete;
  JitterBuffer& operator=(const JitterBuffer&) = delete;

  void Push(std::uint16_t sequence, std::span<const std::int16_t> samples);
  // Fills `out` with the next samples (silence before playout starts).
  void Pull(std::span<std::int16_t> out);
  std::size_t Waiting() const { return samples_.size(); }
  // Where each sample stands in the stream of samples that ever waited here (repairs included):
  // the next one the line hears (while Playing) is at Head(); a packet pushed now starts at
  // End() less its size. What lies below Head() was played, dropped or cleared.
  std::uint64_t End() const { return ended_; }
  std::uint64_t Head() const { return ended_ - samples_.size(); }
  bool Playing() const { return playing_; }
  const Counts& Tally() const { return counts_; }

 private:
  struct Plc;  // SpanDSP's concealment state, kept out of this header
  void Append(std::span<const std::int16_t> samples);
  void Drop(std::size_t oldest);
  std::size_t depth_;
  std::size_t most_;
  std::unique_ptr<Plc> plc_;
  std::deque<std::int16_t> samples_;
  std::vector<std::int16_t> scratch_;  // a packet on its way in (SpanDSP works in place)
  bool started_ = false;               // a first packet came
  bool playing_ = false;
  std::uint16_t next_ = 0;
  std::size_t packetSamples_ = 160;
  std::size_t concealedRun_ = 0;  // samples made up since the last packet came
  // The least that waited just after a packet came, over the last `windowPackets_` packets.
  std::size_t lowest_ = SIZE_MAX;
  int windowPackets_ = 0;
  std::uint64_t ended_ = 0;  // samples that ever went in
  Counts counts_;
};

}  // namespace tellan::sim
