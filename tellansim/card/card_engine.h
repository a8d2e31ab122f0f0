#pragma once
// CardEngine: the card side of one simulated board (its DSP firmware and the kernel plug-in's
// part in it), run as one step per 2 ms of sound (16 samples at 8000 samples per second).
//
// Each step, while the board's DSP runs and the block and the board's index in it are known:
//   - advances the board's heartbeat;
//   - per channel: takes every waiting CommandSlot in order and acts on it (hook, detector
//     switches, settings, play start / stop, version requests, timed commands); runs the timed
//     commands (tone and pulse dialling, hook flash) for the step's 16 samples through the
//     channel's DSP, which makes their tones and loop breaks, and answers each with 0x99
//     (1, 2 or 3) once its sound time is over; plays one PlayEntry to the line at the board's
//     volume; runs the channel's VirtualLine (far end) for the step; lets the DSP's detectors
//     hear the line unless the line is scripted (channel_dsp.h); collects the far end's sound,
//     at the record gain, into a RecordEntry and puts it every 160 samples while recordState
//     asks for it; writes the card events it has into the EventFifo;
//   - raises the board's interrupt when the host needs service (below).
// When the DSP stops running (held) or the block goes (unlocked) the engine stops touching the
// block; when the DSP starts again (a new start count) the card state starts afresh. The far end
// (the VirtualLines) survives restarts: the lines belong to the exchange, not to the card.
//
// Timings (card time, counted in samples):
//   - tone dialling: each digit word (0-15) takes the DTMF tone time plus the pause of the last
//     timing command 0x107 (100 ms + 100 ms until one comes), each pause word (16 and above)
//     its own number of samples;
//   - pulse dialling: 10 pulses per second, 60 ms break + 40 ms make per pulse, digit 1-9 that
//     many pulses, 0 ten pulses; 'A'-'D', '*' and '#' cannot be pulsed and give no pulses; each
//     digit is followed by a 700 ms inter-digit gap; pause words as in tone dialling;
//   - hook flash: its word in samples (0: answered in the step that takes it).
//   A timed command starts in the step that takes it; timed commands of one channel run one
//   after the other; going on hook (0x83) ends them unanswered.
// Play: after 0x100 one entry per step goes to the line; an empty ring plays silence, except
// that an empty ring while playState is kEndOfFile (the host has queued everything) ends the play
// with 0x26, in the step after the last entry went out. 0x8A and an entry that begins with sixteen
// 0xFE bytes end a play without 0x26; the marker entry is not played. Conferences and echo
// (conference_mixer.h, line_echo_canceller.h): while a channel plays, what it puts on the line
// carries the mix of its port's conference; what it receives is cleared of the echo of what it sent
// while the plug-in has echo cancellation on, and then given to the conference. Record: while
// recordState is kRecording, kStarted or kStreamToApp the far end's sound fills a RecordEntry, put
// every 160 samples (50 per second); when the ring is full the entry is lost (counted), never
// forced. Events: kept in a per-channel queue of up to kPendingEventLimit until the EventFifo has
// room (the rest is lost, counted). Interrupts: raised in every step that wrote a card event, and
// every 40 ms while events wait unread in an EventFifo, a channel plays or RecordEntries were put
// since the last one (the record ring holds 2.4 s, so they wait for the next service step rather
// than waking the host once per channel).
//
// Seeded faults (CardFaults), for tests only: a stalled heartbeat, commands no longer taken,
// play entries no longer taken, dropped events, late interrupts.
//
// Thread-safe: Step() runs on the engine's part (one thread); the accessors and the lines may be
// used from any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/shared_block.h"
#include "tellansim/card/card_link.h"
#include "tellansim/card/conference_mixer.h"
#include "tellansim/card/line_echo_canceller.h"
#include "tellansim/dsp/card_state.h"
#include "tellansim/dsp/channel_dsp.h"
#include "tellansim/line/virtual_line.h"

namespace tellan::sim {

// Steps between two service interrupts while events wait, a channel plays or records (40 ms).
// Each service interrupt wakes one thread per board and the library's reader; the rings hold
// far more (the play ring 800 ms, the record ring 2.4 s), and an event raises the interrupt in
// the step that writes it.
inline constexpr int kServiceInterruptSteps = 20;
inline constexpr std::size_t kPendingEventLimit = 64;
inline constexpr std::size_t kCommandHistory = 32;

// Fault points of the simulated card, for tests. Probabilities are per event / per interrupt and
// drawn from a generator seeded with `seed`, so a run repeats exactly with the same seed.
struct CardFaults {
  bool heartbeatStalled = false;  // the heartbeat word stops moving
  bool commandsStalled = false;   // the card takes no commands: its CommandFifos fill up
  bool playStalled = false;       // the card takes no PlayEntries: its play rings fill up, its
                                  // lines hear nothing played and no play ends (0x26)
  std::uint64_t seed = 1;
  double dropEvent = 0.0;       // an event is never written
  double lateInterrupt = 0.0;   // an interrupt comes lateInterruptSteps steps late
  int lateInterruptSteps = 25;  // 50 ms
};

struct CardStats {
  std::uint64_t steps = 0;  // steps taken while active
  std::uint64_t interruptsRaised = 0;
  std::uint64_t interruptsDelivered = 0;  // reached the host (bridge and kit passed them)
  std::uint64_t interruptsDelayed = 0;    // by the late-interrupt fault
  std::uint64_t eventsWritten = 0;
};

class CardEngine {
 public:
  // How the engine reaches its board.
  struct Board {
    int boardType = block::kBoxBoardType;  // 1 box model (4 channels), 2 single-line (1)
    std::function<CardLink()> link;        // a consistent snapshot of the board
    std::function<bool()> raiseInterrupt;  // true when the interrupt reached the host
  };

