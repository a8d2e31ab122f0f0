#include "tellanlib200/voice/play_file.h"

#include <mutex>
#include <optional>

#include "tellanlib200/channel/command_queue.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/voice/play_file_kind.h"
#include "tellanlib200/voice/port_access.h"
#include "tellanlib200/voice/voice_results.h"

namespace tellan::voice {

std::int16_t PlayFile(Library& library, int port, const std::string& fileName,
                      const std::string& termDigits, std::int32_t origin,
                      const PlayOptions& options) {
  const std::optional<PortAccess> access = AccessPort(library, port);
  if (!access) return kPortCheckFailed;
  PortEntry& entry = access->entry;
  SharedBlock& block = access->block;
  const auto [card, channel] = access->at;

  // The file is opened by the name the caller gave (the file system tells case apart); the
  // lower-case copy only serves the kind tests.
  File file = File::OpenForReading(fileName);
  if (!file.IsOpen()) return kCannotOpen;
  const std::string kindTestName = KindTestName(fileName);

  std::lock_guard lock(library.libraryLock);
  if (options.forcePlay && block.GetPlayState(card, channel) != PlayState::kNone) {
    StopPlayFile(library, port);
  }
  // Busy also while a sample stream to the card holds the channel.
  if (block.GetPlayState(card, channel) != PlayState::kNone) return kChannelPlaying;

  entry.stopRequest = 0;
  if (options.autoClearDigits) entry.digitBuffer.clear();
  entry.termDigits = termDigits;

  // The kind applies to this play only; the port's playFormat stays as it is.
  const PlayFileKind kind = DecidePlayFileKind(file, kindTestName, entry.playFormat);
  entry.activePlayFormat = kind.format;
  const std::uint64_t size = origin == -1 ? file.Size().value_or(0) : 0;
  file.Seek(SoundStart(kind, origin, size));

  block.ResetPlayRing(card, channel);

  if (kind.format == ffGsm610) {
    std::optional<GsmCodec> decoder = GsmCodec::Create();
    if (!decoder) return kNoGsmState;  // the file closes as it goes out of scope
    entry.gsmDecoder = std::move(decoder);
  } else {
    // A decoder left by an earlier play whose stop is still on its way belongs to no play now.
    entry.gsmDecoder.reset();
  }
  entry.playFile = std::move(file);
  entry.playChunk.length = 0;
  entry.playChunk.position = 0;

  // A new generation first, so that the stop of an earlier play leaves this one alone.
  entry.playGeneration = NextPlayGeneration(entry.playGeneration);
  library.Report(port, pmPlayStart, 0);
  block.SetPlayState(card, channel, PlayState::kStarted);
  if (library.cardSignal) library.cardSignal->Set();
  entry.playing = 1;
  return kDone;
}

std::int16_t StopPlayFile(Library& library, int port) {
  const std::optional<PortAccess> access = AccessPort(library, port);
  if (!access) return kPortCheckFailed;
  PortEntry& entry = access->entry;

  std::lock_guard lock(library.libraryLock);
  if (entry.playing == 0) return kNothingToStop;
  entry.stopRequest = 1;
  // A full command FIFO leaves the card playing out what the ring holds; the play is over on
  // this side all the same.
  EnqueueCommand(library.libraryLock, access->block, access->at.card, access->at.channel,
                 CommandCode::kStopPlay);
  entry.playFile.Close();
  access->block.SetPlayState(access->at.card, access->at.channel, PlayState::kNone);
  // A stopped list is not continued.
  if (entry.phraseIndex >= 0) {
    entry.phraseIndex = -1;
    entry.phraseList.clear();
  }
  if (entry.listIndex >= 0) entry.listIndex = -1;
  library.Report(port, pmPlayStop, PlayStopValue(ssStopped, entry.playGeneration));
  return kDone;
}

bool IsPlaying(Library& library, int port) {
  const std::optional<PortAccess> access = AccessPort(library, port);
  if (!access) return false;
  std::lock_guard lock(library.libraryLock);
  return access->entry.playing != 0;
}

}  // namespace tellan::voice
