#include "tellanlib200/channel/event_reader.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "tellanlib200/channel/audio_steps.h"
#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/command_queue.h"
#include "tellanlib200/channel/digit_codes.h"
#include "tellanlib200/channel/end_play.h"
#include "tellanlib200/channel/play_stream.h"
#include "tellanlib200/channel/record_stream.h"
#include "tellanlib200/channel/sample_stream.h"
#include "tellanlib200/channel/term_digits.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan {
namespace {

// A terminating digit ends the recording: what the ring holds is kept, and once libraryLock is
// released the file gets its final header (a SIG recording keeps the one it started with) and is
// closed; the stop is reported after that.
void StopRecordingOnDigit(Library& library, PortEntry& entry, PortFiles& files, int card,
                          int channel, TermMatch match, char digit, RecordWrite& write)
    TELLAN_REQUIRES(files.lock) {
  entry.digits.collection.Set(DigitCollection::kEnded);
  const bool taken = TakeRecordRing(*library.block, entry, files, card, channel);
  library.block->SetRecordState(card, channel, RecordState::kNone);
  entry.record.fileId.reset();
  write.finish = true;
  write.failed = !taken;
  if (match == TermMatch::kListed) entry.digits.buffer.assign(1, digit);
  write.stop = ssDigitReceived;
}

// A digit while a collection waits (DigitCollection::kCollecting): it counts towards the
// collection, which it may end by being a terminating digit or the last one allowed.
void CollectDigit(Library& library, PortEntry& entry, int port, char digit) {
  entry.digitsTimer.Stop();  // once a digit has come only the inter-digit time-out applies
  library.IdleHook().CollectedDigit(ContextOf(library, port));

  constexpr std::size_t kTermDigitsLooked = 20;
  if (MatchTermDigits(entry.digits.request.termDigits, digit, kTermDigitsLooked) !=
      TermMatch::kNone) {
    entry.digitsTimer.Stop();
    entry.interDigitTimer.Stop();
    entry.digits.collection.Set(DigitCollection::kEnded);
    // The terminating digit is not part of what was collected, unless it is all there is.
    if (entry.digits.buffer.size() > 1) entry.digits.buffer.pop_back();
    library.Report(port, pmDigitsDone, edTermDigit);
    return;
  }
  if (static_cast<int>(entry.digits.buffer.size()) >= entry.digits.request.maxDigits) {
    entry.digits.collection.Set(DigitCollection::kOff);
    entry.digitsTimer.Stop();
    entry.interDigitTimer.Stop();
    library.Report(port, pmDigitsDone, edMaxDigits);
  } else {
    entry.interDigitTimer.Restart(entry.interDigitTimer.period);
  }
}

// A received digit. The order is fixed: report it unless a collection waits, keep it, and then
// let it end a play, else a recording, else a list between two of its files, else count it for
// the collection.
void HandleDigit(Library& library, PortEntry& entry, PortFiles& files, int port, int card,
                 int channel, std::uint16_t data, RecordWrite& write) TELLAN_REQUIRES(files.lock) {
  // The known firmware sends 0-15 only; anything else is not a digit and is dropped whole.
  const std::optional<char> character = DigitCharacter(data);
  if (!character) return;
  const char digit = *character;

  if (!entry.digits.collection.Is(DigitCollection::kCollecting))
    library.Report(port, pmDigit, static_cast<unsigned char>(digit));
  entry.digits.buffer.push_back(digit);

  if (entry.play.Running() && !entry.termDigits.empty()) {
    if (IsTerminatingDigit(entry.termDigits, digit)) {
      if (entry.play.stream.Is(PlayStream::kPlaying)) {
        EndPlay(library, port, ssDigitReceived);
      } else if (entry.play.stream.Is(PlayStream::kFinished)) {
        // The card has played it all, but its stop is still on the way: for the application and
        // the sequences the play runs until that stop is handled, so the digit ends it all the
        // same. The stop then counts as the digit's (the dispatcher reads it so).
        entry.play.stream.Set(PlayStream::kEndedByDigit);
        entry.digits.collection.Set(DigitCollection::kEnded);
      }
      // A play stopped on this side (StopPlayFile) has its stop on the way; a digit does not
      // end it a second time.
    }
    return;
  }
  if (entry.record.Running() && !entry.termDigits.empty()) {
    const TermMatch match = MatchTermDigits(entry.termDigits, digit);
    if (match != TermMatch::kNone) {
      StopRecordingOnDigit(library, entry, files, card, channel, match, digit, write);
    }
    return;
  }
  // Between two files of a list nothing plays, but the caller hears the list going on: a
  // terminating digit of the list ends it here as it would during one of its files.
  if (library.ListHook().DigitBetweenFiles(ContextOf(library, port), digit)) {
    entry.digits.collection.Set(DigitCollection::kEnded);
    return;
  }
  if (entry.digits.collection.Is(DigitCollection::kCollecting))
    CollectDigit(library, entry, port, digit);
}

// The end of a timed command: the pause after it is counted by `pauseTimer` when it has one,
// otherwise its report goes out at once.
void EndTimedCommand(Library& library, PortTimer& pauseTimer, int port, PortMessageCode report) {
  if (pauseTimer.period > 0) {
    pauseTimer.Start();
  } else {
    library.Report(port, report, 0);
  }
}

// What the reader does with one card event of `port` (board `card`, channel `channel`), with
// libraryLock held. Codes outside the card event table are ignored.
void HandleCardEvent(Library& library, PortEntry& entry, PortFiles& files, int port, int card,
                     int channel, const EventEntry& event, RecordWrite& write)
    TELLAN_REQUIRES(files.lock) {
  switch (static_cast<CardEventCode>(event.code)) {
    case CardEventCode::kRing:
      // While rings keep coming the timer is re-armed; its expiry reports the ring.
      if (entry.ringTimer.Running()) entry.ringTimer.Stop();
      if (!entry.line.offHook) entry.ringTimer.Start();
      break;
    case CardEventCode::kDigit:
      HandleDigit(library, entry, files, port, card, channel, event.data, write);
      break;
    case CardEventCode::kCalling: library.Report(port, pmCalling, 0); break;
    case CardEventCode::kDialTone:
      library.CallHook().DialToneHeard(ContextOf(library, port));
      library.Report(port, pmDialTone, 0);
      break;
    case CardEventCode::kAnswer: library.Report(port, pmAnswer, event.data); break;
    case CardEventCode::kBusyTone: library.Report(port, pmBusy, 0); break;
    case CardEventCode::kFaxTone: library.Report(port, pmFax, 0); break;
    case CardEventCode::kLineReady: library.Report(port, pmLineReady, 0); break;
    case CardEventCode::kPlayFinished:
      // The card says this only once the ring is empty while playState is kEndOfFile. The event may
      // have been written in the very step in which the host ended the play (StopPlayFile,
      // ForcePlay, a sample stream): that play has reported its stop already, and what runs on the
      // channel now is another's. So it ends the play only while the play still drains on this
      // side.
      if (library.block->GetPlayState(card, channel) != PlayState::kEndOfFile ||
          library.block->PlayRingFill(card, channel) != 0) {
        break;
      }
      library.block->SetPlayState(card, channel, PlayState::kNone);
      // Over on this side: a StopPlayFile before the dispatcher handles the stop finds nothing
      // more to stop, so the play reports one stop.
      if (entry.play.stream.Is(PlayStream::kPlaying)) entry.play.stream.Set(PlayStream::kFinished);
      library.Report(port, pmPlayStop, PlayStopValue(ssNormal, entry.play.generation));
      break;
    case CardEventCode::kLineOff:
      // Our own hang-up makes the line go off; that is not news to the application.
      if (!entry.line.hangUpGuard) library.Report(port, pmLineOff, 0);
      break;
    case CardEventCode::kFirmwareVersion:
      library.Report(port, pmFirmwareVersion, event.data);
      break;
    case CardEventCode::kDriverVersion: library.Report(port, pmDriverVersion, event.data); break;
    case CardEventCode::kTimedCommandEnded:
      switch (static_cast<TimedCommand>(event.data)) {
        case TimedCommand::kToneDial:
        case TimedCommand::kPulseDial:
          EndTimedCommand(library, entry.dialTimer, port, pmAfterDial);
          break;
        case TimedCommand::kFlash:
          EndTimedCommand(library, entry.flashTimer, port, pmAfterFlash);
          break;
      }
      break;
    case CardEventCode::kCardError: library.Report(port, pmError, 2); break;
    case CardEventCode::kCardErrorF1: library.Report(port, pmError, 3); break;
    case CardEventCode::kCardErrorF2: library.Report(port, pmError, 4); break;
    case CardEventCode::kNoOperation: break;
  }
}

// One channel's turn in a pass: its card event and its audio steps (audio_steps.h). Returns
// false when the board's other channels must wait for the next pass (a GSM frame that did not
// fit the play ring).
bool RunChannelTurn(Library& library, int card, int channel, std::chrono::milliseconds& nextWait)
    TELLAN_EXCLUDES(library.libraryLock) {
  const int port = library.ports.PortIndex(card, channel) + 1;
  PortEntry* const entry = library.Port(port);
  PortFiles* const files = library.Files(port);
  if (entry == nullptr || files == nullptr) {
    LockGuard lock(library.libraryLock);
    if (library.block) library.block->ReadCardEvent(card, channel);  // no port to tell
    return true;
  }
  if (!files->lock.try_lock()) {
    // A method is working on the port's files: the channel's event and sound wait for a pass
    // soon after, and the other channels go on.
    nextWait = std::min(nextWait, kFilesBusyRetry);
    return true;
  }

  PlayStep play;
  RecordWrite record;
  bool boardGoesOn = true;
  {
    LockGuard lock(library.libraryLock);
    if (library.block) {
      if (const std::optional<EventEntry> event = library.block->ReadCardEvent(card, channel)) {
        HandleCardEvent(library, *entry, *files, port, card, channel, *event, record);
      }
      // Samples to the card (a stream from PutSamples) come first and keep the file play step
      // away while they run.
      StreamSamplesToCard(library, *entry, card, channel);
      play = BeginPlayStep(library, *entry, card, channel);
    }
  }
  ReadPlayChunk(*files, play);
  bool closePlay = false;
  {
    LockGuard lock(library.libraryLock);
    if (library.block) {
      boardGoesOn = EndPlayStep(library, *entry, *files, card, channel, play);
      TakeRecordedSound(library, *entry, *files, card, channel, record);
    }
    // A play ended on this side (its end of file, EndPlay) leaves its file to be closed.
    closePlay = files->play.IsOpen() && !entry->play.fileId;
  }
  WriteRecording(*files, record);
  if (closePlay) files->play.Close();
  {
    LockGuard lock(library.libraryLock);
    ReportRecordingEnd(library, *entry, port, card, channel, record);
    if (library.block) StreamSamplesToApp(library, *entry, port, card, channel);
  }
  files->lock.unlock();
  return boardGoesOn;
}

}  // namespace

