// The snapshot of the ports: what each sequence's record and the PortTable say, in a copy.
#include "tellanlib200/control/port_snapshot.h"

#include "tellanlib200/control/port_sequences.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/platform/recursive_lock.h"

namespace tellan {

namespace {

// The words are string literals, so they stay valid after the lock is released and nobody frees
// them.
const char* CallStateWords(calls::CallState step) {
  using calls::CallState;
  switch (step) {
    case CallState::kStart: return "initial phrase";
    case CallState::kPickingUp: return "picking up";
    case CallState::kPrefix: return "dialling prefix";
    case CallState::kStartFlash: return "start flash";
    case CallState::kWaitingDialTone: return "waiting for dial tone";
    case CallState::kDialling: return "dialling";
    case CallState::kAnalysis: return "call progress";
    // The busy and no-answer branches share words for the flash and the digit, so the words tell
    // them apart only in their phrase steps.
    case CallState::kBusyReturnFlash:
    case CallState::kNoAnswerReturnFlash: return "return flash";
    case CallState::kBusyReturnDigit:
    case CallState::kNoAnswerReturnDigit: return "return digit";
    case CallState::kBusyPhrase: return "busy phrase";
    case CallState::kNoAnswerPhrase: return "no-answer phrase";
    case CallState::kAnswerPhrase: return "answer phrase";
    case CallState::kPauseAfterAnswer: return "pause after answer";
  }
  // Catches a value that no case names; with no default in the switch, compilers can warn when a
  // new state is left out.
  return "";
}

const char* MenuStateWords(calls::MenuState state) {
  using calls::MenuState;
  switch (state) {
    case MenuState::kNone: return "";
    case MenuState::kMessage:
    case MenuState::kListNotStarted: return "message";
    case MenuState::kOption: return "waiting for option";
    case MenuState::kTimeOutPhrase: return "time-out phrase";
  }
  return "";
}

const char* PromptStateWords(calls::PromptState state) {
  using calls::PromptState;
  switch (state) {
    case PromptState::kNone: return "";
    case PromptState::kMessage: return "message";
    case PromptState::kEntry: return "waiting for entry";
    case PromptState::kPlayback: return "playback phrase";
    case PromptState::kValueSaid: return "value said";
    case PromptState::kConfirmation: return "confirmation";
    case PromptState::kSayingValue: return "saying value";
  }
  return "";
}

// The item of the list that runs: the phrase list of a spoken value first, else the play list.
std::string RunningListItem(const phrases::ListRecord& record) {
  // Gives an empty string when the list is not running or its index falls outside the items: with
  // three items, index 2 gives the last and index 3 gives nothing. The sign is checked first
  // because a negative index cast to size_t would become a huge number.
  const auto itemOf = [](const std::vector<phrases::PlayListItem>& items,
                         const phrases::ListPosition& position) -> std::string {
    if (!position.Running() || position.Index() < 0) return {};
    const auto index = static_cast<std::size_t>(position.Index());
    return index < items.size() ? items[index].value : std::string{};
  };
  // An empty phrase item also falls through to the play list, so a phrase without a value does not
  // hide the item there.
  std::string item = itemOf(record.phraseList, record.phrase);
  return item.empty() ? itemOf(record.playList, record.list) : item;
}

}  // namespace

const char* SequenceName(RunningSequence sequence) {
  switch (sequence) {
    case RunningSequence::kNone: return "";
    case RunningSequence::kCall: return "call";
    case RunningSequence::kMenu: return "menu";
    case RunningSequence::kPrompt: return "prompt";
    case RunningSequence::kPlayList: return "play list";
  }
  return "";
}

// Checks started_ first, then copies boards and ports under one lock hold. Before a start the
// result carries the time but no boards or ports; without a runtime there is no clock and the time
// is zero.
LibrarySnapshot CTellanLib200Ctrl::TakeSnapshot() const {
  LibrarySnapshot snapshot;
  snapshot.started = started_;
  snapshot.takenAt =
      environment_.runtime ? environment_.runtime->clock().Now() : std::chrono::nanoseconds{};
  if (!started_) return snapshot;

  const PortMap map = library_.ports;
  snapshot.boards.reserve(static_cast<std::size_t>(map.cardCount));
  snapshot.ports.reserve(static_cast<std::size_t>(map.PortCount()));

  // The reader changes the [lock] fields in its pass: read them all in one hold, copy, let go.
  LockGuard hold(library_.libraryLock);
  for (int card = 0; card < map.cardCount && card < kMaxBoards; ++card) {
    BoardSnapshot board;
    board.board = card;
    board.ports = map.channelsPerCard;
    // The block belongs to the whole library, so the boards of one snapshot show the same open
    // value. The heartbeat is read only when there is a block, and is 0 otherwise.
    board.open = library_.block.has_value();
    board.heartbeat = board.open ? library_.block->Heartbeat(card) : 0;
    board.restarts = boardRestarts_[static_cast<std::size_t>(card)];
    snapshot.boards.push_back(board);
  }
  // Ports count from 1, unlike boards, so the bound includes kMaxPorts. The loop stays in that
  // range because the entry that Port returns is dereferenced directly.
  for (int port = 1; port <= map.PortCount() && port <= kMaxPorts; ++port) {
    const PortEntry& entry = *library_.Port(port);
    const PortAddress address = map.ResolvePort(port);
    PortSnapshot p;
    p.port = port;
    p.board = address.card;
    p.channel = address.channel;
    p.offHook = entry.line.offHook;
    p.lineInUse = entry.line.inUse;
    p.ringing = entry.ringTimer.enabled != 0;
    p.portStatus = entry.line.portStatus;
    p.playing = entry.play.Running();
    p.playFormat = entry.play.activeFormat;
    p.recording = entry.record.Running();
    p.recordPaused = entry.record.stream.Is(RecordStream::kPaused);
    p.recordedBytes = entry.record.bytes;
    p.collectingDigits = entry.digits.collection.Is(DigitCollection::kCollecting);
    p.digits = entry.digits.buffer;

    const calls::CallRecord& call = sequences_.calls.Record(port);
    const calls::MenuRecord& menu = sequences_.menus.Record(port);
    const calls::PromptRecord& prompt = sequences_.prompts.Record(port);
    const phrases::ListRecord& list = sequences_.lists.Record(port);
    p.callInProgress = call.inProgress;
    p.idleAnswering = sequences_.idle.Record(port).state.Is(calls::IdleState::kWatching);
    // Filled whatever sequence is reported below: a menu whose message is the play list shows as a
    // menu, yet this still names the list's item.
    p.listItem = RunningListItem(list);
    // Several records can be active on one port, such as a prompt that uses the play list, and the
    // snapshot names one: the first match in the order call, menu, prompt, play list. With none
    // active, sequence and step keep their initial values.
    if (call.inProgress) {
      p.sequence = RunningSequence::kCall;
      p.sequenceStep = CallStateWords(call.state.Get());
    } else if (!menu.state.Is(calls::MenuState::kNone)) {
      p.sequence = RunningSequence::kMenu;
      p.sequenceStep = MenuStateWords(menu.state.Get());
    } else if (!prompt.state.Is(calls::PromptState::kNone)) {
      p.sequence = RunningSequence::kPrompt;
      p.sequenceStep = PromptStateWords(prompt.state.Get());
    } else if (!list.state.Is(phrases::ListState::kIdle)) {
      p.sequence = RunningSequence::kPlayList;
      // An active list in a state other than the pause reads as playing.
      p.sequenceStep = list.state.Is(phrases::ListState::kPause) ? "pause" : "playing";
    }
    snapshot.ports.push_back(std::move(p));
  }
  return snapshot;
}

}  // namespace tellan
