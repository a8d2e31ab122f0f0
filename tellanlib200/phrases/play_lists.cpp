/*
 * Keeps each port's lists and feeds them events: method calls, dispatcher steps and hooks each
 * become a ListMessage for Apply. Apply gathers the port's facts, runs ListTransition, stores the
 * running part and sets itemTimer under one hold of libraryLock, then carries out the actions.
 * Playing a held file takes two rounds, because the result of opening it goes back in as a second
 * message. The item methods edit the play list directly, without a transition.
 */
#include "tellanlib200/phrases/play_lists.h"

#include <algorithm>
#include <mutex>

#include "tellanlib200/channel/port_timer.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/voice/play_file.h"
#include "tellanlib200/voice/voice_results.h"

namespace tellan::phrases {
namespace {

// PlayListAdd keeps a pause of 0 or less as this many milliseconds.
constexpr int32_t kDefaultPauseMs = 5;

bool KeepsMask(int32_t itemType) {
  return itemType == ptFile || itemType == ptDate || itemType == ptTime;
}

// The card plays on the port's channel: a file, or a sample stream that holds it. [lock]
bool ChannelBusy(const PortContext& c) {
  // With no block there is no card to ask, so the channel counts as free.
  if (!c.library.block) return false;
  const PortAddress at = c.library.ports.ResolvePort(c.port);
  return c.library.block->GetPlayState(at.card, at.channel) != PlayState::kNone;
}

int32_t Size(const std::vector<PlayListItem>& items) { return static_cast<int32_t>(items.size()); }

}  // namespace

// Filled by position in the order of ListSettings' fields; the first two are both bool, so
// swapping them would still compile.
ListSettings SettingsOf(const DispatcherHost& host) {
  return {host.ForcePlay(), host.AutoClearDigits(), host.StockSigPath()};
}

// ---- The play list's items ----

bool PlayLists::Add(int port, int32_t itemType, std::string_view value, std::string_view mask,
                    int32_t pauseBefore) {
  // Checked before Record, which indexes port - 1 without a check: port 0 or 41 would fall outside
  // the array.
  if (port < 1 || port > kMaxPorts) return false;
  std::vector<PlayListItem>& items = Record(port).playList;
  if (items.size() >= kMaxItems) return false;
  PlayListItem item;
  item.itemType = itemType;
  item.value = value;
  if (KeepsMask(itemType)) item.mask = mask;
  // 0 and -20 both become 5, while 1 stays 1.
  item.pauseBefore = pauseBefore <= 0 ? kDefaultPauseMs : pauseBefore;
  items.push_back(std::move(item));
  return true;
}

void PlayLists::Clear(Library& library, int port) {
  if (port < 1 || port > kMaxPorts) return;
  std::lock_guard lock(library.libraryLock);
  ListRecord& r = Record(port);
  // Read under the lock because the event reader can change the state and positions. While a list
  // runs the call leaves the items alone and reports nothing.
  if (r.state.Is(ListState::kIdle) && !r.list.Running() && !r.phrase.Running()) r.playList.clear();
}

int16_t PlayLists::Count(int port) const {
  if (port < 1 || port > kMaxPorts) return 0;
  // Add stops at 32767 items, the largest int16_t, so the cast keeps the count.
  return static_cast<int16_t>(Record(port).playList.size());
}

bool PlayLists::RemoveItem(int port, int32_t index) {
  if (port < 1 || port > kMaxPorts) return false;
  std::vector<PlayListItem>& items = Record(port).playList;
  if (index < 0 || index >= Size(items)) return false;
  // Later items move down by one: after removing index 1, the old item 2 answers to index 1.
  items.erase(items.begin() + index);
  return true;
}

// ---- The transitions and their actions ----

PlayLists::Applied PlayLists::Apply(const PortContext& c, const StepContext* step,
                                    ListMessage message) {
  ListRecord& r = Record(c.port);
  ListStep next;
  {
    std::lock_guard lock(c.library.libraryLock);
    // The facts are read in the same hold of the lock as the transition, so the decision cannot
    // rest on a state the reader has since changed.
    message.channelBusy = ChannelBusy(c);
    message.filePlaying = c.entry.play.stream.Is(PlayStream::kPlaying);
    message.playsSig = c.entry.play.format == ffSig;
    message.pauseRunning = c.entry.itemTimer.Running();
    message.playGeneration = c.entry.play.generation;
    message.promptSayingValue = step != nullptr && prompts_ != nullptr && prompts_->SayingValue(c);
    next = ListTransition(r, message);
    // Assigns only the ListRun base, so the play list's items survive the step. Just next.next is
    // moved from; the result, timer and actions in next are still used below.
    static_cast<ListRun&>(r) = std::move(next.next);
    // The pause before a file: milliseconds / 100 ticks, none below 1 ms.
    if (next.pause == PauseTimer::kStop) c.entry.itemTimer.Stop();
    if (next.pause == PauseTimer::kArm) {
      c.entry.itemTimer.Restart(std::max<int32_t>(0, MillisecondsToTicks(next.pauseMs)));
    }
  }
  Applied applied{next.result, next.startAgain, next.taken, std::nullopt};
  // The actions are a local copy, so a change of the record while they run does not disturb the
  // loop.
  for (const ListAction& a : next.actions) {
    // Only kPlayHeld yields a value; the nullopt of other actions does not erase it.
    if (std::optional<int16_t> played = CarryOut(c, step, message.settings, a)) {
      applied.played = played;
    }
  }
  return applied;
}

// One action. Apply has let its lock go (a start still holds it, as the hooks' callers do). The
// result of the held file's PlayFile, or nullopt.
std::optional<int16_t> PlayLists::CarryOut(const PortContext& c, const StepContext* step,
                                           const ListSettings& settings, const ListAction& a) {
  switch (a.kind) {
    case ListActionKind::kStopFile: voice::StopPlayFile(c.library, c.port); break;
    case ListActionKind::kPost: c.library.Report(c.port, a.code, a.value); break;
    case ListActionKind::kValueSaid:
      if (step != nullptr && prompts_ != nullptr) prompts_->ValueSaid(*step);
      break;
    case ListActionKind::kPlayHeld:
      // Opened without the lock: an open may block. A digit that ends the list meanwhile keeps
      // the file from starting.
      return voice::PlayFile(c.library, c.port, a.file, a.terms, 0,
                             {.forcePlay = settings.forcePlay,
                              .autoClearDigits = settings.autoClearDigits,
                              .listFile = true});
  }
  return std::nullopt;
}

// ---- Starting ----

int16_t PlayLists::StartOrSpeak(const PortContext& c, ListMessage message) {
  // The reader sees the start as one step.
  std::lock_guard lock(c.library.libraryLock);
  // Apply locks libraryLock again on this thread, so the mutex has to be a recursive one.
  Applied applied = Apply(c, nullptr, message);
  if (applied.startAgain) {
    // What ran has been stopped; a sample stream to the card may hold the channel still.
    message.settings.forcePlay = false;
    // Apply worked on a copy, so message still holds the caller's request, and the port's facts
    // are gathered afresh. With forcing off this round is the last, and its result is the answer:
    // kPortBusy if the channel is still held.
    applied = Apply(c, nullptr, message);
  }
  return applied.result;
}

int16_t PlayLists::StartPlayList(const PortContext& c, const std::string& termDigits,
                                 const ListSettings& settings) {
  return StartOrSpeak(
      c, {.input = ListInput::kStartList, .settings = settings, .termDigits = termDigits});
}

int16_t PlayLists::Speak(const PortContext& c, SpokenKind kind, std::string_view value,
                         std::string_view mask, const std::string& termDigits, int32_t pauseBefore,
                         const ListSettings& settings) {
  return StartOrSpeak(c, {.input = ListInput::kSpeak,
                          .settings = settings,
                          .termDigits = termDigits,
                          .kind = kind,
                          .value = std::string(value),
                          .mask = std::string(mask),
                          .pauseBefore = pauseBefore});
}

// ---- Hooks and queries ----

void PlayLists::Abandon(const PortContext& c) { Apply(c, nullptr, {.input = ListInput::kAbandon}); }

void PlayLists::ApplicationPlayStarts(const PortContext& c) {
  Apply(c, nullptr, {.input = ListInput::kApplicationPlay});
}

// True tells the caller that the digit ended the list; false means the list did not use it.
bool PlayLists::DigitBetweenFiles(const PortContext& c, char digit) {
  return Apply(c, nullptr, {.input = ListInput::kDigit, .digit = digit}).taken;
}

bool PlayLists::WaitsForFile(const PortContext& c) const {
  return Record(c.port).state.Is(ListState::kPause);
}

// Also true when no list runs. False while a play list still awaits its first play, and once the
// start is reported, so second and later files give false.
bool PlayLists::FirstItemStarting(const PortContext& c) const {
  const ListRecord& r = Record(c.port);
  return r.state.Is(ListState::kIdle) || r.start.Is(ListStart::kFirstPlayStarted);
}

bool PlayLists::OwnsStop(const PortContext& c, PlayStop stop) const {
  const ListRecord& r = Record(c.port);
  // The generation tells the list's current play from an earlier one: with playGeneration 8, a
  // stop carrying 7 is not the list's.
  return (r.list.Running() || r.phrase.Running()) && r.state.Is(ListState::kPlaying) &&
         stop.generation == r.playGeneration;
}

// ---- Steps ----

void PlayLists::TakeStop(const StepContext& c, PlayStop stop) {
  Apply(c, &c, {.input = ListInput::kPlayStop, .settings = SettingsOf(c.host), .stop = stop});
}

void PlayLists::PlayItem(const StepContext& c) {
  const ListSettings settings = SettingsOf(c.host);
  const Applied applied = Apply(c, &c, {.input = ListInput::kPlayItem, .settings = settings});
  // No file was tried, as when the list ended before its pause message was handled, so there is no
  // outcome to feed back.
  if (!applied.played) return;
  const ListInput outcome =
      *applied.played == voice::kDone ? ListInput::kFileStarted : ListInput::kFileFailed;
  // Any result but kDone counts as a failed file, letting the list move on instead of waiting for
  // a stop that never comes. This second Apply reads the play generation anew, after PlayFile,
  // which is how the list learns which stop to expect.
  Apply(c, &c, {.input = outcome, .settings = settings});
}

void PlayLists::Reset(int port) {
  ListRecord& r = Record(port);
  // Takes only the next state from the step; its timer and actions are not carried out here. The
  // port must be within the table, as nothing checks it.
  static_cast<ListRun&>(r) = ListTransition(r, {.input = ListInput::kReset}).next;
}

}  // namespace tellan::phrases
