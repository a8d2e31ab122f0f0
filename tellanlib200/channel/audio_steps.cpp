/*
 * Turns the state of one channel's rings and sample queue into a waiting time: none when there is
 * work at hand, otherwise the shorter of the sample deadline and the caller's limit.
 */
#include "tellanlib200/channel/audio_steps.h"

#include <algorithm>

#include "tellanlib200/channel/play_stream.h"
#include "tellanlib200/channel/record_stream.h"
#include "tellanlib200/channel/sample_stream.h"

namespace tellan {

std::chrono::milliseconds AudioStepsDue(Library& library, int card, int channel,
                                        std::chrono::milliseconds idle) {
  const PortEntry* const entry = library.Port(library.ports.PortIndex(card, channel) + 1);
  if (entry == nullptr || !library.block) return idle;
  const SharedBlock& block = *library.block;
  if (PlayStreamHasWork(block, *entry, card, channel) || RecordingHasWork(block, card, channel) ||
      SamplesToAppHasWork(block, *entry, card, channel)) {
    return std::chrono::milliseconds(0);
  }
  const std::optional<std::chrono::milliseconds> samples =
      SamplesToCardDue(block, *entry, card, channel);
  // With samples due in 12 ms and an idle of 20 ms this gives 12 ms; no deadline leaves idle as it
  // came.
  return samples ? std::min(*samples, idle) : idle;
}

}  // namespace tellan
