#include "tellanlib200/channel/command_queue.h"

#include <mutex>

namespace tellan {

bool EnqueueCommand(RecursiveLock& libraryLock, SharedBlock& block, int card, int channel,
                    CommandCode code, std::span<const std::uint16_t> data) {
  // The lock keeps the two host producers (the control's thread and the event reader thread)
  // from advancing the same write index at once; the card side never takes it.
  std::lock_guard<RecursiveLock> guard(libraryLock);
  return block.PutCommand(card, channel, CodeWord(code), data);
}

bool EnqueueCommand(RecursiveLock& libraryLock, SharedBlock& block, int card, int channel,
                    CommandCode code, std::initializer_list<std::uint16_t> data) {
  return EnqueueCommand(libraryLock, block, card, channel, code,
                        std::span<const std::uint16_t>(data.begin(), data.size()));
}

bool EnqueueOnEveryBoard(RecursiveLock& libraryLock, SharedBlock& block, int cardCount,
                         CommandCode code, std::span<const std::uint16_t> data) {
  bool all = true;
  for (int card = 0; card < cardCount; ++card) {
    all = EnqueueCommand(libraryLock, block, card, 0, code, data) && all;
  }
  return all;
}

bool EnqueueOnEveryBoard(RecursiveLock& libraryLock, SharedBlock& block, int cardCount,
                         CommandCode code, std::initializer_list<std::uint16_t> data) {
  return EnqueueOnEveryBoard(libraryLock, block, cardCount, code,
                             std::span<const std::uint16_t>(data.begin(), data.size()));
}

}  // namespace tellan
