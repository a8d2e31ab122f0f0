#include "tellanlib200/dispatch/dispatcher.h"

#include <mutex>

#include "tellanlib200/channel/tx_enums.h"

namespace tellan {
namespace {

// The steps of a feature that has not plugged in: they do nothing.
CallSteps noCallSteps;
MenuSteps noMenuSteps;
PromptSteps noPromptSteps;
IdleSteps noIdleSteps;
ListSteps noListSteps;

int16_t P(int port) { return static_cast<int16_t>(port); }

}  // namespace

Dispatcher::Dispatcher(Library& library, ControlEvents& events, DispatcherHost& host)
    : library_(library), events_(events), host_(host) {
  SetSequenceSteps({});
}

void Dispatcher::SetSequenceSteps(const SequenceSteps& steps) {
  calls_ = steps.calls != nullptr ? steps.calls : &noCallSteps;
  menus_ = steps.menus != nullptr ? steps.menus : &noMenuSteps;
  prompts_ = steps.prompts != nullptr ? steps.prompts : &noPromptSteps;
  idle_ = steps.idle != nullptr ? steps.idle : &noIdleSteps;
  lists_ = steps.lists != nullptr ? steps.lists : &noListSteps;
  // A call in progress owns every stop (its phrases; the lists do not move during a call), then
  // a running list the stop of its own file.
  stopOwners_ = {calls_, lists_};
}

Dispatcher::Sequences Dispatcher::Read(int port) {
  const PortContext c{library_, Entry(port), port};
  std::lock_guard lock(library_.libraryLock);
  return {calls_->InProgress(c),      menus_->Running(c),        menus_->TakesDigits(c),
          prompts_->Running(c),       prompts_->SayingValue(c),  idle_->Active(c),
          lists_->PlayListRunning(c), lists_->PhrasesRunning(c), lists_->FirstItemStarting(c)};
}

bool Dispatcher::Owns(const PlayStopOwner& owner, int port, PlayStop stop) {
  const PortContext c{library_, Entry(port), port};
  std::lock_guard lock(library_.libraryLock);
  return owner.OwnsStop(c, stop);
}

StepContext Dispatcher::Context(int port) {
  return {{library_, Entry(port), port}, events_, host_};
}

int32_t Dispatcher::HandlePortMessage(std::uintptr_t wParam, std::intptr_t lParam) {
  TELLAN_CHECK_THREAD(library_.controlThread, "the dispatcher");
  const int port = PortMessagePortOf(wParam);
  if (!library_.ports.Contains(port) || library_.Port(port) == nullptr) return kMessageHandled;
  const int16_t value = PortMessageShortValue(lParam);
  switch (PortMessageCodeOf(wParam)) {
    case pmRing: Ring(port); break;
    case pmDigit: Digit(port, lParam); break;
    case pmCalling: Calling(port); break;
    case pmDialTone: DialTone(port, value); break;
    case pmAnswer: Answer(port, value); break;
    case pmBusy: Busy(port); break;
    case pmFax: Fax(port); break;
    case pmLineReady: LineReady(port); break;
    case pmLineOff: LineOff(port); break;
    case pmFirmwareVersion: host_.StoreFirmwareVersion(value); break;
    case pmDriverVersion: host_.StoreDriverVersion(value); break;
    case pmAfterDial: AfterDial(port, value); break;
    case pmAfterFlash: AfterFlash(port, value); break;
    case pmError: events_.OnErrorDetected(P(port), value); break;
    case pmDigitsDone: DigitsDone(port, value); break;
    case pmPlayStart: PlayStart(port, value); break;
    case pmPlayStop: PlayStopped(port, PlayStopOf(lParam)); break;
    case pmRecordStart: events_.OnRecordStart(P(port)); break;
    case pmRecordStop: RecordStop(port, value); break;
    // The tick count goes on whole: it outgrows 16 bits in a long recording.
    case pmRecordTick: events_.OnRecording(P(port), static_cast<int32_t>(lParam)); break;
    case pmSamples: events_.OnSampleReceived(P(port)); break;
    case pmAfterPickUp: AfterPickUp(port); break;
    case pmPlayItem: lists_->PlayItem(Context(port)); break;
    case pmCallDone: CallDone(port, value); break;
    case pmAfterAnswer: calls_->AfterAnswer(Context(port), value); break;
    case pmMenuDone: menus_->Done(Context(port), value); break;
    case pmPromptDone: prompts_->Done(Context(port), value); break;
    case pmPromptSpeak: prompts_->Speak(Context(port)); break;
    default: break;  // codes outside the table
  }
  return kMessageHandled;
}

void Dispatcher::Ring(int port) {
  if (Read(port).idle) idle_->Ring(Context(port));
  events_.OnRingDetected(P(port));
}

void Dispatcher::Digit(int port, std::intptr_t value) {
  // On MFP lines the digit 'A' stands for '0'. The whole value is compared, not 16 bits of it.
  if (Entry(port).line.detectionType == dtMFP && value == 'A') value = '0';
  // Only this thread changes idle answering's watch and the call's run, so both are read here
  // without libraryLock: a digit does not wait for the reader's pass in progress to end.
  const PortContext c{library_, Entry(port), port};
  if (idle_->Active(c) && !calls_->InProgress(c)) {
    idle_->Digit(Context(port), static_cast<char>(value));
  }
  events_.OnDigitDetected(P(port), static_cast<int16_t>(value));
}

void Dispatcher::Calling(int port) {
  if (Read(port).call) calls_->RingBack(Context(port));
  events_.OnCalling(P(port));  // also during a call
}

void Dispatcher::DialTone(int port, int16_t value) {
  if (Read(port).call) {
    calls_->DialTone(Context(port), value);
  } else {
    events_.OnDialToneDetected(P(port));
  }
}

void Dispatcher::Answer(int port, int16_t value) {
  if (Read(port).call) {
    calls_->Answer(Context(port), value);
  } else {
    events_.OnAnswerDetected(P(port));
  }
}

void Dispatcher::Busy(int port) {
  if (Read(port).call) {
    calls_->Busy(Context(port));
  } else {
    events_.OnBusyDetected(P(port));
  }
}

void Dispatcher::Fax(int port) {
  if (Read(port).call) {
    calls_->Fax(Context(port));
  } else {
    events_.OnFaxDetected(P(port));
  }
}

void Dispatcher::LineReady(int port) {
  PortEntry& e = Entry(port);
  e.line.inUse = true;
  if (Read(port).idle) idle_->LineReady(Context(port));
  // Marked before firing, so a handler that pumps a second pmLineReady does not report twice.
  const bool first = !e.line.readyReported;
  e.line.readyReported = true;
  if (first) events_.OnLineReady(P(port));
}

void Dispatcher::LineOff(int port) {
  PortEntry& e = Entry(port);
  e.line.inUse = false;
  if (Read(port).idle) idle_->LineOff(Context(port));
  e.line.readyReported = false;  // before firing: a line ready pumped by the handler is news
  events_.OnLineOff(P(port));
}

void Dispatcher::AfterDial(int port, int16_t value) {
  if (Read(port).call) {
    {
      std::lock_guard lock(library_.libraryLock);
      Entry(port).callTimer.Stop();
    }
    calls_->AfterDial(Context(port), value);
    return;
  }
  // Before firing, so GetPortStatus in the handler already answers spNone.
  Entry(port).line.portStatus = spNone;
  events_.OnAfterDial(P(port));
}

void Dispatcher::AfterFlash(int port, int16_t value) {
  if (Read(port).call) {
    calls_->AfterFlash(Context(port), value);
    return;
  }
  Entry(port).line.portStatus = spNone;
  events_.OnAfterFlash(P(port));
}

void Dispatcher::DigitsDone(int port, int16_t status) {
  const Sequences s = Read(port);
  // A menu whose message is a play list not yet started lets the message go on.
  if (s.menuTakesDigits) {
    menus_->Digits(Context(port), status);
    return;
  }
  if (s.prompt) {
    prompts_->Digits(Context(port), status);
    return;
  }
  PortEntry& e = Entry(port);
  e.line.portStatus = spNone;
  events_.OnDigitsReceived(P(port), status);
  if (Read(port).idle) idle_->DigitsReceived(Context(port));
}

void Dispatcher::PlayStart(int port, int16_t value) {
  // Only the first item of what was asked for is reported: a play list reports its first item,
  // the phrases of a spoken value none (the speaking method posted its own start).
  if (value == kStartOfSequence || Read(port).firstItem) events_.OnPlayStart(P(port));
}

void Dispatcher::PlayStopped(int port, PlayStop stop) {
  PortEntry& e = Entry(port);
  {
    std::lock_guard lock(library_.libraryLock);
    // Only the play the stop was posted for; a play started since keeps running untouched.
    if (stop.generation != kNoPlayGeneration && stop.generation == e.play.generation) {
      // A terminating digit that came after the card had played the file to its end, before
      // this stop: the play ends by that digit.
      if (e.play.stream.Is(PlayStream::kEndedByDigit)) stop.status = ssDigitReceived;
      e.play.stream.Set(PlayStream::kIdle);
      e.play.decoder.reset();
    }
    if (stop.status == ssDigitReceived) e.digits.collection.Set(DigitCollection::kOff);
  }

  // A dialogue's message or phrase has ended when no list runs any more: the stop of a play a
  // running list replaced is not the end of the list.
  Sequences s = Read(port);
  const bool listsIdle = !s.phrases && !s.playList;
  if (s.menu && listsIdle) {
    menus_->AfterPlay(Context(port), stop.status);
  } else if (s.prompt && !s.promptSayingValue && listsIdle) {
    prompts_->AfterPlay(Context(port), stop.status);
  }

  for (PlayStopOwner* owner : stopOwners_) {
    if (Owns(*owner, port, stop)) {
      owner->TakeStop(Context(port), stop);
      return;
    }
  }
  // Nobody's: a single file, or the last stop of a list, re-posted at its end.
  s = Read(port);
  if (stop.status == ssDigitReceived) library_.Report(port, pmDigitsDone, edDigitOverMessage);
  if (!s.menu && !s.prompt) events_.OnPlayStop(P(port), stop.status);
}

void Dispatcher::RecordStop(int port, int16_t status) {
  PortEntry& e = Entry(port);
  {
    std::lock_guard lock(library_.libraryLock);
    e.recordTimer.Stop();
    e.record.encoder.reset();
  }
  events_.OnRecordStop(P(port), status);
  std::lock_guard lock(library_.libraryLock);
  e.record.stream.Set(RecordStream::kIdle);
}

void Dispatcher::AfterPickUp(int port) {
  Entry(port).line.inUse = true;
  if (Read(port).call) {
    calls_->AfterPickUp(Context(port));
    return;
  }
  events_.OnAfterPickUp(P(port));
  if (Read(port).idle) idle_->PickedUp(Context(port));
}

void Dispatcher::CallDone(int port, int16_t status) {
  if (Read(port).call) {
    calls_->CallDone(Context(port), status);
  } else if (status == mkAborted) {
    // AbortCall has ended the call already; the application still hears of it.
    events_.OnAfterMakeCall(P(port), mkAborted);
  }
  // A call made after an abort still runs when the abort's report comes; idle answering waits
  // for that call's end.
  if (!Read(port).call) idle_->CallEnded(Context(port));
}

}  // namespace tellan
