#pragma once
// A port's play list (PlayListAdd, PlayList) and phrase list (the speaking methods and the
// spoken items of a play list): the items, where the running list stands, and the steps and
// hooks through which the dispatcher, the periodic timer and the event reader drive it.
//
// A list plays one file after another with PlayFile. Before each file it waits the file's pause
// on itemTimer (pmPlayItem); the stop of that file's play (pmPlayStop) moves it on. A spoken item
// of a play list builds the phrase list when its turn comes, and the play list goes on when the
// phrases are done. A file that cannot play, an item whose type is unknown and a value that says
// nothing are skipped, so a list never waits for what cannot come.
//
// A sequence (a play list, or a phrase list on its own) reports one OnPlayStart and, after it,
// one OnPlayStop: a speaking method posts its start itself, a play list's start is its first
// file that plays (or, when none could, just before its stop); its end re-posts the stop of its
// last file, which the dispatcher reports. A terminating digit or StopPlayFile during one of its
// files abandons it (Abandon); the stop of that play then ends it. A terminating digit between
// two of its files ends it as well, with a stop of the list's own (ssDigitReceived); so does one
// that comes after the card has played a file to its end but before that file's stop is handled
// (the stop then carries ssDigitReceived, and the list ends on it). A play of the application's
// own that starts while the list waits between its files ends the list too, with a stop of the
// list's own (ssStopped) posted before the new play's start.
//
// Threads: the state of the running list (positions, phrase list, state, start, generation) is
// [lock]: the event reader abandons the list when a terminating digit stops its file. The play
// list's items and the rest belong to the control's thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/port_state.h"
#include "tellanlib200/dispatch/sequence_steps.h"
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

struct ListRecord {
  std::vector<PlayListItem> playList;  // kept until cleared; running a list does not empty it
  ListPosition list;                   // [lock]
  std::string listTermDigits;
  std::vector<PlayListItem> phraseList;  // [lock] values are phrase file paths
  ListPosition phrase;                   // [lock]
  std::string phraseTermDigits;
  PortState<ListState> state;   // [lock]
  PortState<ListStart> start;   // [lock]
  uint16_t playGeneration = 0;  // [lock] the play of ListState::kPlaying
  std::string heldFile;         // the file waiting for its pause
};

// What a list takes from the control's properties when it starts or moves on.
struct ListSettings {
  bool forcePlay = false;  // a new list stops what plays on the port; else the port is busy
  bool autoClearDigits = false;
  std::string stockSigPath = "./";  // ends with '/'
};

ListSettings SettingsOf(const DispatcherHost& host);

// The results of PlayList and the speaking methods (the control answers 3 for a port that is
// not one of the running library's).
inline constexpr int16_t kListStarted = 0;
inline constexpr int16_t kNothingToPlay = 1;  // an empty list, a first item that cannot start,
                                              // a value that says nothing
inline constexpr int16_t kPortBusy = 2;       // something plays and ForcePlay is off

class PlayLists : public ListSteps {
 public:
  // The longest play list: its count and positions are 16-bit numbers to the application.
  static constexpr std::size_t kMaxItems = 32767;

  // The record of a port of the table (1..40).
  ListRecord& Record(int port) { return records_[static_cast<std::size_t>(port - 1)]; }
  const ListRecord& Record(int port) const { return records_[static_cast<std::size_t>(port - 1)]; }

  // Where the lists tell a prompt that its value has been said (null: nobody).
  void SetPromptSteps(PromptSteps* prompts) { prompts_ = prompts; }

  // ---- The play list's items (PlayListAdd, PlayListClear, PlayListGetCount,
  // PlayListRemoveItem). Any port number is taken; one outside 1..40 has no list. ----

  // Appends an item: a pause of 0 or less is kept as 5 ms; the mask only for file, date and time
  // items. False for a port outside 1..40 or a full list.
  bool Add(int port, int32_t itemType, std::string_view value, std::string_view mask,
           int32_t pauseBefore);
  // Empties the list, unless a play list or phrase list runs on the port. [takes the lock]
  void Clear(Library& library, int port);
  int16_t Count(int port) const;
  // Removes the item at 0-based `index`; false outside 0..count-1.
  bool RemoveItem(int port, int32_t index);

  // ---- Starting (the methods, and the menus and prompts that play lists and say values).
  // The port must be one of the running library's. Control thread, without the lock. ----

  // PlayList: the port's play list from its first item, its files ending on `termDigits`.
  int16_t StartPlayList(const PortContext& c, const std::string& termDigits,
                        const ListSettings& settings);
  // A speaking method: `value` said by the rule of `kind` (`mask` for dates) after
  // `pauseBefore` ms, its phrases ending on `termDigits`. Reports its start at once.
  int16_t Speak(const PortContext& c, SpokenKind kind, std::string_view value,
                std::string_view mask, const std::string& termDigits, int32_t pauseBefore,
                const ListSettings& settings);

  // ListHooks
  void Abandon(const PortContext& c) override;
  void ApplicationPlayStarts(const PortContext& c) override;
  bool DigitBetweenFiles(const PortContext& c, char digit) override;
  bool WaitsForFile(const PortContext& c) const override;

  // ListSteps queries [lock]
  bool PhrasesRunning(const PortContext& c) const override {
    return Record(c.port).phrase.Running();
  }
  bool PlayListRunning(const PortContext& c) const override {
    return Record(c.port).list.Running();
  }
  bool FirstItemStarting(const PortContext& c) const override;
  // PlayStopOwner: the stop of the running list's own file. [lock]
  bool OwnsStop(const PortContext& c, PlayStop stop) const override;

  // ListSteps steps
  void TakeStop(const StepContext& c, PlayStop stop) override { MoveOn(c, stop); }
  void PlayItem(const StepContext& c) override;

  // A start or a restart: no list runs on the port (the play list keeps its items).
  void Reset(int port);

 private:
  // How a step ends: nothing more, or the end of the sequence.
  struct Ending {
    bool ended = false;
    bool reportStart = false;  // no file played: the start is reported just before the stop
    bool valueSaid = false;    // a phrase list on its own ended while a prompt says the value
    PlayStop stop;
  };

  // With the lock held.
  bool Busy(const PortContext& c) const;
  void StopRunning(const PortContext& c);
  void EndForNewPlay(const PortContext& c, ListRecord& r);
  // A list between two of its files ends at once with its own stop (`status`).
  void EndBetweenFiles(const PortContext& c, ListRecord& r, int16_t status);
  void AbandonRecord(const PortContext& c, ListRecord& r);
  void HoldNextPhrase(const PortContext& c, ListRecord& r);
  bool StartListItem(const PortContext& c, ListRecord& r, const std::string& stockSigPath);
  void BuildPhrases(const PortContext& c, ListRecord& r, SpokenKind kind,
                    const std::vector<std::string>& names, int32_t firstPause,
                    const std::string& stockSigPath);
  Ending Advance(const PortContext& c, ListRecord& r, PlayStop stop,
                 const std::string& stockSigPath);
  static Ending End(ListRecord& r, PlayStop stop);

  // Without the lock.
  void MoveOn(const StepContext& c, PlayStop stop);
  void Finish(const StepContext& c, const Ending& ending);

  std::array<ListRecord, kMaxPorts> records_{};
  PromptSteps* prompts_ = nullptr;
};

}  // namespace tellan::phrases
