// The card side is another thread: this test runs it against two host threads (the control's
// thread and the event reader thread, both producing commands under libraryLock) and checks that
// every entry arrives whole and in order. Under TELLAN_SANITIZE=thread it also proves that
// entries are written before the index that publishes them.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/command_queue.h"

namespace tellan {
namespace {

constexpr int kCommandsPerProducer = 1500;
constexpr int kPlayEntries = 6000;
constexpr int kRecordEntries = 1500;
constexpr int kCommandChannel = 0;
constexpr int kAudioChannel = 1;

// A command whose words all derive from (producer, sequence), with a count that varies.
std::vector<std::uint16_t> CommandWords(int producer, int sequence) {
  std::vector<std::uint16_t> words(static_cast<std::size_t>(sequence % 31));
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<std::uint16_t>(producer * 40000 + sequence * 31 + static_cast<int>(i));
  }
  return words;
}

PlayEntry PlayPattern(int sequence) {
  PlayEntry entry;
  for (int i = 0; i < 16; ++i) entry[i] = static_cast<std::int16_t>(sequence * 16 + i);
  return entry;
}

RecordEntry RecordPattern(int sequence) {
  RecordEntry entry;
  for (int i = 0; i < 160; ++i) entry[i] = static_cast<std::int16_t>(sequence * 7 - i);
  return entry;
}

TEST(ChannelThreads, CardSideAndTwoHostThreadsExchangeEverythingWhole) {
  std::vector<std::byte> bytes(block::SharedBlockSize(1));
  SharedBlock block(bytes);
  const std::vector<SharedBlock::BoardSetup> boards{{block::kBoxBoardType, 4, 0, 0}};
  ASSERT_TRUE(block.InitSharedBlock(1, boards));
  RecursiveLock libraryLock;

  // Card side: takes commands, answers each with an event, plays the play ring, fills the
  // record ring, advances the heartbeat. Never blocks on one queue, so no party can deadlock.
  int cardErrors = 0;
  std::thread card([&] {
    int commandsSeen[2] = {0, 0};
    int played = 0, recorded = 0, eventsOwed = 0;
    int eventSequence = 0;
    while (commandsSeen[0] + commandsSeen[1] < 2 * kCommandsPerProducer || played < kPlayEntries ||
           recorded < kRecordEntries || eventsOwed > 0) {
      block.AdvanceHeartbeat(0);
      if (eventsOwed == 0) {
        if (const auto slot = block.TakeCommand(0, kCommandChannel)) {
          const int producer = slot->code - 0x100;  // the test tags producers by code
          if (producer < 0 || producer > 1) {
            ++cardErrors;
          } else {
            const auto expected = CommandWords(producer, commandsSeen[producer]++);
            if (slot->count != expected.size() ||
                !std::equal(expected.begin(), expected.end(), slot->data.begin())) {
              ++cardErrors;
            }
          }
          eventsOwed = 1;
        }
      }
      if (eventsOwed > 0 && block.PutCardEvent(0, kCommandChannel,
                                               {0, CodeWord(CardEventCode::kDigit),
                                                static_cast<std::uint16_t>(eventSequence)})) {
        ++eventSequence;
        eventsOwed = 0;
      }
      PlayEntry entry;
      if (played < kPlayEntries && block.TakePlayEntry(0, kAudioChannel, entry)) {
        if (entry != PlayPattern(played++)) ++cardErrors;
      }
      if (recorded < kRecordEntries &&
          block.GetRecordState(0, kAudioChannel) == RecordState::kStreamToApp &&
          block.PutRecordEntry(0, kAudioChannel, RecordPattern(recorded))) {
        ++recorded;
      }
      std::this_thread::yield();
    }
  });

  // The control's thread: commands only, through EnqueueCommand.
  std::thread control([&] {
    for (int i = 0; i < kCommandsPerProducer; ++i) {
      const auto words = CommandWords(0, i);
      while (!EnqueueCommand(libraryLock, block, 0, kCommandChannel, CommandCode{0x100}, words)) {
        std::this_thread::yield();
      }
    }
  });

  // The event reader thread: passes under libraryLock, as the real one makes them.
  int readerErrors = 0;
  int eventsRead = 0, playQueued = 0, recordDrained = 0, readerCommands = 0;
  std::uint32_t lastHeartbeat = 0;
  block.SetRecordState(0, kAudioChannel, RecordState::kStreamToApp);
  while (eventsRead < 2 * kCommandsPerProducer || playQueued < kPlayEntries ||
         recordDrained < kRecordEntries || readerCommands < kCommandsPerProducer) {
    std::lock_guard<RecursiveLock> pass(libraryLock);
    if (const auto event = block.ReadCardEvent(0, kCommandChannel)) {
      if (event->code != 0x1C || event->data != static_cast<std::uint16_t>(eventsRead))
        ++readerErrors;
      ++eventsRead;
    }
    while (playQueued < kPlayEntries &&
           block.PutPlayEntry(0, kAudioChannel, PlayPattern(playQueued))) {
      ++playQueued;
    }
    if (block.PlayRingFill(0, kAudioChannel) > 399) ++readerErrors;
    RecordEntry entry;
    while (block.GetRecordEntry(0, kAudioChannel, entry)) {
      if (entry != RecordPattern(recordDrained++)) ++readerErrors;
    }
    if (readerCommands < kCommandsPerProducer &&
        EnqueueCommand(libraryLock, block, 0, kCommandChannel, CommandCode{0x101},
                       CommandWords(1, readerCommands))) {
      ++readerCommands;
    }
    lastHeartbeat = block.Heartbeat(0);
    std::this_thread::yield();
  }

  control.join();
  card.join();
  EXPECT_EQ(cardErrors, 0);
  EXPECT_EQ(readerErrors, 0);
  EXPECT_EQ(recordDrained, kRecordEntries);
  EXPECT_GT(block.Heartbeat(0), 0u);
  (void)lastHeartbeat;
}

}  // namespace
}  // namespace tellan
