#pragma once
// A port's play list (PlayListAdd, PlayList) and phrase list (the speaking methods and the
// spoken items of a play list): the items, and the owner that runs the lists' transitions
// (list_transitions.h) for the methods, the dispatcher's steps and the event reader's and
// voice's hooks, and carries their actions out.
//
// Threads: the running list ([lock] in ListRun) and itemTimer change with libraryLock held; a
// start holds it throughout, as the hooks' callers do. The play list's items belong to the
// control's thread. A list's next file is opened without the lock.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tellanlib200/channel/library.h"
#include "tellanlib200/dispatch/sequence_steps.h"
#include "tellanlib200/phrases/list_transitions.h"
#include "tellanlib200/phrases/spoken_values.h"

namespace tellan::phrases {

ListSettings SettingsOf(const DispatcherHost& host);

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
  void TakeStop(const StepContext& c, PlayStop stop) override;
  void PlayItem(const StepContext& c) override;

  // A start or a restart: no list runs on the port (the play list keeps its items).
  void Reset(int port);

 private:
  struct Applied {
    int16_t result = kListStarted;
    bool startAgain = false;
    bool taken = false;
    std::optional<int16_t> played;  // the result of the held file's PlayFile
  };
  // Runs the transition for `message`: with the lock held, the port's facts join the message,
  // the running list takes the step and itemTimer is set; then the actions run in order.
  // `step` is the dispatcher's step the message comes from (none for the methods and hooks): only
  // then is a prompt asked whether it says its value, on the control's thread.
  Applied Apply(const PortContext& c, const StepContext* step, ListMessage message);
  std::optional<int16_t> CarryOut(const PortContext& c, const StepContext* step,
                                  const ListSettings& settings, const ListAction& action);
  // PlayList and the speaking methods: what ran on the port is stopped first with ForcePlay.
  int16_t StartOrSpeak(const PortContext& c, ListMessage message);

  std::array<ListRecord, kMaxPorts> records_{};
  PromptSteps* prompts_ = nullptr;
};

}  // namespace tellan::phrases
