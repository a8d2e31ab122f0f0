// Raw samples end to end on simulated box boards: what the far end says reaches GetSamples in
// numbered blocks, sample for sample; what PutSamples queues with tag 128 reaches the far end in
// order; OnSampleReceived follows the backlog and the 2001st block; full queues drop and never
// hold anything up; and the codes of every sample method.
#include <gtest/gtest.h>

#include "tellanlib200/channel/tx_enums.h"
#include "tests/line/sample_fixture.h"

namespace tellan::test {
namespace {

TEST_F(SampleTest, TheFarEndsSoundReachesTheApplicationInBlocksNumberedFrom0) {
  // Not a whole number of blocks: the last one ends in the silence after it.
  const Samples said = Noise(160 * 40 + 37, 1);
  ASSERT_EQ(ctrl->EnableSampleToApp(3), 0);
  FarEnd(3).Send(said);

  std::vector<AppBlock> blocks;
  for (int i = 0; i < 60; ++i) {
    Run(20ms);
    for (AppBlock& b : TakeAll(3)) blocks.push_back(std::move(b));
  }
  ASSERT_GE(blocks.size(), 42u);
  Samples heard;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_EQ(blocks[i].tag, static_cast<std::int16_t>(i));
    heard.insert(heard.end(), blocks[i].samples.begin(), blocks[i].samples.end());
  }
  const std::size_t at = Find(heard, said);
  ASSERT_NE(at, std::string::npos) << "the far end's samples, unchanged and in order";
  EXPECT_EQ(at, 0u) << "the stream begins with the far end's first sample";
  EXPECT_TRUE(AllZero(std::span(heard).subspan(at + said.size())));
  EXPECT_EQ(Events(), Lines{}) << "no backlog, far from 2001 blocks";

