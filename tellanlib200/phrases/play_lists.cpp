#include "tellanlib200/phrases/play_lists.h"

#include <algorithm>
#include <mutex>

#include "tellanlib200/channel/port_timer.h"
#include "tellanlib200/channel/term_digits.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/phrases/phrase_path.h"
#include "tellanlib200/voice/play_file.h"
#include "tellanlib200/voice/voice_results.h"

namespace tellan::phrases {
namespace {

// PlayListAdd keeps a pause of 0 or less as this many milliseconds.
constexpr int32_t kDefaultPauseMs = 5;

// The pause before a file, on itemTimer: milliseconds / 100 ticks, none below 1 ms.
void ArmPause(PortEntry& entry, int32_t pauseMs) {
  entry.itemTimer.Restart(std::max<int32_t>(0, MillisecondsToTicks(pauseMs)));
}

bool KeepsMask(int32_t itemType) {
  return itemType == ptFile || itemType == ptDate || itemType == ptTime;
}

// Whether an item can start when its turn comes: a file always can (whether it plays is known
// only when it is opened), a spoken item when its value says something.
bool CanStart(const PlayListItem& item) {
  if (item.itemType == ptFile) return true;
  const std::optional<SpokenKind> kind = SpokenKindOf(item.itemType);
  return kind && SpeakValue(*kind, item.value, item.mask).has_value();
}

int32_t Size(const std::vector<PlayListItem>& items) { return static_cast<int32_t>(items.size()); }

}  // namespace

ListSettings SettingsOf(const DispatcherHost& host) {
  return {host.ForcePlay(), host.AutoClearDigits(), host.StockSigPath()};
}

// ---- The play list's items ----

bool PlayLists::Add(int port, int32_t itemType, std::string_view value, std::string_view mask,
                    int32_t pauseBefore) {
  if (port < 1 || port > kMaxPorts) return false;
  std::vector<PlayListItem>& items = Record(port).playList;
  if (items.size() >= kMaxItems) return false;
  PlayListItem item;
  item.itemType = itemType;
  item.value = value;
  if (KeepsMask(itemType)) item.mask = mask;
  item.pauseBefore = pauseBefore <= 0 ? kDefaultPauseMs : pauseBefore;
  items.push_back(std::move(item));
  return true;
}

void PlayLists::Clear(Library& library, int port) {
  if (port < 1 || port > kMaxPorts) return;
  std::lock_guard lock(library.libraryLock);
  ListRecord& r = Record(port);
  if (r.state.Is(ListState::kIdle) && !r.list.Running() && !r.phrase.Running()) r.playList.clear();
}

int16_t PlayLists::Count(int port) const {
  if (port < 1 || port > kMaxPorts) return 0;
  return static_cast<int16_t>(Record(port).playList.size());
}

bool PlayLists::RemoveItem(int port, int32_t index) {
  if (port < 1 || port > kMaxPorts) return false;
  std::vector<PlayListItem>& items = Record(port).playList;
  if (index < 0 || index >= Size(items)) return false;
  items.erase(items.begin() + index);
  return true;
}

// ---- Starting ----

int16_t PlayLists::StartPlayList(const PortContext& c, const std::string& termDigits,
                                 const ListSettings& settings) {
  std::lock_guard lock(c.library.libraryLock);
  ListRecord& r = Record(c.port);
  // Refused before anything running on the port is touched.
  if (r.playList.empty() || !CanStart(r.playList.front())) return kNothingToPlay;
  if (Busy(c)) {
    if (!settings.forcePlay) return kPortBusy;
    StopRunning(c);
    if (Busy(c)) return kPortBusy;  // a sample stream to the card holds the channel
  }
  r.listTermDigits = termDigits;
  r.start.Set(ListStart::kAwaitingFirstPlay);
  r.list.Start();
  StartListItem(c, r, settings.stockSigPath);
  return kListStarted;
}

int16_t PlayLists::Speak(const PortContext& c, SpokenKind kind, std::string_view value,
                         std::string_view mask, const std::string& termDigits, int32_t pauseBefore,
                         const ListSettings& settings) {
  // A value that says nothing leaves whatever runs on the port as it is.
  const SpokenPhrases names = SpeakValue(kind, value, mask);
  if (!names) return kNothingToPlay;
  std::lock_guard lock(c.library.libraryLock);
  if (Busy(c)) {
    if (!settings.forcePlay) return kPortBusy;
    StopRunning(c);
    if (Busy(c)) return kPortBusy;
  }
  ListRecord& r = Record(c.port);
  r.listTermDigits = termDigits;
  r.phraseTermDigits = termDigits;
  BuildPhrases(c, r, kind, *names, pauseBefore, settings.stockSigPath);
  r.phrase.Start();
  // The start is reported at once; the plays of the phrases report none.
  r.start.Set(ListStart::kReported);
  c.library.Report(c.port, pmPlayStart, kStartOfSequence);
  HoldNextPhrase(c, r);
  return kListStarted;
}

// ---- Hooks and queries ----

void PlayLists::Abandon(const PortContext& c) {
  // Only a play of the list ends the list: a play of the application's own, ended during the
  // pause before the list's next file, leaves the list going on.
  ListRecord& r = Record(c.port);
  if (r.state.Is(ListState::kPlaying)) AbandonRecord(c, r);
}

void PlayLists::ApplicationPlayStarts(const PortContext& c) {
  // The new play takes the channel, so the list could not play its next file anyway.
  EndForNewPlay(c, Record(c.port));
}

bool PlayLists::DigitBetweenFiles(const PortContext& c, char digit) {
  ListRecord& r = Record(c.port);
  if (!r.state.Is(ListState::kPause)) return false;
  const std::string& terms = r.phrase.Running() ? r.phraseTermDigits : r.listTermDigits;
  if (!IsTerminatingDigit(terms, digit)) return false;
  EndBetweenFiles(c, r, ssDigitReceived);
  return true;
}

bool PlayLists::WaitsForFile(const PortContext& c) const {
  return Record(c.port).state.Is(ListState::kPause);
}

bool PlayLists::FirstItemStarting(const PortContext& c) const {
  const ListRecord& r = Record(c.port);
  return r.state.Is(ListState::kIdle) || r.start.Is(ListStart::kFirstPlayStarted);
}

bool PlayLists::OwnsStop(const PortContext& c, PlayStop stop) const {
  const ListRecord& r = Record(c.port);
  return (r.list.Running() || r.phrase.Running()) && r.state.Is(ListState::kPlaying) &&
         stop.generation == r.playGeneration;
}

// ---- Steps ----

void PlayLists::PlayItem(const StepContext& c) {
  const ListSettings settings = SettingsOf(c.host);
  std::string file;
  std::string termDigits;
  {
    std::lock_guard lock(c.library.libraryLock);
    const ListRecord& r = Record(c.port);
    // A pmPlayItem of a list that has since been replaced finds the new list's pause still
    // running (or a file of it already playing): it is not this list's.
    if (!r.state.Is(ListState::kPause) || c.entry.itemTimer.Running()) return;
    file = r.heldFile;
    termDigits = r.phrase.Running() ? r.phraseTermDigits : r.listTermDigits;
  }
  // Opened without the lock: an open may block. A digit that ends the list meanwhile keeps the
  // file from starting.
  const int16_t result = voice::PlayFile(c.library, c.port, file, termDigits, 0,
                                         {.forcePlay = settings.forcePlay,
                                          .autoClearDigits = settings.autoClearDigits,
                                          .listFile = true});
  Ending ending;
  {
    std::lock_guard lock(c.library.libraryLock);
    ListRecord& r = Record(c.port);
    if (!r.state.Is(ListState::kPause)) return;
    if (result == voice::kDone) {
      r.state.Set(ListState::kPlaying);
      r.playGeneration = c.entry.play.generation;
      if (r.start.Is(ListStart::kAwaitingFirstPlay)) r.start.Set(ListStart::kFirstPlayStarted);
      return;
    }
    // A file that cannot play counts as played.
    ending = Advance(c, r, PlayStop{ssNormal, kNoPlayGeneration}, settings.stockSigPath);
  }
  Finish(c, ending);
}

void PlayLists::MoveOn(const StepContext& c, PlayStop stop) {
  const ListSettings settings = SettingsOf(c.host);
  Ending ending;
  {
    std::lock_guard lock(c.library.libraryLock);
    ListRecord& r = Record(c.port);
    if (!r.state.Is(ListState::kPlaying)) return;
    ending = Advance(c, r, stop, settings.stockSigPath);
  }
  Finish(c, ending);
}

void PlayLists::Reset(int port) {
  ListRecord& r = Record(port);
  r.list.Stop();
  r.phrase.Stop();
  r.phraseList.clear();
  r.state.Set(ListState::kIdle);
  r.start.Set(ListStart::kReported);
  r.heldFile.clear();
}

// ---- With the lock held ----

bool PlayLists::Busy(const PortContext& c) const {
  if (!Record(c.port).state.Is(ListState::kIdle)) return true;
  if (!c.library.block) return false;
  const PortAddress at = c.library.ports.ResolvePort(c.port);
  return c.library.block->GetPlayState(at.card, at.channel) != PlayState::kNone;
}

void PlayLists::StopRunning(const PortContext& c) {
  // A file playing is stopped as StopPlayFile stops it: its stop reports the end of what it
  // belonged to (the list, when it was the list's file).
  if (c.entry.play.stream.Is(PlayStream::kPlaying)) voice::StopPlayFile(c.library, c.port);
  EndForNewPlay(c, Record(c.port));
}

void PlayLists::EndForNewPlay(const PortContext& c, ListRecord& r) {
  if (r.state.Is(ListState::kIdle)) return;
  if (r.state.Is(ListState::kPlaying)) {
    // The list's file is over on this side (the card played it to its end) and its stop is on
    // the way: no longer the list's, that stop reports the list's end.
    AbandonRecord(c, r);
    return;
  }
  // The list waited for a pause: it ends here, with a stop of its own.
  EndBetweenFiles(c, r, ssStopped);
}

void PlayLists::EndBetweenFiles(const PortContext& c, ListRecord& r, int16_t status) {
  // A list none of whose files has played reports its start before its end.
  const bool reportStart = r.start.Is(ListStart::kAwaitingFirstPlay);
  AbandonRecord(c, r);
  if (reportStart) c.library.Report(c.port, pmPlayStart, kStartOfSequence);
  c.library.Report(c.port, pmPlayStop, PlayStopValue(status, kNoPlayGeneration));
}

void PlayLists::AbandonRecord(const PortContext& c, ListRecord& r) {
  r.phrase.Stop();
  r.phraseList.clear();
  r.list.Stop();
  r.state.Set(ListState::kIdle);
  r.start.Set(ListStart::kReported);
  c.entry.itemTimer.Stop();
}

void PlayLists::HoldNextPhrase(const PortContext& c, ListRecord& r) {
  const PlayListItem& phrase = r.phraseList[static_cast<std::size_t>(r.phrase.Index())];
  r.heldFile = phrase.value;
  ArmPause(c.entry, phrase.pauseBefore);
  r.state.Set(ListState::kPause);
}

bool PlayLists::StartListItem(const PortContext& c, ListRecord& r,
                              const std::string& stockSigPath) {
  const PlayListItem& item = r.playList[static_cast<std::size_t>(r.list.Index())];
  if (item.itemType == ptFile) {
    r.heldFile = item.value;
    ArmPause(c.entry, item.pauseBefore);
    r.state.Set(ListState::kPause);
    return true;
  }
  const std::optional<SpokenKind> kind = SpokenKindOf(item.itemType);
  if (!kind) return false;
  const SpokenPhrases names = SpeakValue(*kind, item.value, item.mask);
  if (!names) return false;
  BuildPhrases(c, r, *kind, *names, item.pauseBefore, stockSigPath);
  r.phraseTermDigits = r.listTermDigits;
  r.phrase.Start();
  HoldNextPhrase(c, r);
  return true;
}

void PlayLists::BuildPhrases(const PortContext& c, ListRecord& r, SpokenKind kind,
                             const std::vector<std::string>& names, int32_t firstPause,
                             const std::string& stockSigPath) {
  // The extension follows the port's play format when the list is built.
  const bool playsSig = c.entry.play.format == ffSig;
  r.phraseList.clear();
  r.phraseList.reserve(names.size());
  for (const std::string& name : names) {
    PlayListItem phrase;
    phrase.value = PhraseFilePath(stockSigPath, name, playsSig);
    phrase.pauseBefore = r.phraseList.empty() ? firstPause : PhrasePauseMs(kind);
    r.phraseList.push_back(std::move(phrase));
  }
}

PlayLists::Ending PlayLists::Advance(const PortContext& c, ListRecord& r, PlayStop stop,
                                     const std::string& stockSigPath) {
  if (r.start.Is(ListStart::kFirstPlayStarted)) r.start.Set(ListStart::kReported);
  const bool byDigit = stop.status == ssDigitReceived;

  if (r.phrase.Running()) {
    const int32_t count = Size(r.phraseList);
    const int32_t next = byDigit ? count : r.phrase.Index() + 1;
    if (next < count) {
      r.phrase.MoveTo(next);
      HoldNextPhrase(c, r);
      return {};
    }
    r.phrase.Stop();
    r.phraseList.clear();
    if (!r.list.Running()) {
      // A prompt saying its value back hears of the end before the stop is handled.
      const bool valueSaid = prompts_ != nullptr && prompts_->SayingValue(c);
      Ending ending = End(r, stop);
      ending.valueSaid = valueSaid;
      return ending;
    }
    // The spoken item is done: the play list goes on with the same stop.
  }

  if (r.list.Running()) {
    const int32_t count = Size(r.playList);
    // Items that cannot start are passed over, so the list never waits for nothing.
    for (int32_t next = byDigit ? count : r.list.Index() + 1; next < count; ++next) {
      r.list.MoveTo(next);
      if (StartListItem(c, r, stockSigPath)) return {};
    }
    r.list.Stop();
  }
  return End(r, stop);
}

PlayLists::Ending PlayLists::End(ListRecord& r, PlayStop stop) {
  Ending ending;
  ending.ended = true;
  ending.reportStart = r.start.Is(ListStart::kAwaitingFirstPlay);
  ending.stop = stop;
  r.start.Set(ListStart::kReported);
  r.state.Set(ListState::kIdle);
  return ending;
}

// ---- Without the lock ----

void PlayLists::Finish(const StepContext& c, const Ending& ending) {
  if (!ending.ended) return;
  if (ending.valueSaid) prompts_->ValueSaid(c);
  // A play list none of whose files could play still reports its start before its end.
  if (ending.reportStart) c.library.Report(c.port, pmPlayStart, kStartOfSequence);
  // The end goes out as the stop of the last file; it is the list's no more, so the dispatcher
  // reports it.
  c.library.Report(c.port, pmPlayStop, PlayStopValue(ending.stop.status, ending.stop.generation));
}

}  // namespace tellan::phrases
