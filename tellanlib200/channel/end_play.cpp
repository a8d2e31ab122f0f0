/*
 * Ends a play in two stages because the file may only be closed with the port's files locked.
 * EndPlay clears fileId under libraryLock, and that empty id is what later tells
 * CloseEndedPlayFile or the event reader to close the file.
 */
#include "tellanlib200/channel/end_play.h"

#include "tellanlib200/channel/command_queue.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan {

void EndPlay(Library& library, int port, int16_t stopStatus) {
  PortEntry* const entry = library.Port(port);
  if (entry == nullptr || !library.block) return;
  const PortAddress at = library.ports.ResolvePort(port);
  const bool byDigit = stopStatus == ssDigitReceived;
  if (byDigit) entry->digits.collection.Set(DigitCollection::kEnded);
  entry->play.stopRequest = 1;
  EnqueueCommand(library.libraryLock, *library.block, at.card, at.channel, CommandCode::kStopPlay);
  entry->play.fileId.reset();
  library.block->SetPlayState(at.card, at.channel, PlayState::kNone);
  entry->play.stream.Set(byDigit ? PlayStream::kIdle : PlayStream::kStopping);
  library.ListHook().Abandon(ContextOf(library, port));
  // The generation ties this stop to the play it ended, so it can be told from a later play's.
  library.Report(port, pmPlayStop, PlayStopValue(stopStatus, entry->play.generation));
}

void CloseEndedPlayFile(Library& library, int port) {
  PortEntry* const entry = library.Port(port);
  PortFiles* const files = library.Files(port);
  if (entry == nullptr || files == nullptr) return;
  const auto leaveToReader = [&library] {
    if (library.cardSignal) library.cardSignal->Set();
  };
  if (library.libraryLock.HeldByThisThread()) return leaveToReader();
  // Trying instead of waiting keeps the caller from blocking while the reader works on the files.
  if (!files->lock.try_lock()) return leaveToReader();
  bool ended = false;
  {
    LockGuard lock(library.libraryLock);
    // Looked at again under the lock, since a set fileId means the file is in use and must stay
    // open.
    ended = !entry->play.fileId;
  }
  if (ended) files->play.Close();
  files->lock.unlock();
}

}  // namespace tellan