bool RunReaderPass(Library& library) {
  std::chrono::milliseconds nextWait{};
  return RunReaderPass(library, nextWait);
}

bool RunReaderPass(Library& library, std::chrono::milliseconds& nextWait) {
  nextWait = kReaderWait;
  bool hasBlock = false;
  {
    LockGuard lock(library.libraryLock);
    hasBlock = library.block.has_value();
  }
  if (hasBlock) {
    const PortMap ports = library.ports;
    for (int card = 0; card < ports.cardCount; ++card) {
      for (int channel = 0; channel < ports.channelsPerCard; ++channel) {
        if (!RunChannelTurn(library, card, channel, nextWait)) break;  // the board's others wait
      }
    }
    // What is left for the next pass, now that this one is done: events still waiting (one is
    // taken per channel and pass), rings with room for sound, recorded entries.
    LockGuard lock(library.libraryLock);
    for (int card = 0; card < ports.cardCount && nextWait.count() > 0; ++card) {
      for (int channel = 0; channel < ports.channelsPerCard && nextWait.count() > 0; ++channel) {
        if (!library.block->HasChannel(card, channel)) continue;
        if (library.block->WaitingEvents(card, channel) > 0) {
          nextWait = std::chrono::milliseconds(0);
        } else {
          nextWait = AudioStepsDue(library, card, channel, nextWait);
        }
      }
    }
  }
  LockGuard lock(library.libraryLock);
  return library.libraryRunning;
}