  // A new stream counts from 0 again; blocks of the old one left in the queue come first.
  Run(100ms);
  ASSERT_EQ(ctrl->DisableSampleToApp(3), 0);
  const int left = AppWaiting(3);
  ASSERT_GT(left, 0);
  ASSERT_EQ(ctrl->EnableSampleToApp(3), 0);
  Run(100ms);
  std::vector<AppBlock> next = TakeAll(3);
  ASSERT_GT(static_cast<int>(next.size()), left);
  EXPECT_EQ(next[static_cast<std::size_t>(left)].tag, 0);
  EXPECT_EQ(next[static_cast<std::size_t>(left) + 1].tag, 1);
}

TEST_F(SampleTest, AnEmptyQueueAnswers161ZerosThroughAutomationToo) {
  const MemberInfo* get = CTellanLib200Ctrl::DispatchMap().Find(106);
  ASSERT_NE(get, nullptr);
  for (std::int16_t port : {std::int16_t{1}, std::int16_t{0}, std::int16_t{9}, std::int16_t{-7}}) {
    SCOPED_TRACE(port);
    std::vector<Variant> args{Variant(port)};
    const InvokeResult result = ctrl->Invoke(106, InvokeKind::kMethod, args);
    ASSERT_TRUE(result.ok()) << result.ErrorText();
    ASSERT_EQ(result.value.Type(), VT_ARRAY | VT_I2);
    EXPECT_EQ(result.value.Array(), SafeArray({{161, 0}}));
  }
}

TEST_F(SampleTest, OnSampleReceivedComesWithEveryBlockWhileMoreThan22Wait) {
  // The card serves the host every 40 ms, so blocks come two at a time (two passes back to back).
  ASSERT_EQ(ctrl->EnableSampleToApp(1), 0);
  ASSERT_TRUE(RunUntil([&] { return AppWaiting(1) >= 21; }, 2s));
  EXPECT_EQ(Count("OnSampleReceived"), 0);
  ASSERT_TRUE(RunUntil([&] { return AppWaiting(1) > 22; }, 1s));
  Run(1ms);
  const int above = AppWaiting(1) - 22;
  EXPECT_EQ(Events(), Lines(static_cast<std::size_t>(above), "OnSampleReceived(1)"));
  // And with each further block, also once the queue is full and blocks are lost.
  Run(20ms * 20);
  EXPECT_EQ(AppWaiting(1), 32);
  EXPECT_EQ(Count("OnSampleReceived(1)"), 20);
  // Taken down to 22, the next service brings it back above: first the block held back while the
  // queue was full (reported when it was made), then two new blocks, each reported.
  log.Take();
  for (int i = 0; i < 10; ++i) Get(1);
  ASSERT_EQ(AppWaiting(1), 22);
  Run(40ms);
  EXPECT_EQ(AppWaiting(1), 25);
  EXPECT_EQ(Count("OnSampleReceived(1)"), 2);
}

TEST_F(SampleTest, WithoutABacklogOnSampleReceivedComesWithThe2001stBlock) {
  ASSERT_EQ(ctrl->EnableSampleToApp(2), 0);
  int before = 0;
  int made = 0;
  for (auto t = 0ms; t < 45s && Count("OnSampleReceived") == 0; t += 10ms) {
    before = BlocksMade(2);
    Run(10ms);
    if (AppWaiting(2) > 5) TakeAll(2);
    made = BlocksMade(2);
  }
  // The 2001st block was reported as it was made (blocks come two at a time).
  EXPECT_LT(before, 2001);
  EXPECT_GE(made, 2001);
  EXPECT_EQ(Events(), Lines{"OnSampleReceived(2)"});
}

TEST_F(SampleTest, AFullQueueToTheApplicationDropsBlocksAndHoldsNothingUp) {
  ASSERT_EQ(ctrl->EnableSampleToApp(4), 0);
  Run(2s);  // 100 blocks, none taken
  EXPECT_EQ(AppWaiting(4), 32);
  // The reader kept draining the card's ring (at most the 40 ms since the last service wait in
  // it) and serving the line.
  EXPECT_LE(Block().RecordRingFill(At(4).card, At(4).channel), 2);
  FarEnd(4).Digits("5");
  Run(300ms);
  EXPECT_EQ(Count("OnDigitDetected(4,'5')"), 1);

  std::vector<AppBlock> blocks = TakeAll(4);
  ASSERT_EQ(blocks.size(), 32u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(blocks[static_cast<std::size_t>(i)].tag, i);
  // After the full queue: the one block still pending, then the stream goes on.
  Run(100ms);
  blocks = TakeAll(4);
  ASSERT_GE(blocks.size(), 3u);
  EXPECT_GT(blocks[0].tag, 32) << "blocks made while the queue was full are lost";
  for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].tag, blocks[0].tag + i);
}

TEST_F(SampleTest, BlocksTagged128AreHeardAtTheFarEndInOrderAndOthersDropped) {
  ASSERT_EQ(ctrl->EnableSampleToCard(6), 0);
  Samples expected;
  int put = 0;
  // 45 blocks, every fifth tagged otherwise; a full queue answers 5 and the block is put again.
  while (put < 45) {
    const std::int16_t tag = put % 5 == 3 ? std::int16_t{7} : kPlaySamplesTag;
    Samples sound = Noise(160, 100 + static_cast<std::uint32_t>(put));
    const std::int16_t result = Put(6, tag, sound);
    if (result == 5) {
      EXPECT_EQ(CardWaiting(6), 32);
      Run(20ms);
      continue;
    }
    ASSERT_EQ(result, 0);
    if (tag == kPlaySamplesTag) expected.insert(expected.end(), sound.begin(), sound.end());
    ++put;
  }
  ASSERT_TRUE(RunUntil([&] { return CardWaiting(6) == 0; }, 2s));
  Run(100ms);
  // The card plays silence where it has nothing: before the first block, and for the pass that
  // took a dropped block. Without those 2 ms steps of silence it played exactly the blocks.
  const Samples heard = FarEnd(6).Received();
  Samples sound;
  for (std::size_t i = 0; i + 16 <= heard.size(); i += 16) {
    const std::span step = std::span(heard).subspan(i, 16);
    if (!AllZero(step)) sound.insert(sound.end(), step.begin(), step.end());
  }
  EXPECT_EQ(sound, expected) << "every block tagged 128, whole and in order";
  EXPECT_TRUE(AllZero(std::span(heard).last(160))) << "and nothing after them";
  EXPECT_TRUE(Card(6).playing) << "the stream runs until it is disabled";
  EXPECT_EQ(Events(), Lines{}) << "a stream is no play: no OnPlayStart, no OnPlayStop";

  ASSERT_EQ(ctrl->DisableSampleToCard(6), 0);
  Run(10ms);
  EXPECT_FALSE(Card(6).playing);
  EXPECT_EQ(PlayStateOf(6), PlayState::kNone);
}

