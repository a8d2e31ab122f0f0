/*
 * Checks how commands enter a channel's FIFO in the shared block and how the card side takes them
 * out, and how port numbers map to boards and channels. EnqueueCommand writes under libraryLock,
 * TakeCommand plays the card's part, and raw reads of the buffer confirm the indexes and slots in
 * between. Tests that need a later slot first move both indexes on by pairing each command with a
 * take. The port map tests use no buffer at all.
 */
#include "tellanlib200/channel/command_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "block_buffer.h"
#include "tellanlib200/channel/port_map.h"

namespace tellan {
namespace {

using test::BlockBuffer;

// The write index is the word here and the read index the word after it; slots start 4 bytes on,
// 64 bytes each: code, count and 30 data words (2 + 2 + 60).
constexpr std::size_t kFifo = 8 + 30;  // board 0, channel 0

class CommandQueueTest : public ::testing::Test {
 protected:
  // Filled with zeros instead of the marker byte, because no test here initialises the block: both
  // indexes must start at 0 for the FIFO to be empty.
  BlockBuffer buffer{2, std::byte{0}};
  RecursiveLock libraryLock;
  bool Enqueue(CommandCode code, std::initializer_list<std::uint16_t> data = {}) {
    return EnqueueCommand(libraryLock, buffer.view, 0, 0, code, data);
  }
};

// Fifteen slots hold only fourteen commands: one stays free, since equal indexes already mean
// empty.
TEST_F(CommandQueueTest, FifoTakesFourteenCommandsAndDropsTheFifteenth) {
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(Enqueue(CommandCode::kPickUp)) << i;
  const std::vector<std::byte> before = buffer.bytes;
  EXPECT_FALSE(Enqueue(CommandCode::kHangUp, {1, 2}));
  // Comparing the whole buffer shows that neither an index, a slot nor another channel was touched
  // by the refused command.
  EXPECT_TRUE(before == buffer.bytes);  // nothing written

  // Once the card side has taken one, there is room again.
  ASSERT_TRUE(buffer.view.TakeCommand(0, 0));
  EXPECT_TRUE(Enqueue(CommandCode::kHangUp));
  EXPECT_EQ(buffer.view.WaitingCommands(0, 0), 14);
}

// Fourteen put-and-take pairs bring both indexes to 14 with the FIFO empty, so the next command
// lands in the last slot.
TEST_F(CommandQueueTest, WriteIndexFourteenFillsSlotFourteenAndWrapsToZero) {
  for (int i = 0; i < 14; ++i) {
    ASSERT_TRUE(Enqueue(CommandCode::kMicOff));
    ASSERT_TRUE(buffer.view.TakeCommand(0, 0));
  }
  ASSERT_EQ(buffer.U16(kFifo), 14);
  ASSERT_TRUE(Enqueue(CommandCode::kFlash, {800}));
  // 38 + 4 + 14 x 64 = byte 938.
  const std::size_t slot14 = kFifo + 4 + 14 * 64;
  EXPECT_EQ(buffer.U16(slot14), 0x91);
  EXPECT_EQ(buffer.U16(slot14 + 2), 1);
  EXPECT_EQ(buffer.U16(slot14 + 4), 800);
  EXPECT_EQ(buffer.U16(kFifo), 0);  // write index wrapped
  EXPECT_EQ(buffer.view.TakeCommand(0, 0)->data[0], 800);
  EXPECT_EQ(buffer.U16(kFifo + 2), 0);  // and so did the card side's read index
}

TEST_F(CommandQueueTest, CountZeroCommandLeavesTheSlotsOldWords) {
  ASSERT_TRUE(Enqueue(CommandCode::kSetTwist, {10, 0, 5}));  // slot 0
  ASSERT_TRUE(buffer.view.TakeCommand(0, 0));
  // The fifteenth command after the first reuses slot 0, where 10, 0, 5 still lie.
  for (int i = 0; i < 14; ++i) {  // slots 1-14, back round to slot 0
    ASSERT_TRUE(Enqueue(CommandCode::kMicOn));
    ASSERT_TRUE(buffer.view.TakeCommand(0, 0));
  }
  ASSERT_TRUE(Enqueue(CommandCode::kPickUp));
  const auto slot = buffer.view.TakeCommand(0, 0);
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->code, 0x102);
  EXPECT_EQ(slot->count, 0);
  // The slot comes back with its stale words, so a reader must go by count and not by what data
  // holds.
  EXPECT_EQ(slot->data[0], 10);
  EXPECT_EQ(slot->data[1], 0);
  EXPECT_EQ(slot->data[2], 5);
}

TEST_F(CommandQueueTest, AtMostThirtyDataWords) {
  std::vector<std::uint16_t> words(31, 7);
  const std::vector<std::byte> before = buffer.bytes;
  EXPECT_FALSE(EnqueueCommand(libraryLock, buffer.view, 0, 0, CommandCode::kToneDial, words));
  EXPECT_TRUE(before == buffer.bytes);  // a longer command would spill into the next slot
  words.pop_back();
  EXPECT_TRUE(EnqueueCommand(libraryLock, buffer.view, 0, 0, CommandCode::kToneDial, words));
  // The thirtieth word sits after the 4 bytes of indexes and the 4 of code and count, and ends
  // exactly at the slot's end.
  EXPECT_EQ(buffer.U16(kFifo + 4 + 4 + 29 * 2), 7);
  EXPECT_EQ(buffer.U16(kFifo + 4 + 64), 0);  // slot 1 untouched
}

TEST_F(CommandQueueTest, RecursiveLockHeldByTheCallerIsFine) {
  // The event reader thread enqueues inside its pass, with libraryLock already held.
  std::lock_guard<RecursiveLock> pass(libraryLock);
  EXPECT_TRUE(Enqueue(CommandCode::kStopPlay));
}

TEST(CommandQueueBoards, BoardWideSettingGoesToChannelZeroOfEveryBoardInOrder) {
  BlockBuffer buffer(3, std::byte{0});
  RecursiveLock libraryLock;
  // Board 1's FIFO is full: it misses the command, the others still get it.
  for (int i = 0; i < 14; ++i) {
    ASSERT_TRUE(EnqueueCommand(libraryLock, buffer.view, 1, 0, CommandCode::kMicOff));
  }
  // The result is false as soon as one board misses the command, although boards 0 and 2 received
  // it; a caller can't tell from it which board failed.
  EXPECT_FALSE(
      EnqueueOnEveryBoard(libraryLock, buffer.view, 3, CommandCode::kSetDtmfLevels, {2052, 4095}));
  for (int card : {0, 2}) {
    const auto slot = buffer.view.TakeCommand(card, 0);
    ASSERT_TRUE(slot) << card;
    EXPECT_EQ(slot->code, 0x106);
    EXPECT_EQ(slot->data[1], 4095);
    for (int channel = 1; channel < 4; ++channel) {
      EXPECT_EQ(buffer.view.WaitingCommands(card, channel), 0);
    }
  }
  EXPECT_EQ(buffer.view.WaitingCommands(3, 0), 0);  // not a board in use
  // With a count of 1 only board 0 is addressed, so board 1, still full, doesn't spoil the result.
  EXPECT_TRUE(EnqueueOnEveryBoard(libraryLock, buffer.view, 1, CommandCode::kVolumeTwo));
}

TEST(PortMap, PortsAreNumberedBoardByBoard) {
  struct Row {
    int cards, perCard, port;
    PortAddress address;
  };
  const Row rows[] = {
      {2, 4, 1, {0, 0}},   {2, 4, 4, {0, 3}}, {2, 4, 5, {1, 0}}, {2, 4, 8, {1, 3}},
      {10, 4, 40, {9, 3}}, {2, 1, 1, {0, 0}}, {2, 1, 2, {1, 0}}, {10, 1, 10, {9, 0}},
  };
  // Checks both directions: with 2 boards of 4, port 5 gives (5 - 1) / 4 = board 1, remainder
  // channel 0, and PortIndex returns 4, counted from zero.
  for (const Row& r : rows) {
    const PortMap map{r.cards, r.perCard};
    SCOPED_TRACE(::testing::Message() << r.cards << "x" << r.perCard << " port " << r.port);
    EXPECT_EQ(map.ResolvePort(r.port), r.address);
    EXPECT_EQ(map.PortIndex(r.address.card, r.address.channel), r.port - 1);
    EXPECT_TRUE(map.Contains(r.port));
  }
  const PortMap box{2, 4};
  EXPECT_EQ(box.PortCount(), 8);
  EXPECT_FALSE(box.Contains(0));
  EXPECT_FALSE(box.Contains(9));
  // Before start-up nothing is known about the boards; resolving must still not fault.
  const PortMap none{};
  EXPECT_FALSE(none.Contains(1));
  // The channels per board are 0 here, which would be a division by zero if used as it is; the
  // result is the same as with one port per board.
  EXPECT_EQ(none.ResolvePort(3), (PortAddress{2, 0}));
}

}  // namespace
}  // namespace tellan
