#pragma once
// The play list's and phrase list's state machine: one function from (record, input) to (the
// running list's next state, actions). Pure: no library, no port, no events; the owner
// (play_lists.h) gathers the port's facts, stores the result and carries the actions out.
//
// A list plays one file after another. Before each file it waits the file's pause (itemTimer,
// then pmPlayItem plays it); the stop of that file's play moves it on. A spoken item of a play
// list builds the phrase list when its turn comes, and the play list goes on when the phrases
// are done. A file that cannot play, an item whose type is unknown and a value that says nothing
// are skipped, so a list never waits for what cannot come.
//
// A sequence (a play list, or a phrase list on its own) reports one OnPlayStart and, after it,
// one OnPlayStop: a speaking method posts its start itself, a play list's start is its first
// file that plays (or, when none could, just before its stop); its end re-posts the stop of its
// last file, which the dispatcher reports. A terminating digit or StopPlayFile during one of its
// files abandons it; the stop of that play then ends it. A terminating digit between two of its
// files ends it as well, with a stop of the list's own (ssDigitReceived); so does one that comes
// after the card has played a file to its end but before that file's stop is handled (the stop
// then carries ssDigitReceived, and the list ends on it). A play of the application's own that
// starts while the list waits between its files ends the list too, with a stop of the list's own
// (ssStopped) posted before the new play's start.
#include <cstdint>
#include <string>
#include <vector>

#include "tellanlib200/channel/port_message.h"
#include "tellanlib200/channel/port_state.h"
#include "tellanlib200/phrases/spoken_values.h"

namespace tellan::phrases {

// One entry of a port's play list or phrase list.
struct PlayListItem {
  int32_t itemType = 0;     // TxPlayType (any value is kept; an unknown one is skipped)
  std::string value;        // the file path for ptFile, else the value to speak
  std::string second;       // always empty
  std::string mask;         // ptFile, ptDate and ptTime items
  int32_t pauseBefore = 0;  // milliseconds
};

// A list's position: the index of the item playing, or none while the list does not run.
class ListPosition {
 public:
  static constexpr int32_t kNotRunning = -1;
  bool Running() const { return index_ != kNotRunning; }
  int32_t Index() const { return index_; }
  void Start() { index_ = 0; }
  void MoveTo(int32_t index) { index_ = index; }
  void Stop() { index_ = kNotRunning; }

