/*
 * Carries sound between channels whose ports share a conference. SetMembers turns the table into
 * per-port lookups, Contribute stores a port's newest block under a new stamp, and MixInto adds
 * the other members' blocks whose stamps the listener has not yet seen. One mutex covers all of
 * it.
 */
#include "tellansim/card/conference_mixer.h"

#include <algorithm>
#include <limits>

namespace tellan::sim {
namespace {

constexpr std::uint16_t kMinGain = 1;
constexpr std::uint16_t kMaxGain = 10;

bool IsPort(std::uint32_t port) { return port >= 1 && port <= kConferencePorts; }

// Clamps where a bare cast would wrap: 40000 becomes 32767 instead of -25536.
std::int16_t Saturate(std::int32_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(
      value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

void ConferenceMixer::SetMembers(const ConferenceTable& table) {
  std::lock_guard lock(mutex_);
  // Built afresh, so a handle absent from the table falls back to 0 and loses its old gain.
  std::array<std::uint16_t, kMaxConferences + 1> gain{};
  conferenceOf_.fill(0);
  for (const Conference& c : table.conferences()) {
    if (c.handle >= gain.size()) continue;
    // A conference keeps its gain; a new one starts at unity.
    gain[c.handle] = gain_[c.handle] != 0 ? gain_[c.handle] : kUnityConferenceGain;
    for (std::uint32_t port : c.ports) {
      if (IsPort(port)) conferenceOf_[port] = c.handle;
    }
  }
  gain_ = gain;
  anyEnabled_ = false;
  for (std::uint32_t port = 1; port <= kConferencePorts; ++port) {
    enabled_[port] = conferenceOf_[port] != 0 && table.IsEnabled(port);
    // Only the samples are cleared. The stamp keeps counting, since after a reset a new block's
    // stamp could match an old heard_ mark and be skipped.
    anyEnabled_ |= enabled_[port];
    // What a port said before it left is not heard when it comes back.
    if (!enabled_[port]) sound_[port].block.fill(0);
  }
}

void ConferenceMixer::SetGain(std::uint32_t handle, std::uint16_t gain) {
  std::lock_guard lock(mutex_);
  if (handle >= gain_.size() || gain_[handle] == 0) return;
  // The lower limit also keeps 0 out, which would mark the conference as nonexistent.
  gain_[handle] = std::clamp(gain, kMinGain, kMaxGain);
}

std::uint16_t ConferenceMixer::Gain(std::uint32_t handle) const {
  std::lock_guard lock(mutex_);
  return handle < gain_.size() && gain_[handle] != 0 ? gain_[handle] : kUnityConferenceGain;
}

bool ConferenceMixer::MixInto(std::uint32_t port, StepBlock& toLine) {
  std::lock_guard lock(mutex_);
  if (!anyEnabled_ || !IsPort(port) || !enabled_[port]) return false;
  const std::uint32_t conference = conferenceOf_[port];
  std::array<std::int32_t, kStepSamples> sum{};
  for (std::uint32_t source = 1; source <= kConferencePorts; ++source) {
    if (source == port || !enabled_[source] || conferenceOf_[source] != conference) continue;
    std::uint64_t& heard = heard_[port][source];
    if (sound_[source].stamp == heard) continue;  // nothing new from it since the last step
    heard = sound_[source].stamp;
    for (int i = 0; i < kStepSamples; ++i) sum[i] += sound_[source].block[i];
  }
  const std::int32_t gain = gain_[conference];
  for (int i = 0; i < kStepSamples; ++i) {
    // Multiplying before dividing keeps the fraction: a sum of 1000 at gain 6 adds 1500. The
    // channel's own sound is not scaled.
    toLine[i] = Saturate(toLine[i] + sum[i] * gain / kUnityConferenceGain);
  }
  // True even when no member had a new block and toLine stayed unchanged.
  return true;
}

bool ConferenceMixer::Hears(std::uint32_t port) const {
  std::lock_guard lock(mutex_);
  return anyEnabled_ && IsPort(port) && enabled_[port];
}

void ConferenceMixer::Contribute(std::uint32_t port, const StepBlock& fromLine) {
  std::lock_guard lock(mutex_);
  if (!anyEnabled_ || !IsPort(port) || !enabled_[port]) return;
  // Overwrites the previous block, even one that some listener has not mixed yet.
  sound_[port].block = fromLine;
  ++sound_[port].stamp;
}

}  // namespace tellan::sim