bool StartEventReader(Library& library, Runtime& runtime) {
  if (library.cardSignal == nullptr) return false;
  {
    LockGuard lock(library.libraryLock);
    if (!library.libraryRunning) return false;
  }
  // Alive from before the first wait, so a stop that comes at once still waits for the part.
  library.readerAlive = true;
  try {
    library.readerPart = runtime.StartTimedWaitingPart(
        "tellan-reader", *library.cardSignal, kReaderWait,
        [&library]() -> std::optional<std::chrono::milliseconds> {
          std::chrono::milliseconds nextWait{};
          if (RunReaderPass(library, nextWait)) return nextWait;
          library.readerAlive = false;
          return std::nullopt;
        },
        ThreadPriority::kLowest);
  } catch (const std::system_error&) {
    library.readerAlive = false;
    return false;
  }
  return true;
}

void StopEventReader(Library& library, Runtime& runtime) {
  {
    LockGuard lock(library.libraryLock);
    library.libraryRunning = false;
  }
  if (library.cardSignal != nullptr) library.cardSignal->Set();
  // The reader ends itself at the end of the pass the signal starts; StopPart then only joins
  // it. Ending the part from here as well keeps this from waiting on a reader that cannot run
  // (a simulated runtime whose time stands still).
  runtime.StopPart(library.readerPart);
  library.readerPart = PartId::kNone;
  library.readerAlive = false;
}

}  // namespace tellan