 private:
  int32_t index_ = kNotRunning;
};

// Where the running sequence stands.
enum class ListState : std::uint8_t {
  kIdle,     // no play list or phrase list runs on the port
  kPause,    // the next file waits for its pause (itemTimer); pmPlayItem plays it
  kPlaying,  // one of its files plays; the stop of that play (playGeneration) moves it on
};

// The sequence's OnPlayStart.
enum class ListStart : std::uint8_t {
  kReported,           // reported or posted (a speaking method posts its own), or no sequence
  kAwaitingFirstPlay,  // a play list none of whose files has played yet
  kFirstPlayStarted,   // its first file has just started: that play's pmPlayStart reports it
};

// The running sequence: all that a transition changes.
//
// Threads: positions, phrase list, state, start and generation are [lock]: the event reader
// abandons the list when a terminating digit stops its file.
struct ListRun {
  ListPosition list;  // [lock]
  std::string listTermDigits;
  std::vector<PlayListItem> phraseList;  // [lock] values are phrase file paths
  ListPosition phrase;                   // [lock]
  std::string phraseTermDigits;
  PortState<ListState> state;   // [lock]
  PortState<ListStart> start;   // [lock]
  uint16_t playGeneration = 0;  // [lock] the play of ListState::kPlaying
  std::string heldFile;         // the file waiting for its pause
};

// A port's lists: the play list's items (the control thread's) and the running sequence.
struct ListRecord : ListRun {
  std::vector<PlayListItem> playList;  // kept until cleared; running a list does not empty it
};

// What a list takes from the control's properties when it starts or moves on.
struct ListSettings {
  bool forcePlay = false;  // a new list stops what plays on the port; else the port is busy
  bool autoClearDigits = false;
  std::string stockSigPath = "./";  // ends with '/'
};

// The results of PlayList and the speaking methods (the control answers 3 for a port that is
// not one of the running library's).
inline constexpr int16_t kListStarted = 0;
inline constexpr int16_t kNothingToPlay = 1;  // an empty list, a first item that cannot start,
                                              // a value that says nothing
inline constexpr int16_t kPortBusy = 2;       // something plays and ForcePlay is off

enum class ListInput : std::uint8_t {
  kStartList,        // PlayList
  kSpeak,            // a speaking method
  kPlayItem,         // pmPlayItem: the pause before the held file is over
  kFileStarted,      // the held file plays
  kFileFailed,       // the held file cannot play: it counts as played
  kPlayStop,         // pmPlayStop of the list's own file
  kDigit,            // the event reader: a digit no play of the port could take
  kApplicationPlay,  // a play of the application's own starts on the port
  kAbandon,          // a play was ended before its end (a terminating digit, StopPlayFile)
  kReset,            // a start or a restart of the library
};

struct ListMessage {
  ListInput input = ListInput::kStartList;
  ListSettings settings{};   // kStartList, kSpeak, kPlayItem, kFileFailed, kPlayStop
  std::string termDigits{};  // kStartList, kSpeak
  // kSpeak: the value said by the rule of `kind` (`mask` for dates) after `pauseBefore` ms.
  SpokenKind kind = SpokenKind::kNumber;
  std::string value{};
  std::string mask{};
  int32_t pauseBefore = 0;
  PlayStop stop{};  // kPlayStop
  char digit = 0;   // kDigit
  // The port's facts, gathered by the owner with libraryLock held.
  bool channelBusy = false;        // the card plays on the channel (a file or a sample stream)
  bool filePlaying = false;        // a file's play runs on this side
  bool playsSig = false;           // the port's play format is .sig (the phrases' extension)
  bool pauseRunning = false;       // itemTimer runs
  uint16_t playGeneration = 0;     // kFileStarted: the play that started
  bool promptSayingValue = false;  // a prompt says its value back with the phrases
};

// What is done to itemTimer, with the record's change and libraryLock held.
enum class PauseTimer : std::uint8_t {
  kLeave,
  kStop,
  kArm,  // restarted for `pauseMs`
};

enum class ListActionKind : std::uint8_t {
  kStopFile,   // StopPlayFile: the file that plays is stopped (its stop is posted)
  kPost,       // post `code`(`value`) for the port
  kValueSaid,  // the prompt saying its value hears that the phrases have ended
  kPlayHeld,   // PlayFile of `file` ending on `terms`, as a list's file; its result is fed back
               // (kFileStarted, kFileFailed)
};
struct ListAction {
  ListActionKind kind = ListActionKind::kPost;
  uint16_t code = 0;
  int32_t value = 0;
  std::string file{};
  std::string terms{};
};

// One transition's result: the running list as it is to be, the pause timer and the actions.
struct ListStep {
  ListRun next;
  PauseTimer pause = PauseTimer::kLeave;
  int32_t pauseMs = 0;
  std::vector<ListAction> actions;
  int16_t result = kListStarted;  // kStartList, kSpeak
  // kStartList, kSpeak with ForcePlay: what ran on the port is being stopped; once the actions
  // are carried out the start is asked once more, without forcing.
  bool startAgain = false;
  bool taken = false;  // kDigit: the digit ended the list
};

// The one place where the running list changes. Every (state, input) pair not named in the
// table leaves it as it is and does nothing.
ListStep ListTransition(const ListRecord& record, const ListMessage& message);

// The pause timer and the actions as text, e.g. "Arm(500)" or "Post(pmPlayStop,0,65535)": how
// the tests read them.
std::vector<std::string> Describe(const ListStep& step);

}  // namespace tellan::phrases
