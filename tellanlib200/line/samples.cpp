#include "tellanlib200/line/samples.h"

#include <algorithm>
#include <mutex>

#include "tellanlib200/channel/command_queue.h"
#include "tellanlib200/channel/end_play.h"
#include "tellanlib200/channel/sample_stream.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan::line {
namespace {

// The port's entry and channel while the library runs and the port is one of its ports.
struct SamplePort {
  PortEntry& entry;
  SharedBlock& block;
  PortAddress at;
};

std::optional<SamplePort> AccessSamplePort(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr || !library.ports.Contains(port) || !library.block) return std::nullopt;
  return SamplePort{*entry, *library.block, library.ports.ResolvePort(port)};
}

constexpr std::size_t kBlockValues = 1 + kSampleBlockSamples;

int16_t StartSampleToCard(Library& library, const SamplePort& access, int port, bool forcePlay) {
  PortEntry& entry = access.entry;
  SharedBlock& block = access.block;
  const auto [card, channel] = access.at;

  std::lock_guard lock(library.libraryLock);
  if (entry.samples.toCard != 0) return kSampleStreamRunning;
  // The stream takes the play ring from the start: a play still running there would never end.
  const bool playing =
      entry.play.Running() || block.GetPlayState(card, channel) != PlayState::kNone;
  if (playing) {
    if (!forcePlay) return kSampleChannelPlaying;
    if (entry.play.Running()) EndPlay(library, port, ssStopped);
  }
  entry.samples.cardQueue.Clear();
  // No digit stops a stream; a recording's terminating digits are its own and stay.
  if (!entry.record.Running()) entry.termDigits.clear();
  block.ResetPlayRing(card, channel);
  block.SetPlayState(card, channel, PlayState::kStarted);
  if (library.cardSignal) library.cardSignal->Set();
  EnqueueCommand(library.libraryLock, block, card, channel, CommandCode::kStartPlay);
  entry.samples.toCard = 1;
  return kDone;
}

}  // namespace

int16_t EnableSampleToApp(Library& library, int port) {
  const std::optional<SamplePort> access = AccessSamplePort(library, port);
  if (!access) return kPortCheckFailed;
  std::lock_guard lock(library.libraryLock);
  SamplePart& samples = access->entry.samples;
  if (samples.toApp != 0) return kSampleStreamRunning;
  samples.toApp = 1;
  // A file recording holds the record ring; the reader starts the stream once it has ended.
  const auto [card, channel] = access->at;
  if (access->block.GetRecordState(card, channel) == RecordState::kNone) {
    StartSamplesToApp(access->block, access->entry, card, channel);
  }
  return kDone;
}

int16_t DisableSampleToApp(Library& library, int port) {
  const std::optional<SamplePort> access = AccessSamplePort(library, port);
  if (!access) return kPortCheckFailed;
  std::lock_guard lock(library.libraryLock);
  SamplePart& samples = access->entry.samples;
  if (samples.toApp == 0) return kDone;
  samples.toApp = 0;
  // A file recording keeps its own state.
  const auto [card, channel] = access->at;
  if (access->block.GetRecordState(card, channel) == RecordState::kStreamToApp) {
    access->block.SetRecordState(card, channel, RecordState::kNone);
  }
  return kDone;
}

int16_t EnableSampleToCard(Library& library, int port, bool forcePlay) {
  const std::optional<SamplePort> access = AccessSamplePort(library, port);
  if (!access) return kPortCheckFailed;
  const int16_t result = StartSampleToCard(library, *access, port, forcePlay);
  // A play ended for the stream lets go of its file; it is closed without the lock.
  if (result == kDone) CloseEndedPlayFile(library, port);
  return result;
}

int16_t DisableSampleToCard(Library& library, int port) {
  const std::optional<SamplePort> access = AccessSamplePort(library, port);
  if (!access) return kPortCheckFailed;
  std::lock_guard lock(library.libraryLock);
  if (access->entry.samples.toCard == 0) return kDone;
  const auto [card, channel] = access->at;
  EnqueueCommand(library.libraryLock, access->block, card, channel, CommandCode::kStopPlay);
  access->block.SetPlayState(card, channel, PlayState::kNone);
  access->entry.samples.toCard = 0;
  return kDone;
}

SampleBlock TakeSamples(Library& library, int port) {
  SampleBlock taken;
  const std::optional<SamplePort> access = AccessSamplePort(library, port);
  if (!access) return taken;
  std::lock_guard lock(library.libraryLock);
  if (!access->entry.samples.appQueue.Get(taken)) taken = SampleBlock{};
  return taken;
}

int16_t PutSamples(Library& library, int port, std::span<const std::int16_t> values) {
  const std::optional<SamplePort> access = AccessSamplePort(library, port);
  if (!access) return kPortCheckFailed;
  if (values.size() < kBlockValues) return kSamplesNotABlock;
  SampleBlock block;
  block.tag = values[0];
  std::copy_n(values.begin() + 1, kSampleBlockSamples, block.samples.begin());
  std::lock_guard lock(library.libraryLock);
  if (!access->entry.samples.cardQueue.Put(block)) return kSamplesQueueFull;
  // A stream whose ring ran low waits for this block: the reader need not wait for the card.
  const auto [card, channel] = access->at;
  if (access->entry.samples.toCard != 0 &&
      access->block.PlayRingFill(card, channel) < kSampleRingLow && library.cardSignal) {
    library.cardSignal->Set();
  }
  return kDone;
}

}  // namespace tellan::line
