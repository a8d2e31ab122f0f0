#include "tellansim/trunk/jitter_buffer.h"

#include <algorithm>
#include <spandsp.h>
#include <vector>

namespace tellan::sim {

struct JitterBuffer::Plc {
  Plc() { plc_init(&state); }
  plc_state_t state{};
};

JitterBuffer::JitterBuffer(std::size_t depth, std::size_t most)
    : depth_(depth), most_(std::max(most, depth + 160)), plc_(std::make_unique<Plc>()) {}

JitterBuffer::~JitterBuffer() = default;

void JitterBuffer::Push(std::uint16_t sequence, std::span<const std::int16_t> samples) {
  if (samples.empty()) return;
  ++counts_.packets;
  const auto ahead = static_cast<std::int16_t>(sequence - next_);
  if (started_ && ahead < 0 && ahead > -kResyncPackets) {
    ++counts_.late;
    return;
  }
  if (started_ && ahead > 0 && ahead < kResyncPackets) {
    // The packets in between never came: their sound is made up from what came before.
    counts_.lost += static_cast<std::uint64_t>(ahead);
    scratch_.resize(static_cast<std::size_t>(ahead) * packetSamples_);
    plc_fillin(&plc_->state, scratch_.data(), static_cast<int>(scratch_.size()));
    Append(scratch_);
  }
  started_ = true;
  next_ = static_cast<std::uint16_t>(sequence + 1);
  packetSamples_ = std::max<std::size_t>(samples.size(), 80);
  concealedRun_ = 0;
  scratch_.assign(samples.begin(), samples.end());
  plc_rx(&plc_->state, scratch_.data(),
         static_cast<int>(scratch_.size()));  // smooths after a repair
  Append(scratch_);
  if (samples_.size() > most_) Drop(samples_.size() - depth_);
  lowest_ = std::min(lowest_, samples_.size());
  if (++windowPackets_ >= kSteadyPackets) {
    if (playing_ && lowest_ > depth_ + packetSamples_) Drop(lowest_ - depth_);
    lowest_ = SIZE_MAX;
    windowPackets_ = 0;
  }
}

void JitterBuffer::Drop(std::size_t oldest) {
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(oldest));
  counts_.dropped += oldest;
}

void JitterBuffer::Append(std::span<const std::int16_t> samples) {
  samples_.insert(samples_.end(), samples.begin(), samples.end());
  ended_ += samples.size();
}

void JitterBuffer::Pull(std::span<std::int16_t> out) {
  if (!playing_ && samples_.size() >= depth_) playing_ = true;
  if (playing_ && samples_.size() < out.size()) {
    if (concealedRun_ >= depth_) {
      // The stream has stopped: silence until `depth` gathers again.
      playing_ = false;
      samples_.clear();
    } else {
      // Dry: a packet's worth made up (SpanDSP's concealment writes at least a quarter pitch
      // period at a time, so never less than a packet), and the line plays on.
      scratch_.resize(packetSamples_);
      plc_fillin(&plc_->state, scratch_.data(), static_cast<int>(scratch_.size()));
      Append(scratch_);
      counts_.concealed += scratch_.size();
      concealedRun_ += scratch_.size();
    }
  }
  if (!playing_) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return;
  }
  std::copy_n(samples_.begin(), out.size(), out.begin());
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(out.size()));
}

}  // namespace tellan::sim
