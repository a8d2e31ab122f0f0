/*
 * Moves raw sound between a port's sample queues and the card's rings, at most one new 160-sample
 * block per call in each direction, without waiting. SamplesToCardDue and SamplesToAppHasWork test
 * the same state without changing it, so a caller can tell when a pass is worth making.
 * StreamSamplesToApp begins an enabled stream only from record state kNone and takes entries only
 * in kStreamToApp.
 */
#include "tellanlib200/channel/sample_stream.h"

#include <algorithm>

namespace tellan {
namespace {

constexpr int kEntrySamples = block::kPlayEntrySamples;
constexpr int kEntriesPerBlock = kSampleBlockSamples / kEntrySamples;
static_assert(kEntriesPerBlock * kEntrySamples == kSampleBlockSamples);
// Whatever the ring holds below the low mark, a block's entries fit.
static_assert(kSampleRingLow + kEntriesPerBlock < block::kPlayEntries);

// After each block to the application: report at once while a backlog waits, else every
// 2001st block.
void CountBlockForReport(Library& library, SamplePart& samples, int port) {
  // Lifting the counter to 2010 makes the test below pass at once; otherwise it counts up from 0
  // and passes at 2001.
  if (samples.appQueue.Count() > kSampleBacklogReport) {
    samples.reportCounter = kSampleReportEvery + 10;
  }
  if (++samples.reportCounter > kSampleReportEvery) {
    samples.reportCounter = 0;
    library.Report(port, pmSamples, 0);
  }
}

}  // namespace

void StreamSamplesToCard(Library& library, PortEntry& entry, int card, int channel) {
  if (entry.samples.toCard == 0 || !library.block) return;
  SharedBlock& block = *library.block;
  if (block.PlayRingFill(card, channel) >= kSampleRingLow) return;
  SampleBlock taken;
  // Get comes before the tag test, so a block with another tag is used up and this call adds
  // nothing to the ring.
  if (!entry.samples.cardQueue.Get(taken) || taken.tag != kPlaySamplesTag) return;
  PlayEntry built;
  for (int k = 0; k < kEntriesPerBlock; ++k) {
    std::copy_n(taken.samples.begin() + k * kEntrySamples, kEntrySamples, built.begin());
    block.PutPlayEntry(card, channel, built);
  }
}

std::optional<std::chrono::milliseconds> SamplesToCardDue(const SharedBlock& block,
                                                          const PortEntry& entry, int card,
                                                          int channel) {
  if (entry.samples.toCard == 0) return std::nullopt;
  const int fill = block.PlayRingFill(card, channel);
  if (fill < kSampleRingLow) {
    if (entry.samples.cardQueue.Count() == 0) return std::nullopt;
    return std::chrono::milliseconds(0);
  }
  constexpr int kEntryMilliseconds = kEntrySamples * 1000 / 8000;
  static_assert(kEntryMilliseconds * 8000 == kEntrySamples * 1000);
  // With 15 entries waiting this gives (15 - 10 + 1) * 2 = 12 ms, after which 9 remain and a block
  // may enter.
  return std::chrono::milliseconds((fill - kSampleRingLow + 1) * kEntryMilliseconds);
}

bool SamplesToAppHasWork(const SharedBlock& block, const PortEntry& entry, int card, int channel) {
  if (entry.samples.toApp == 0) return false;
  switch (block.GetRecordState(card, channel)) {
    case RecordState::kNone: return true;
    case RecordState::kStreamToApp:
      return block.RecordRingFill(card, channel) > 0 || entry.samples.pump.Is(AppPump::kPending);
    default: return false;
  }
}

void StartSamplesToApp(SharedBlock& block, PortEntry& entry, int card, int channel) {
  // Emptied before the state is set, so a card that sees kStreamToApp finds no entries from an
  // earlier recording.
  block.ResetRecordRing(card, channel);
  block.SetRecordState(card, channel, RecordState::kStreamToApp);
  entry.samples.pump.Set(AppPump::kNormal);
  entry.samples.sequence = 0;
}

void StreamSamplesToApp(Library& library, PortEntry& entry, int port, int card, int channel) {
  SamplePart& samples = entry.samples;
  if (samples.toApp == 0 || !library.block) return;
  SharedBlock& block = *library.block;
  const RecordState state = block.GetRecordState(card, channel);
  if (state == RecordState::kNone) {
    // Enabled while a file was being recorded: that recording is over, the stream begins.
    StartSamplesToApp(block, entry, card, channel);
    return;
  }
  if (state != RecordState::kStreamToApp) return;

  // Retried before a newer entry is taken, which keeps the tags in order.
  if (samples.pump.Is(AppPump::kPending)) {
    // The second and last try: a block the application still has no room for is lost.
    samples.appQueue.Put(samples.pending);
    samples.pump.Set(AppPump::kNormal);
  }
  RecordEntry recorded;
  if (!block.GetRecordEntry(card, channel, recorded)) return;
  SampleBlock made;
  // The number advances even for a block that is later lost, so a loss shows as a gap in the tags.
  made.tag = static_cast<std::int16_t>(samples.sequence++);
  made.samples = recorded;
  if (!samples.appQueue.Put(made)) {
    samples.pending = made;
    samples.pump.Set(AppPump::kPending);
  }
  // Also reached when the block was left pending: the queue then holds 32, above 22, so the report
  // goes out at once.
  CountBlockForReport(library, samples, port);
}

}  // namespace tellan
