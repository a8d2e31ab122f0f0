#include "tellanlib200/phrases/list_transitions.h"

#include "tellanlib200/channel/term_digits.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/dispatch/sequence_steps.h"
#include "tellanlib200/phrases/phrase_path.h"

namespace tellan::phrases {
namespace {

using In = ListInput;
using Act = ListActionKind;

// Whether an item can start when its turn comes: a file always can (whether it plays is known
// only when it is opened), a spoken item when its value says something.
bool CanStart(const PlayListItem& item) {
  if (item.itemType == ptFile) return true;
  const std::optional<SpokenKind> kind = SpokenKindOf(item.itemType);
  return kind && SpeakValue(*kind, item.value, item.mask).has_value();
}

int32_t Size(const std::vector<PlayListItem>& items) { return static_cast<int32_t>(items.size()); }

// A step from the record as it stands: the same running list, nothing done yet.
ListStep Stay(const ListRecord& r) {
  ListStep s;
  s.next = r;
  return s;
}

void Post(ListStep& s, uint16_t code, int32_t value) {
  s.actions.push_back({.kind = Act::kPost, .code = code, .value = value});
}

// The stop that ends a sequence: a stop of the list's own, or the last file's passed on.
void PostStop(ListStep& s, PlayStop stop) {
  Post(s, pmPlayStop, PlayStopValue(stop.status, stop.generation));
}

const std::string& RunningTerms(const ListRun& run) {
  return run.phrase.Running() ? run.phraseTermDigits : run.listTermDigits;
}

void ArmPause(ListStep& s, int32_t pauseMs) {
  s.pause = PauseTimer::kArm;
  s.pauseMs = pauseMs;
}

// The sequence is dropped: nothing runs and the pause before a next file is over.
void Abandon(ListStep& s) {
  ListRun& n = s.next;
  n.phrase.Stop();
  n.phraseList.clear();
  n.list.Stop();
  n.state.Set(ListState::kIdle);
  n.start.Set(ListStart::kReported);
  s.pause = PauseTimer::kStop;
}

// A list between two of its files ends at once with its own stop (`status`). One none of whose
// files has played reports its start before its end.
void EndBetweenFiles(ListStep& s, int16_t status) {
  const bool reportStart = s.next.start.Is(ListStart::kAwaitingFirstPlay);
  Abandon(s);
  if (reportStart) Post(s, pmPlayStart, kStartOfSequence);
  PostStop(s, PlayStop{status, kNoPlayGeneration});
}

// Another play takes the channel, so the list could not play its next file anyway.
void EndForNewPlay(ListStep& s) {
  if (s.next.state.Is(ListState::kIdle)) return;
  if (s.next.state.Is(ListState::kPlaying)) {
    // The list's file is over on this side (the card played it to its end, or it is being
    // stopped) and its stop is on the way: no longer the list's, that stop reports the end.
    Abandon(s);
    return;
  }
  // The list waited for a pause: it ends here, with a stop of its own.
  EndBetweenFiles(s, ssStopped);
}

void HoldNextPhrase(ListStep& s) {
  ListRun& n = s.next;
  const PlayListItem& phrase = n.phraseList[static_cast<std::size_t>(n.phrase.Index())];
  n.heldFile = phrase.value;
  ArmPause(s, phrase.pauseBefore);
  n.state.Set(ListState::kPause);
}

void BuildPhrases(ListStep& s, SpokenKind kind, const std::vector<std::string>& names,
                  int32_t firstPause, const ListMessage& m) {
  // The extension follows the port's play format when the list is built.
  std::vector<PlayListItem>& phrases = s.next.phraseList;
  phrases.clear();
  phrases.reserve(names.size());
  for (const std::string& name : names) {
    PlayListItem phrase;
    phrase.value = PhraseFilePath(m.settings.stockSigPath, name, m.playsSig);
    phrase.pauseBefore = phrases.empty() ? firstPause : PhrasePauseMs(kind);
    phrases.push_back(std::move(phrase));
  }
}

// The play list's item at its position: a file waits for its pause, a spoken item builds the
// phrase list and holds its first phrase. False for an item that cannot start.
bool StartListItem(const ListRecord& r, ListStep& s, const ListMessage& m) {
  ListRun& n = s.next;
  const PlayListItem& item = r.playList[static_cast<std::size_t>(n.list.Index())];
  if (item.itemType == ptFile) {
    n.heldFile = item.value;
    ArmPause(s, item.pauseBefore);
    n.state.Set(ListState::kPause);
    return true;
  }
  const std::optional<SpokenKind> kind = SpokenKindOf(item.itemType);
  if (!kind) return false;
  const SpokenPhrases names = SpeakValue(*kind, item.value, item.mask);
  if (!names) return false;
  BuildPhrases(s, *kind, *names, item.pauseBefore, m);
  n.phraseTermDigits = n.listTermDigits;
  n.phrase.Start();
  HoldNextPhrase(s);
  return true;
}

// The end of the sequence: the stop of its last file goes out again, no longer the list's, so
// the dispatcher reports it.
void End(ListStep& s, PlayStop stop, bool valueSaid) {
  ListRun& n = s.next;
  // A play list none of whose files could play still reports its start before its end.
  const bool reportStart = n.start.Is(ListStart::kAwaitingFirstPlay);
  n.start.Set(ListStart::kReported);
  n.state.Set(ListState::kIdle);
  // A prompt saying its value back hears of the end before the stop is handled.
  if (valueSaid) s.actions.push_back({.kind = Act::kValueSaid});
  if (reportStart) Post(s, pmPlayStart, kStartOfSequence);
  PostStop(s, stop);
}

// The file of the list is over (`stop`): the next phrase, else the next item of the play list
// that can start, else the end. A stop by a digit ends the sequence.
ListStep Advance(const ListRecord& r, const ListMessage& m, PlayStop stop) {
  ListStep s = Stay(r);
  ListRun& n = s.next;
  if (n.start.Is(ListStart::kFirstPlayStarted)) n.start.Set(ListStart::kReported);
  const bool byDigit = stop.status == ssDigitReceived;

  if (n.phrase.Running()) {
    const int32_t count = Size(n.phraseList);
    const int32_t next = byDigit ? count : n.phrase.Index() + 1;
    if (next < count) {
      n.phrase.MoveTo(next);
      HoldNextPhrase(s);
      return s;
    }
    n.phrase.Stop();
    n.phraseList.clear();
    if (!n.list.Running()) {
      End(s, stop, m.promptSayingValue);
      return s;
    }
    // The spoken item is done: the play list goes on with the same stop.
  }

  if (n.list.Running()) {
    const int32_t count = Size(r.playList);
    // Items that cannot start are passed over, so the list never waits for nothing.
    for (int32_t next = byDigit ? count : n.list.Index() + 1; next < count; ++next) {
      n.list.MoveTo(next);
      if (StartListItem(r, s, m)) return s;
    }
    n.list.Stop();
  }
  End(s, stop, false);
  return s;
}

// Whether a start finds the port busy; with ForcePlay what runs is stopped and the start is
// asked again (`startAgain`), so it sees the port as the stop left it.
bool RefusedAsBusy(ListStep& s, const ListRecord& r, const ListMessage& m) {
  if (r.state.Is(ListState::kIdle) && !m.channelBusy) return false;
  if (!m.settings.forcePlay) {
    s.result = kPortBusy;
    return true;
  }
  // A file playing is stopped as StopPlayFile stops it: its stop reports the end of what it
  // belonged to (the list, when it was the list's file).
  if (m.filePlaying) s.actions.push_back({.kind = Act::kStopFile});
  EndForNewPlay(s);
  s.startAgain = true;
  return true;
}

ListStep StartList(const ListRecord& r, const ListMessage& m) {
  ListStep s = Stay(r);
  // Refused before anything running on the port is touched.
  if (r.playList.empty() || !CanStart(r.playList.front())) {
    s.result = kNothingToPlay;
    return s;
  }
  if (RefusedAsBusy(s, r, m)) return s;
  s.next.listTermDigits = m.termDigits;
  s.next.start.Set(ListStart::kAwaitingFirstPlay);
  s.next.list.Start();
  StartListItem(r, s, m);
  return s;
}

ListStep Speak(const ListRecord& r, const ListMessage& m) {
  ListStep s = Stay(r);
  // A value that says nothing leaves whatever runs on the port as it is.
  const SpokenPhrases names = SpeakValue(m.kind, m.value, m.mask);
  if (!names) {
    s.result = kNothingToPlay;
    return s;
  }
  if (RefusedAsBusy(s, r, m)) return s;
  ListRun& n = s.next;
  n.listTermDigits = m.termDigits;
  n.phraseTermDigits = m.termDigits;
  BuildPhrases(s, m.kind, *names, m.pauseBefore, m);
  n.phrase.Start();
  // The start is reported at once; the plays of the phrases report none.
  n.start.Set(ListStart::kReported);
  Post(s, pmPlayStart, kStartOfSequence);
  HoldNextPhrase(s);
  return s;
}

ListStep PlayItem(const ListRecord& r) {
  ListStep s = Stay(r);
  s.actions.push_back({.kind = Act::kPlayHeld, .file = r.heldFile, .terms = RunningTerms(r)});
  return s;
}

ListStep FileStarted(const ListRecord& r, const ListMessage& m) {
  ListStep s = Stay(r);
  ListRun& n = s.next;
  n.state.Set(ListState::kPlaying);
  n.playGeneration = m.playGeneration;
  if (n.start.Is(ListStart::kAwaitingFirstPlay)) n.start.Set(ListStart::kFirstPlayStarted);
  return s;
}

ListStep Digit(const ListRecord& r, const ListMessage& m) {
  ListStep s = Stay(r);
  if (!IsTerminatingDigit(RunningTerms(r), m.digit)) return s;
  EndBetweenFiles(s, ssDigitReceived);
  s.taken = true;
  return s;
}

// A start or a restart of the library: nothing runs any more and no file is held (itemTimer is
// left as it is).
ListStep Reset(const ListRecord& r) {
  ListStep s = Stay(r);
  Abandon(s);
  s.pause = PauseTimer::kLeave;
  s.next.heldFile.clear();
  return s;
}

}  // namespace

ListStep ListTransition(const ListRecord& record, const ListMessage& message) {
  const bool pausing = record.state.Is(ListState::kPause);
  const bool playing = record.state.Is(ListState::kPlaying);
  switch (message.input) {
    case In::kStartList: return StartList(record, message);
    case In::kSpeak: return Speak(record, message);
    case In::kPlayItem:
      // A pmPlayItem of a list that has since been replaced finds the new list's pause still
      // running (or a file of it already playing): it is not this list's.
      if (pausing && !message.pauseRunning) return PlayItem(record);
      break;
    case In::kFileStarted:
      // A digit may have ended the list while its file was opened.
      if (pausing) return FileStarted(record, message);
      break;
    case In::kFileFailed:
      // A file that cannot play counts as played.
      if (pausing) return Advance(record, message, PlayStop{ssNormal, kNoPlayGeneration});
      break;
    case In::kPlayStop:
      if (playing) return Advance(record, message, message.stop);
      break;
    case In::kDigit:
      if (pausing) return Digit(record, message);
      break;
    case In::kApplicationPlay: {
      ListStep s = Stay(record);
      EndForNewPlay(s);
      return s;
    }
    case In::kAbandon: {
      // Only a play of the list ends the list: a play of the application's own, ended during the
      // pause before the list's next file, leaves the list going on.
      ListStep s = Stay(record);
      if (playing) Abandon(s);
      return s;
    }
    case In::kReset: return Reset(record);
  }
  return Stay(record);
}

std::vector<std::string> Describe(const ListStep& step) {
  std::vector<std::string> out;
  if (step.pause == PauseTimer::kStop) out.push_back("StopPause");
  if (step.pause == PauseTimer::kArm) out.push_back("Pause(" + std::to_string(step.pauseMs) + ")");
  for (const ListAction& a : step.actions) {
    switch (a.kind) {
      case Act::kStopFile: out.push_back("StopFile"); break;
      case Act::kValueSaid: out.push_back("ValueSaid"); break;
      case Act::kPlayHeld: out.push_back("Play(" + a.file + "," + a.terms + ")"); break;
      case Act::kPost: {
        const PortMessageInfo* info = FindPortMessage(a.code);
        std::string text = "Post(" + std::string(info != nullptr ? info->name : "?") + ",";
        if (a.code == pmPlayStop) {
          const PlayStop stop = PlayStopOf(a.value);
          text += std::to_string(stop.status) + "," + std::to_string(stop.generation);
        } else {
          text += std::to_string(a.value);
        }
        out.push_back(text + ")");
        break;
      }
    }
  }
  return out;
}

}  // namespace tellan::phrases
