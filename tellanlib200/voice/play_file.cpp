#include "tellanlib200/voice/play_file.h"

#include <optional>
#include <utility>

#include "tellanlib200/channel/end_play.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/voice/play_file_kind.h"
#include "tellanlib200/voice/port_access.h"
#include "tellanlib200/voice/voice_results.h"

namespace tellan::voice {
namespace {

// StopPlayFile's work, libraryLock held: the file is let go, not closed.
std::int16_t StopRunningPlay(Library& library, PortEntry& entry, int port) {
  // Ended already on this side (an earlier StopPlayFile, the card's end of the file, a digit):
  // its pmPlayStop is on the way and reports the end; a second stop would report the one play
  // twice.
  if (!entry.play.stream.Is(PlayStream::kPlaying)) return kNothingToStop;
  EndPlay(library, port, ssStopped);
  return kDone;
}

}  // namespace

std::int16_t PlayFile(Library& library, int port, const std::string& fileName,
                      const std::string& termDigits, std::int32_t origin,
                      const PlayOptions& options) {
  const std::optional<PortAccess> access = AccessPort(library, port);
  if (!access) return kPortCheckFailed;
  PortEntry& entry = access->entry;
  SharedBlock& block = access->block;
  const auto [card, channel] = access->at;

  // The file is opened by the name the caller gave (the file system tells case apart); the
  // lower-case copy only serves the kind tests. Opening, the kind test and positioning read the
  // file outside libraryLock, so that a slow file system never holds up the other ports; the
  // file belongs to no port until it is installed below. The kind applies to this play only: the
  // port's playFormat (the control thread's own) stays as it is.
  File file = File::OpenForReading(fileName);
  if (!file.IsOpen()) return kCannotOpen;
  const PlayFileKind kind = DecidePlayFileKind(file, KindTestName(fileName), entry.play.format);
  const std::uint64_t size = origin == -1 ? file.Size().value_or(0) : 0;
  file.Seek(SoundStart(kind, origin, size));

  PortFiles& files = *library.Files(port);
  File done;  // the file of an earlier play, closed once the locks are let go
  MutexLock filesHeld(files.lock);
  LockGuard lock(library.libraryLock);
  if (options.listFile && !library.ListHook().WaitsForFile(ContextOf(library, port))) {
    return kNotWanted;
  }
  if (options.forcePlay && block.GetPlayState(card, channel) != PlayState::kNone) {
    StopRunningPlay(library, entry, port);
  }
  // Busy also while a sample stream to the card holds the channel.
  if (block.GetPlayState(card, channel) != PlayState::kNone) return kChannelPlaying;

  entry.play.stopRequest = 0;
  if (options.autoClearDigits) entry.digits.buffer.clear();
  entry.termDigits = termDigits;
  entry.play.activeFormat = kind.format;
  block.ResetPlayRing(card, channel);

  if (kind.format == ffGsm610) {
    std::optional<GsmCodec> decoder = GsmCodec::Create();
    if (!decoder) return kNoGsmState;  // the file closes as it goes out of scope
    entry.play.decoder = std::move(decoder);
  } else {
    // A decoder left by an earlier play whose stop is still on its way belongs to no play now.
    entry.play.decoder.reset();
  }
  done = std::exchange(files.play, std::move(file));
  files.playFormat = kind.format;
  files.chunk.length = 0;
  files.chunk.position = 0;
  entry.play.fileId = files.play.Id();

  // The list this play cuts into reports its end before this play reports its start.
  if (options.application) library.ListHook().ApplicationPlayStarts(ContextOf(library, port));
  // A new generation first, so that the stop of an earlier play leaves this one alone.
  entry.play.generation = NextPlayGeneration(entry.play.generation);
  library.Report(port, pmPlayStart, 0);
  block.SetPlayState(card, channel, PlayState::kStarted);
  if (library.cardSignal) library.cardSignal->Set();
  entry.play.stream.Set(PlayStream::kPlaying);
  return kDone;
}

std::int16_t StopPlayFile(Library& library, int port) {
  const std::optional<PortAccess> access = AccessPort(library, port);
  if (!access) return kPortCheckFailed;
  std::int16_t result = kNothingToStop;
  {
    LockGuard lock(library.libraryLock);
    result = StopRunningPlay(library, access->entry, port);
  }
  if (result == kDone) CloseEndedPlayFile(library, port);
  return result;
}

bool IsPlaying(Library& library, int port) {
  const std::optional<PortAccess> access = AccessPort(library, port);
  if (!access) return false;
  LockGuard lock(library.libraryLock);
  return access->entry.play.Running();
}

}  // namespace tellan::voice