TEST_F(SampleTest, EnableAndDisableAnswerAsTheStreamStands) {
  EXPECT_EQ(ctrl->EnableSampleToApp(5), 0);
  EXPECT_EQ(ctrl->EnableSampleToApp(5), 1);
  EXPECT_EQ(Block().GetRecordState(At(5).card, At(5).channel), RecordState::kStreamToApp);
  EXPECT_EQ(ctrl->DisableSampleToApp(5), 0);
  EXPECT_EQ(ctrl->DisableSampleToApp(5), 0);
  EXPECT_EQ(Block().GetRecordState(At(5).card, At(5).channel), RecordState::kNone);

  EXPECT_EQ(ctrl->EnableSampleToCard(5), 0);
  EXPECT_EQ(ctrl->EnableSampleToCard(5), 1);
  EXPECT_EQ(PlayStateOf(5), PlayState::kStarted);
  ASSERT_EQ(Put(5, 3, Samples(160, 1)), 0);
  ASSERT_EQ(Put(5, 3, Samples(160, 1)), 0);
  Run(100ms);
  EXPECT_EQ(CardWaiting(5), 0) << "blocks of another tag are taken off and dropped";
  EXPECT_EQ(ctrl->DisableSampleToCard(5), 0);
  EXPECT_EQ(ctrl->DisableSampleToCard(5), 0);
  ASSERT_EQ(Put(5, kPlaySamplesTag, Samples(160, 1)), 0);
  EXPECT_EQ(CardWaiting(5), 1) << "kept until the next enable";
  EXPECT_EQ(ctrl->EnableSampleToCard(5), 0);
  EXPECT_EQ(CardWaiting(5), 0);

  for (std::int16_t port : {std::int16_t{0}, std::int16_t{9}, std::int16_t{-1}}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(ctrl->EnableSampleToApp(port), 3);
    EXPECT_EQ(ctrl->EnableSampleToCard(port), 3);
    EXPECT_EQ(ctrl->DisableSampleToApp(port), 3);
    EXPECT_EQ(ctrl->DisableSampleToCard(port), 3);
    EXPECT_EQ(Put(port, kPlaySamplesTag, Samples(160, 1)), 3);
  }
}