  explicit CardEngine(Board board, FarEndTiming timing = {});
  CardEngine(const CardEngine&) = delete;
  CardEngine& operator=(const CardEngine&) = delete;

  // One 2 ms step.
  void Step();
  // A step that follows Step() in the same wake of the card side. After a quiet step nothing
  // had the time to reach the engine since, so it only counts as a step (the tick and the
  // heartbeat move on); otherwise it is a full step on the board's link as Step() took it.
  void RepeatStep();

  // Whether the last step worked on a block (DSP running, block and index known).
  bool Active() const;
  // Whether the last step had nothing to do: every channel quiet (nothing played, sent, heard,
  // mixed or recorded), no command taken, no event written or waiting, no interrupt. True for a
  // step without a block.
  bool Quiet() const;
  // The board's index in the block at the last active step; -1 before.
  int CardIndex() const;
  int BoardType() const { return board_.boardType; }
  bool BoxBoard() const { return board_.boardType != block::kSingleLineBoardType; }
  int ChannelCount() const { return static_cast<int>(lines_.size()); }

  // Channel 0 .. ChannelCount() - 1 (std::out_of_range otherwise).
  ChannelSnapshot Channel(int channel) const;
  VirtualLine& Line(int channel);
  BoardSettings Settings() const;

  void SetFaults(const CardFaults& faults);
  CardFaults Faults() const;
  CardStats Stats() const;

  // Called in the step that writes each card event into the channel's EventFifo, with the
  // engine's lock held (keep it short; it must not call the engine). For measures of the time
  // an event takes to reach the application. Empty: none.
  using EventObserver = std::function<void(int channel, const EventEntry& event)>;
  void SetEventObserver(EventObserver observer);

 private:
  struct ChannelState {
    explicit ChannelState(bool boxBoard) : dsp(boxBoard) {}
    ChannelSnapshot snapshot;
    std::deque<ReceivedCommand> history;
    ChannelDsp dsp;
    std::deque<EventEntry> pending;
    RecordEntry record{};
    int recordFill = 0;
    RecordState recordSeen = RecordState::kNone;  // the recordState word at the last step
    std::uint16_t eventSerial = 0;                // numbers the channel's events (their first word)
    std::optional<LineEchoCanceller> echoCanceller;  // while echo cancellation is on
  };

  // A step on `link`; takes mutex_.
  void StepOn(const CardLink& link);

  // All below run with mutex_ held.
  void Restart();
  void StepChannel(SharedBlock& block, int channel, bool& serviced, bool& recorded);
  // The steps of StepChannel, in its order.
  void TakeCommands(SharedBlock& block, int channel);
  bool PlayNextEntry(SharedBlock& block, int channel, ChannelState& state, StepBlock& toLine);
  bool StepQuietLine(SharedBlock& block, int channel, ChannelState& state, RecordState recordState,
                     bool& serviced);
  ChannelDsp::Sent SendToLine(int channel, ChannelState& state, bool playing, StepBlock& toLine);
  void HearFromLine(int channel, ChannelState& state, bool loopClosed, bool sending,
                    const StepBlock& toLine, StepBlock& fromLine);
  bool RecordFromLine(SharedBlock& block, int channel, ChannelState& state, RecordState recordState,
                      StepBlock& fromLine);
  void Execute(int channel, const CommandSlot& slot);
  void Queue(ChannelState& state, std::uint16_t code, std::uint16_t data = 0);
  bool FlushEvents(SharedBlock& block, int channel, ChannelState& state);
  bool Chance(double probability);
  const ChannelState& StateOf(int channel) const;
  // The library's number of the channel's port (1-based), as the plug-in's conferences name it.
  std::uint32_t PortOf(int channel) const;
  void CancelEcho(ChannelState& state, const StepBlock& toLine, StepBlock& fromLine);

  const Board board_;
  std::vector<std::unique_ptr<VirtualLine>> lines_;  // fixed at construction
  CardLink link_;  // what the last Step() saw of the board (the stepping thread's own)

  mutable std::mutex mutex_;
  bool active_ = false;
  bool quiet_ = true;      // Quiet()
  bool stepQuiet_ = true;  // the step so far was quiet
  int cardIndex_ = -1;
  std::uint64_t starts_ = 0;
  std::shared_ptr<DmaBuffer> buffer_;  // keeps the block's bytes while the engine uses them
  std::optional<SharedBlock> block_;
  std::vector<ChannelState> channels_;
  std::vector<EventEntry> lineEvents_;  // scratch for the lines' reports, kept to avoid allocating
  std::vector<TimedCommand> ended_;     // scratch for the timed commands a step finished
  BoardSettings settings_;
  CardFaults faults_;
  std::uint64_t random_ = 0;
  int lateCountdown_ = 0;  // steps until a delayed interrupt is raised (0: none)
  // Step() calls since construction, active or not: every engine of a card side counts the same,
  // so their service interrupts fall in the same step and the host serves them in one pass.
  std::uint64_t ticks_ = 0;
  bool recordWaiting_ = false;  // RecordEntries put since the last interrupt
  CardStats stats_;
  EventObserver eventObserver_;
  std::shared_ptr<ConferenceMixer> mixer_;  // the plug-in's, from the link
  bool echoCancel_ = false;                 // the plug-in's switch, from the link
};

}  // namespace tellan::sim
