// The SharedBlock's bytes are a protocol with the card side: every test here states offsets as
// plain numbers and compares the whole buffer with an expected copy, so a wrong offset, a wrong
// stride or a stray write all show up.
#include "tellanlib200/channel/shared_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "block_buffer.h"

namespace tellan {
namespace {

using test::BlockBuffer;

constexpr std::size_t Area(int card) { return 8 + static_cast<std::size_t>(card) * 209094; }

// Per-channel queues of a CardArea: offset of channel 0 and stride.
struct QueuePlace {
  const char* name;
  std::size_t offset;
  std::size_t stride;
};
constexpr std::array<QueuePlace, 4> kQueues{{
    {"CommandFifo", 30, 964},
    {"EventFifo", 3886, 94},
    {"PlayRing", 4262, 12804},
    {"RecordRing", 55478, 38404},
}};

// What InitSharedBlock must write, in plain numbers.
void ExpectInit(BlockBuffer& expected, std::uint32_t kit,
                const std::vector<SharedBlock::BoardSetup>& boards) {
  expected.SetU32(0, kit);
  expected.SetU32(4, static_cast<std::uint32_t>(boards.size()));
  for (std::size_t c = 0; c < boards.size(); ++c) {
    const std::size_t area = Area(static_cast<int>(c));
    expected.SetU32(area + 0, boards[c].memoryWindowAddress);
    expected.SetU32(area + 4, boards[c].bridgeAddress);
    expected.SetU8(area + 12, boards[c].typeCode);
    expected.SetU8(area + 13, boards[c].channelCount);
    for (std::size_t ch = 0; ch < boards[c].channelCount; ++ch) {
      expected.SetU16(area + 14 + 2 * ch, 0);  // recordState
      expected.SetU16(area + 22 + 2 * ch, 0);  // playState
      for (const QueuePlace& q : kQueues) {
        expected.SetU16(area + q.offset + ch * q.stride, 0);
        expected.SetU16(area + q.offset + ch * q.stride + 2, 0);
      }
    }
  }
}

::testing::AssertionResult SameBytes(const BlockBuffer& actual, const BlockBuffer& expected) {
  for (std::size_t i = 0; i < actual.bytes.size(); ++i) {
    if (actual.bytes[i] != expected.bytes[i]) {
      return ::testing::AssertionFailure() << "first difference at byte " << i << ": 0x" << std::hex
                                           << static_cast<int>(actual.bytes[i]) << ", expected 0x"
                                           << static_cast<int>(expected.bytes[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(SharedBlockLayout, AreaIs209094BytesAndBlockSizeFollowsBoardCount) {
  EXPECT_EQ(block::kCardAreaSize, 209094u);
  EXPECT_EQ(block::CardAreaOffset(1), 209102u);
  // Fewer than three boards: room for two; otherwise room for ten.
  for (int boards : {0, 1, 2}) EXPECT_EQ(block::SharedBlockSize(boards), 418196u) << boards;
  for (int boards : {3, 4, 10}) EXPECT_EQ(block::SharedBlockSize(boards), 2090948u) << boards;

  EXPECT_EQ(BlockBuffer(2).view.BoardCapacity(), 2);
  EXPECT_EQ(BlockBuffer(3).view.BoardCapacity(), 10);
  std::vector<std::byte> larger(Area(12));
  EXPECT_EQ(SharedBlock(larger).BoardCapacity(), 10);  // never more than ten boards
}

TEST(SharedBlockLayout, RefusesBuffersItCannotServe) {
  std::vector<std::byte> bytes(Area(1) + 1);
  EXPECT_THROW(SharedBlock(std::span(bytes).first(Area(1) - 1)), std::invalid_argument);
  EXPECT_THROW(SharedBlock(std::span(bytes).subspan(1)), std::invalid_argument);  // odd address
  EXPECT_NO_THROW(SharedBlock(std::span(bytes).first(Area(1))));
}

TEST(SharedBlockLayout, InitWritesHeaderAndBoardsAndNothingElse) {
  struct Case {
    const char* name;
    std::vector<SharedBlock::BoardSetup> boards;
  };
  const Case cases[] = {
      {"two box boards", {{1, 4, 0xF0001000, 0xF0002000}, {1, 4, 0xF0003000, 0xF0004000}}},
      // A single-line board uses place 0 only; places 1-3 are not touched.
      {"one single-line board", {{2, 1, 0xE0001000, 0xE0002000}}},
      {"three box boards", {{1, 4, 1, 2}, {1, 4, 3, 4}, {1, 4, 5, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int count = static_cast<int>(c.boards.size());
    BlockBuffer actual(count), expected(count);
    ASSERT_TRUE(actual.view.InitSharedBlock(0xA1B2C3D4, c.boards));
    ExpectInit(expected, 0xA1B2C3D4, c.boards);
    EXPECT_TRUE(SameBytes(actual, expected));  // the heartbeat keeps its marker bytes too
    EXPECT_EQ(actual.view.CardCount(), c.boards.size());
    EXPECT_EQ(actual.view.ChannelCount(count - 1), c.boards.back().channelCount);
  }

  BlockBuffer small(2), untouched(2);
  const std::vector<SharedBlock::BoardSetup> three(3);
  EXPECT_FALSE(small.view.InitSharedBlock(1, three));  // a two-board block cannot hold three
  EXPECT_TRUE(SameBytes(small, untouched));
}

// Both parties' operations on every channel of board 1, checked against the tabled offsets.
TEST(SharedBlockLayout, EveryQueueAndWordSitsAtItsOffset) {
  const std::vector<SharedBlock::BoardSetup> boards{{1, 4, 10, 20}, {1, 4, 30, 40}};
  BlockBuffer actual(2), expected(2);
  ASSERT_TRUE(actual.view.InitSharedBlock(7, boards));
  ExpectInit(expected, 7, boards);
  SharedBlock& block = actual.view;
  const std::size_t area = Area(1);

  for (int ch = 0; ch < 4; ++ch) {
    SCOPED_TRACE(ch);
    const std::size_t commands = area + 30 + ch * 964;
    const std::size_t events = area + 3886 + ch * 94;
    const std::size_t play = area + 4262 + ch * 12804;
    const std::size_t record = area + 55478 + ch * 38404;

    // Host side: a command, a play entry, the two state words.
    const std::array<std::uint16_t, 3> words{10, 0, static_cast<std::uint16_t>(ch)};
    ASSERT_TRUE(block.PutCommand(1, ch, 0x12A, words));
    expected.SetU16(commands + 4, 0x12A);
    expected.SetU16(commands + 6, 3);
    for (std::size_t i = 0; i < 3; ++i) expected.SetU16(commands + 8 + 2 * i, words[i]);
    expected.SetU16(commands, 1);

    PlayEntry playAudio;
    for (int i = 0; i < 16; ++i) playAudio[i] = static_cast<std::int16_t>(-1000 * ch - i);
    ASSERT_TRUE(block.PutPlayEntry(1, ch, playAudio));
    for (int i = 0; i < 16; ++i)
      expected.SetU16(play + 4 + 2 * i, static_cast<std::uint16_t>(playAudio[i]));
    expected.SetU16(play, 1);

    block.SetPlayState(1, ch, PlayState::kEndOfFile);
    expected.SetU16(area + 22 + 2 * ch, 2);
    block.SetRecordState(1, ch, RecordState::kStreamToApp);
    expected.SetU16(area + 14 + 2 * ch, 4);

    // Card side: an event, a record entry.
    ASSERT_TRUE(block.PutCardEvent(1, ch, {0x77, 0x1C, static_cast<std::uint16_t>(ch + 5)}));
    expected.SetU16(events + 4, 0x77);
    expected.SetU16(events + 6, 0x1C);
    expected.SetU16(events + 8, static_cast<std::uint16_t>(ch + 5));
    expected.SetU16(events, 1);

    RecordEntry recordAudio;
    for (int i = 0; i < 160; ++i) recordAudio[i] = static_cast<std::int16_t>(100 * ch + i);
    ASSERT_TRUE(block.PutRecordEntry(1, ch, recordAudio));
    for (int i = 0; i < 160; ++i)
      expected.SetU16(record + 4 + 2 * i, static_cast<std::uint16_t>(recordAudio[i]));
    expected.SetU16(record, 1);

    // Each consumer takes what the other side put and moves only its own read index.
    const auto command = block.TakeCommand(1, ch);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->code, 0x12A);
    EXPECT_EQ(command->count, 3);
    EXPECT_EQ(command->data[2], ch);
    EXPECT_EQ(command->data[3], 0xEEEE);  // beyond the count: what the slot held before
    expected.SetU16(commands + 2, 1);

    PlayEntry played;
    ASSERT_TRUE(block.TakePlayEntry(1, ch, played));
    EXPECT_EQ(played, playAudio);
    expected.SetU16(play + 2, 1);

    const auto event = block.ReadCardEvent(1, ch);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code, 0x1C);
    EXPECT_EQ(event->data, ch + 5);
    expected.SetU16(events + 2, 1);

    RecordEntry recorded;
    ASSERT_TRUE(block.GetRecordEntry(1, ch, recorded));
    EXPECT_EQ(recorded, recordAudio);
    expected.SetU16(record + 2, 1);

    EXPECT_EQ(block.GetPlayState(1, ch), PlayState::kEndOfFile);
    EXPECT_EQ(block.GetRecordState(1, ch), RecordState::kStreamToApp);
  }

  // The heartbeat: a u32 at 8 that is only 2-aligned on board 1; the carry crosses the halves.
  actual.SetU32(area + 8, 0x0000FFFF);
  EXPECT_EQ(block.Heartbeat(1), 0x0000FFFFu);
  block.AdvanceHeartbeat(1);
  expected.SetU32(area + 8, 0x00010000);
  EXPECT_EQ(block.Heartbeat(1), 0x00010000u);

  EXPECT_EQ(block.MemoryWindowAddress(1), 30u);
  EXPECT_EQ(block.BridgeAddress(1), 40u);
  EXPECT_TRUE(SameBytes(actual, expected));
}

// The ring rules for the three sizes, as a table of (N, write, read) cases.
TEST(RingRules, EmptyFullCountAndWrap) {
  struct Row {
    std::uint16_t n, write, read;
    bool empty, full;
    int count;
    std::uint16_t next;  // the write index after one more entry
  };
  const Row rows[] = {
      {15, 0, 0, true, false, 0, 1},
      {15, 14, 0, false, true, 14, 0},  // 14 waiting commands: full; index 14 wraps to 0
      {15, 13, 14, false, true, 14, 14},
      {15, 14, 14, true, false, 0, 0},
      {15, 2, 9, false, false, 8, 3},
      {400, 399, 0, false, true, 399, 0},
      {400, 5, 6, false, true, 399, 6},
      {400, 0, 399, false, false, 1, 1},
      {120, 119, 0, false, true, 119, 0},
      {120, 0, 1, false, true, 119, 1},
      {120, 3, 100, false, false, 23, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "N " << r.n << " write " << r.write << " read " << r.read);
    EXPECT_EQ(RingEmpty(r.write, r.read), r.empty);
    EXPECT_EQ(RingFull(r.write, r.read, r.n), r.full);
    EXPECT_EQ(RingCount(r.write, r.read, r.n), r.count);
    EXPECT_EQ(RingNext(r.write, r.n), r.next);
  }
}

// Each queue kind through the block: it takes N - 1 entries, refuses the next without changing a
// byte, hands them back in order, and goes on across the wrap.
TEST(RingRules, EachQueueHoldsNMinusOneAndWraps) {
  BlockBuffer buffer(2, std::byte{0});
  SharedBlock& block = buffer.view;
  auto expectRefusedUnchanged = [&](auto put) {
    const std::vector<std::byte> before = buffer.bytes;
    EXPECT_FALSE(put());
    EXPECT_TRUE(before == buffer.bytes);
  };

  for (int lap = 0; lap < 2; ++lap) {  // the second lap starts part-way round the ring
    SCOPED_TRACE(lap);
    for (std::uint16_t i = 0; i < 14; ++i) {
      ASSERT_TRUE(block.PutCardEvent(0, 2, {0, 0x1C, i}));
      const std::array<std::uint16_t, 1> word{i};
      ASSERT_TRUE(block.PutCommand(0, 2, 0x91, word));
    }
    EXPECT_EQ(block.WaitingEvents(0, 2), 14);
    EXPECT_EQ(block.WaitingCommands(0, 2), 14);
    expectRefusedUnchanged([&] { return block.PutCardEvent(0, 2, {0, 0x1C, 99}); });
    expectRefusedUnchanged([&] { return block.PutCommand(0, 2, 0x91, {}); });

    for (int i = 0; i < 399; ++i) {
      PlayEntry entry;
      entry.fill(static_cast<std::int16_t>(i));
      ASSERT_TRUE(block.PutPlayEntry(0, 2, entry)) << i;
    }
    EXPECT_EQ(block.PlayRingFill(0, 2), 399);
    expectRefusedUnchanged([&] { return block.PutPlayEntry(0, 2, PlayEntry{}); });

    for (int i = 0; i < 119; ++i) {
      RecordEntry entry;
      entry.fill(static_cast<std::int16_t>(-i));
      ASSERT_TRUE(block.PutRecordEntry(0, 2, entry)) << i;
    }
    EXPECT_EQ(block.RecordRingFill(0, 2), 119);
    expectRefusedUnchanged([&] { return block.PutRecordEntry(0, 2, RecordEntry{}); });

    for (std::uint16_t i = 0; i < 14; ++i) {
      EXPECT_EQ(block.ReadCardEvent(0, 2)->data, i);
      EXPECT_EQ(block.TakeCommand(0, 2)->data[0], i);
    }
    EXPECT_FALSE(block.ReadCardEvent(0, 2));
    EXPECT_FALSE(block.TakeCommand(0, 2));
    for (int i = 0; i < 399; ++i) {
      PlayEntry entry;
      ASSERT_TRUE(block.TakePlayEntry(0, 2, entry));
      EXPECT_EQ(entry[15], i);
    }
    PlayEntry none;
    EXPECT_FALSE(block.TakePlayEntry(0, 2, none));
    for (int i = 0; i < 119; ++i) {
      RecordEntry entry;
      ASSERT_TRUE(block.GetRecordEntry(0, 2, entry));
      EXPECT_EQ(entry[159], -i);
    }
    RecordEntry nothing;
    EXPECT_FALSE(block.GetRecordEntry(0, 2, nothing));
    EXPECT_EQ(block.PlayRingFill(0, 2), 0);
  }
}

// The indices live in memory the card side writes too: an index outside the ring must never
// make the host address an entry outside it.
TEST(RingRules, IndexOutsideTheRingIsNeverFollowed) {
  BlockBuffer buffer(2, std::byte{0});
  SharedBlock& block = buffer.view;
  const std::size_t play = Area(0) + 4262;
  const std::size_t events = Area(0) + 3886;
  buffer.SetU16(play, 400);       // play write index (host's own) out of range
  buffer.SetU16(events + 2, 15);  // event read index (host's own) out of range
  buffer.SetU16(events, 3);
  const std::vector<std::byte> before = buffer.bytes;
  EXPECT_FALSE(block.PutPlayEntry(0, 0, PlayEntry{}));
  EXPECT_EQ(block.PlayRingFill(0, 0), 0);
  EXPECT_FALSE(block.ReadCardEvent(0, 0));
  EXPECT_TRUE(before == buffer.bytes);

  // An index at exactly N with the other index elsewhere than 0, where the ring does not look
  // full or empty by the ring rules: only the range check stands between it and a write or a
  // read one place past the ring's end.
  struct Row {
    const char* queue;
    std::size_t at;        // the queue's indices on channel 1 of board 0
    bool producer;         // which side's index is broken
    std::uint16_t broken;  // the broken index
    std::uint16_t other;   // the other side's index
  };
  const Row rows[] = {
      {"CommandFifo", Area(0) + 30 + 964, true, 15, 3},
      {"EventFifo", Area(0) + 3886 + 94, true, 15, 3},
      {"PlayRing", Area(0) + 4262 + 12804, true, 400, 5},
      {"RecordRing", Area(0) + 55478 + 38404, true, 120, 7},
      {"CommandFifo", Area(0) + 30 + 964, false, 15, 3},
      {"EventFifo", Area(0) + 3886 + 94, false, 15, 3},
      {"PlayRing", Area(0) + 4262 + 12804, false, 400, 5},
      {"RecordRing", Area(0) + 55478 + 38404, false, 120, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.queue << (row.producer ? " write " : " read ")
                                      << row.broken << ", other index " << row.other);
    BlockBuffer fresh(2, std::byte{0});
    SharedBlock& view = fresh.view;
    fresh.SetU16(row.at, row.producer ? row.broken : row.other);
    fresh.SetU16(row.at + 2, row.producer ? row.other : row.broken);
    const std::vector<std::byte> unchanged = fresh.bytes;
    PlayEntry playEntry{};
    RecordEntry recordEntry{};
    const std::string queue = row.queue;
    bool followed = false;
    if (queue == "CommandFifo") {
      followed =
          row.producer ? view.PutCommand(0, 1, 0x91, {}) : view.TakeCommand(0, 1).has_value();
    } else if (queue == "EventFifo") {
      followed = row.producer ? view.PutCardEvent(0, 1, {0, 0x1C, 1})
                              : view.ReadCardEvent(0, 1).has_value();
    } else if (queue == "PlayRing") {
      followed =
          row.producer ? view.PutPlayEntry(0, 1, playEntry) : view.TakePlayEntry(0, 1, playEntry);
    } else {
      followed = row.producer ? view.PutRecordEntry(0, 1, recordEntry)
                              : view.GetRecordEntry(0, 1, recordEntry);
    }
    EXPECT_FALSE(followed);
    EXPECT_TRUE(unchanged == fresh.bytes);
  }
}

TEST(SharedBlockResets, StreamStartsAndChannelQueues) {
  BlockBuffer buffer(2, std::byte{0});
  SharedBlock& block = buffer.view;
  const std::vector<SharedBlock::BoardSetup> boards{{1, 4, 0, 0}};
  ASSERT_TRUE(block.InitSharedBlock(0, boards));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(block.PutPlayEntry(0, 1, PlayEntry{}));
    ASSERT_TRUE(block.PutRecordEntry(0, 1, RecordEntry{}));
    ASSERT_TRUE(block.PutCommand(0, 1, 0x83, {}));
  }
  block.ResetPlayRing(0, 1);
  EXPECT_EQ(block.PlayRingFill(0, 1), 0);
  EXPECT_EQ(block.RecordRingFill(0, 1), 3);
  block.ResetRecordRing(0, 1);
  EXPECT_EQ(block.RecordRingFill(0, 1), 0);
  EXPECT_EQ(block.WaitingCommands(0, 1), 3);

  block.SetPlayState(0, 1, PlayState::kStarted);
  block.SetRecordState(0, 1, RecordState::kRecording);
  block.AdvanceHeartbeat(0);
  block.ResetChannelQueues(0);
  EXPECT_EQ(block.WaitingCommands(0, 1), 0);
  EXPECT_EQ(block.GetPlayState(0, 1), PlayState::kNone);
  EXPECT_EQ(block.GetRecordState(0, 1), RecordState::kNone);
  EXPECT_EQ(block.Heartbeat(0), 1u);  // the host never clears the card side's counter
}

TEST(SharedBlockResets, ChannelCountBeyondFourPlacesIsCapped) {
  BlockBuffer buffer(2);
  const std::vector<SharedBlock::BoardSetup> boards{{1, 200, 0, 0}};
  ASSERT_TRUE(buffer.view.InitSharedBlock(0, boards));
  EXPECT_EQ(buffer.U16(Area(0) + 55478 + 3 * 38404 + 2), 0);  // place 3 reset
  EXPECT_EQ(buffer.U32(Area(1)), 0xEEEEEEEEu);                // the next board untouched
}

TEST(SharedBlockBounds, BoardsAndChannelsOutsideTheBlockAreNeverTouched) {
  BlockBuffer buffer(2);
  SharedBlock& block = buffer.view;
  const std::vector<std::byte> before = buffer.bytes;
  const std::pair<int, int> outside[] = {{2, 0}, {-1, 0}, {0, 4}, {0, -1}, {1000000, 3}};
  for (const auto& [card, channel] : outside) {
    SCOPED_TRACE(::testing::Message() << card << "/" << channel);
    EXPECT_FALSE(block.HasChannel(card, channel));
    EXPECT_FALSE(block.PutCommand(card, channel, 0x83, {}));
    EXPECT_FALSE(block.PutPlayEntry(card, channel, PlayEntry{}));
    EXPECT_FALSE(block.PutCardEvent(card, channel, {}));
    EXPECT_FALSE(block.PutRecordEntry(card, channel, RecordEntry{}));
    EXPECT_FALSE(block.ReadCardEvent(card, channel));
    EXPECT_FALSE(block.TakeCommand(card, channel));
    EXPECT_EQ(block.PlayRingFill(card, channel), 0);
    block.SetPlayState(card, channel, PlayState::kStarted);
    block.SetRecordState(card, channel, RecordState::kStarted);
    block.ResetPlayRing(card, channel);
  }
  for (int card : {2, -1, 1000000}) {
    block.ResetChannelQueues(card);
    block.AdvanceHeartbeat(card);
    EXPECT_EQ(block.Heartbeat(card), 0u);
  }
  EXPECT_TRUE(before == buffer.bytes);
}

}  // namespace
}  // namespace tellan