TEST_F(SampleTest, PutSamplesTakesOneBlockOfAnArrayOf161OrMoreAndNothingElse) {
  ASSERT_EQ(ctrl->EnableSampleToCard(1), 0);
  const auto vector = [](std::size_t n, std::int32_t lower = 0) {
    std::vector<std::int16_t> values(n, 5);
    if (n > 0) values[0] = kPlaySamplesTag;
    return Variant(SafeArray::Vector(values, lower));
  };
  Variant referred = vector(161);
  struct Row {
    const char* what;
    Variant value;
    std::int16_t result;
  };
  const Row rows[] = {
      {"161 elements", vector(161), 0},
      {"bounds from 1", vector(161, 1), 0},
      {"more than 161: the first 161", vector(400), 0},
      {"by reference", Variant::ByRef(referred), 0},
      {"160 elements", vector(160), 2},
      {"no elements", vector(0), 2},
      {"two dimensions", Variant(SafeArray({{161, 0}, {2, 0}})), 1},
      {"a number", Variant(std::int16_t{128}), 2},
      {"text", Variant("128"), 2},
      {"nothing", Variant(), 2},
  };
  // No time passes here, so the reader takes nothing off the queue.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int before = CardWaiting(1);
    Variant value = row.value;
    EXPECT_EQ(ctrl->PutSamples(1, &value), row.result);
    EXPECT_EQ(CardWaiting(1) - before, row.result == 0 ? 1 : 0);
  }
  EXPECT_EQ(ctrl->PutSamples(1, nullptr), 2);
  while (CardWaiting(1) < 32) ASSERT_EQ(Put(1, kPlaySamplesTag, Samples(160, 2)), 0);
  EXPECT_EQ(Put(1, kPlaySamplesTag, Samples(160, 2)), 5);
  EXPECT_EQ(CardWaiting(1), 32);

  // Through automation, the array argument by DISPID.
  std::vector<Variant> args{Variant(std::int16_t{2}), vector(161)};
  const InvokeResult result = ctrl->Invoke(107, InvokeKind::kMethod, args);
  ASSERT_TRUE(result.ok()) << result.ErrorText();
  EXPECT_EQ(result.value.I2(), 0);
  EXPECT_EQ(CardWaiting(2), 1);
}

TEST_F(SampleTest, AStreamToTheCardAndAFilePlayExcludeEachOther) {
  const std::string file = File("long.sig", SigFile(MuLawSound(8000 * 5)));
  ASSERT_EQ(ctrl->PlayFile(7, file, "#", 0), 0);
  Run(100ms);
  EXPECT_EQ(ctrl->EnableSampleToCard(7), 2) << "busy with the play";
  EXPECT_TRUE(ctrl->IsPlaying(7));
  ctrl->SetForcePlay(true);
  EXPECT_EQ(ctrl->EnableSampleToCard(7), 0) << "ForcePlay: the play ends for the stream";
  EXPECT_FALSE(PlayFileOpen(7));
  EXPECT_TRUE(Entry(7).termDigits.empty()) << "no digit stops a stream";
  Run(50ms);
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(7)", "OnPlayStop(7,3)"}));
  EXPECT_FALSE(ctrl->IsPlaying(7));
  EXPECT_EQ(PlayStateOf(7), PlayState::kStarted) << "the stream holds the channel";

  // While the stream runs, a file play is refused, ForcePlay or not.
  EXPECT_EQ(ctrl->PlayFile(7, file, "", 0), 2);
  ctrl->SetForcePlay(false);
  EXPECT_EQ(ctrl->PlayFile(7, file, "", 0), 2);
  ASSERT_EQ(ctrl->DisableSampleToCard(7), 0);
  EXPECT_EQ(ctrl->PlayFile(7, file, "", 0), 0);
}

TEST_F(SampleTest, AStreamToTheApplicationEnabledDuringARecordingBeginsWhenItEnds) {
  ASSERT_EQ(ctrl->RecordFile(8, dir / "rec.wav", "#"), 0);
  Run(100ms);
  EXPECT_EQ(ctrl->EnableSampleToApp(8), 0);
  EXPECT_EQ(Entry(8).termDigits, "#") << "the recording keeps its terminating digits";
  Run(200ms);
  EXPECT_EQ(AppWaiting(8), 0) << "the recording holds the record ring";
  EXPECT_GT(RecordedBytes(8), 0u);
  ASSERT_EQ(ctrl->StopRecordFile(8), 0);
  const Samples said = Noise(800, 9);
  FarEnd(8).Send(said);
  Run(200ms);
  std::vector<AppBlock> blocks = TakeAll(8);
  ASSERT_GE(blocks.size(), 5u);
  Samples heard;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].tag, static_cast<std::int16_t>(i));
    heard.insert(heard.end(), blocks[i].samples.begin(), blocks[i].samples.end());
  }
  EXPECT_NE(Find(heard, Samples(said.begin() + 160, said.end())), std::string::npos);
}

}  // namespace
}  // namespace tellan::test
