#pragma once
// VirtualLine: the telephone line behind one channel of a simulated board. It carries sound both
// ways, and is what tests, tellanctl and the demo script as the far end: it rings, sends digits,
// reports the tones the card's detectors would hear, answers, drops the line.
//
// A line is in one of two modes:
//   - scripted: only what is injected reaches the card as events (Ring, Digits, Event...); the
//     card's DSP does not listen to the line and the exchange leaves it alone. The sequence
//     tests of calls, menus and idle answering script their far end this way.
//   - exchange: the virtual exchange serves the line (dial tone, digits routed to another port
//     or a far-end phone, ringing with caller identification, ring-back, busy, connected
//     sound), and the card's DSP makes the events from what it hears. Injected events still
//     reach the card.
//
// Two kinds of far-end behaviour:
//   - signalling (Ring, Digits, the tone reports, Answer, LineReady, LineOff, Error, Event,
//     Pause) is queued and happens in line time, one item after the other: a ring burst lasts its
//     on-time, a digit its tone time plus its gap, an event takes no time. What the channel's
//     detectors would report becomes a card event of the channel (the codes of
//     card_event_codes.h).
//   - sound: what the far end sends (Send, SendWav, and the digits it keys with Press) reaches
//     the channel at 8000 samples per second from the next step on, mixed with what the exchange
//     brings, through the line's impairments (LineImpairments, none unless set); what the channel
//     puts on the line while it plays or dials is kept (Received, WriteReceivedWav).
//
// Line time is the card engine's: the engine calls Step() once per 2 ms step of its board, and
// the line stands still while its board is down.
//
// Ringing is what an exchange does: ring events (0x1B) every 50 ms while a burst lasts, bursts
// apart by the off-time of the cadence. A line that goes off hook answers the call: the rest of
// that Ring() is dropped (no ring reaches an off-hook line).
//
// Thread-safe: every member may be called from any thread; Step() comes from the engine's thread.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/shared_block_layout.h"
#include "tellansim/line/hybrid_echo.h"
#include "tellansim/line/line_impairments.h"
#include "tellansim/line/sample_queues.h"
#include "tellansim/signals/digit_signals.h"
#include "tellansim/signals/pulse_dialling.h"

namespace tellan::sim {

enum class LineMode : std::uint8_t { kScripted, kExchange };

// How a far end keys digits into the sound (Press).
enum class Keying : std::uint8_t { kDtmf, kMf, kPulse };

// The far end's timing. Times are rounded down to whole samples at 8 kHz.
struct FarEndTiming {
  std::chrono::milliseconds ringOn{1000};        // one ring burst
  std::chrono::milliseconds ringOff{4000};       // silence between two bursts of one Ring()
  std::chrono::milliseconds ringEventEvery{50};  // ring events while a burst lasts
  std::chrono::milliseconds digitOn{100};        // a digit's tone; its event comes at its end
  std::chrono::milliseconds digitOff{100};       // the gap after a digit
};

// Samples of one card step: 2 ms at 8000 samples per second, one PlayEntry.
inline constexpr int kStepSamples = block::kPlayEntrySamples;
using StepBlock = std::array<std::int16_t, kStepSamples>;

class VirtualLine {
 public:
  // Keeps at most `captureLimit` received samples (the newest): the last 64 s unless told, so
  // that lines playing for hours keep their memory flat (40 lines keep 41 MB at most).
  static constexpr std::size_t kDefaultCaptureLimit = 64 * 8000;

  explicit VirtualLine(FarEndTiming timing = {}, std::size_t captureLimit = kDefaultCaptureLimit);
  VirtualLine(const VirtualLine&) = delete;
  VirtualLine& operator=(const VirtualLine&) = delete;

  // ---- Signalling, queued in order ----

  // `bursts` ring bursts of the cadence (none for 0 or less); the off-time separates them, and
  // the next queued item follows the last burst at once.
  void Ring(int bursts = 1);
  // One digit per character ('0'-'9', 'A'-'D' or 'a'-'d', '*', '#'): its tone time, then the
  // digit event (0x1C with its code), then the gap. False, queueing nothing, when any character
  // is not a digit.
  bool Digits(std::string_view digits);
  // One digit by its code (any value, also codes above 15 that no detector produces).
  void Digit(std::uint16_t code);
  void RingBack();                    // 0x1D
  void DialTone();                    // 0x1E
  void Answer(std::uint16_t energy);  // 0x1F with the energy the answer detector measured
  void Busy();                        // 0x21
  void Fax();                         // 0x22
  void LineReady();                   // 0x25
  void LineOff();                     // 0x27
  // A card error report: 0x113, 0xF0, 0xF1 or 0xF2. False for any other code (nothing queued).
  bool Error(std::uint16_t code);
  // Any card event, as given.
  void Event(std::uint16_t code, std::uint16_t data = 0);
  // Nothing for a while.
  void Pause(std::chrono::milliseconds duration);
  // Drops every signalling item not yet done (a ring burst in progress ends at once).
  void CancelSignals();
  // Nothing queued and nothing in progress.
  bool SignalsIdle() const;

  FarEndTiming Timing() const;
  // Applies to items queued from now on.
  void SetTiming(const FarEndTiming& timing);

  LineMode Mode() const;
  void SetMode(LineMode mode);

  LineImpairments Impairments() const;
  void SetImpairments(const LineImpairments& impairments);

  // ---- Sound the far end sends ----

  // Appends samples to what the far end still has to say.
  void Send(std::span<const std::int16_t> samples);
  // Appends the sound of a WAV file of 8000 samples per second, one channel (libsndfile reads
  // the samples as 16-bit). False, with a reason in `error`, when the file cannot be read or has
  // another rate or channel count; nothing is queued then.
  bool SendWav(const std::string& path, std::string* error = nullptr);
  // Keys digits into the sound the far end sends, one after the other: DTMF or MF each for the
  // digit times of the timing (digitOn, then digitOff of silence), or pulse dialling as the
  // clicks it makes through a call. False, keying nothing, when a character is not a digit
  // ('0'-'9', 'A'-'D', '*', '#'; pulse dialling takes only '0'-'9').
  bool Press(std::string_view digits, Keying keying = Keying::kDtmf);
  // Samples still to send (the keyed digits not counted).
  std::size_t SoundWaiting() const;
  // Drops what is still to send, keyed digits included.
  void StopSound();

  // ---- Sound the far end received ----

  // What the channel put on the line while it played, oldest first.
  std::vector<std::int16_t> Received() const;
  // The same, emptying the capture.
  std::vector<std::int16_t> TakeReceived();
  std::size_t ReceivedCount() const;
  // How many of the newest samples the capture keeps (0: none); a smaller limit drops the
  // oldest at once.
  std::size_t CaptureLimit() const;
  void SetCaptureLimit(std::size_t samples);
  // Writes the capture as a WAV file (8000 samples per second, 16-bit, mono). False, with a
  // reason in `error`, when the file cannot be written.
  bool WriteReceivedWav(const std::string& path, std::string* error = nullptr) const;

  // ---- The line's hybrid echo (hybrid_echo.h), off unless switched on ----

  // False, changing nothing, for a delay or loss out of range.
  bool SetHybridEcho(const HybridEchoSettings& settings);
  HybridEchoSettings HybridEchoSetting() const;

  // ---- Card side: one 2 ms step ----

  // `offHook`: the channel's loop is closed (off hook and not breaking it to dial pulses or
  // flash). `sending`: the channel puts `toLine` on the line this step. Fills `fromLine` with
  // the far end's next samples (and the hybrid's echo of what the channel sent) and appends the
  // events the line injects to `events` (code, data).
  // The step of a scripted line with nothing to say (no sound, signals or fed sound, no
  // impairment, no echo still ringing) while the channel sends nothing: what Step would do,
  // with silence from the line and no events. False, changing nothing, for any other line.
  bool StepQuiet(bool offHook);
  void Step(bool offHook, bool sending, const StepBlock& toLine, StepBlock& fromLine,
            std::vector<EventEntry>& events);

  // ---- Exchange side, once per card step after the card's ----

  // What the channel did in the steps since the last call: whether its loop was closed at the
  // last one and the sound it sent in the last one (silence when it sent none). False when the
  // card has not stepped the line since (its board is down): the loop then counts as open.
  bool TakeTransmit(bool& loopClosed, StepBlock& sent);
  // The exchange's sound for the channel's next step (kept for a few steps at most).
  void Feed(const StepBlock& sound);

 private:
  enum class Kind { kEvent, kWait, kRing };
  struct Item {
    Kind kind = Kind::kEvent;
    std::uint16_t code = 0;
    std::uint16_t data = 0;
    std::int64_t samples = 0;    // kWait, kRing: length
    std::int64_t elapsed = 0;    // kWait, kRing: samples done
    std::int64_t nextRing = 0;   // kRing: sample of the next ring event
    std::uint64_t ringCall = 0;  // kRing and the gaps of one Ring(): which call (0: none)
  };

  void QueueEvent(CardEventCode code, std::uint16_t data = 0);
  void QueueWait(std::chrono::milliseconds duration, std::uint64_t ringCall = 0);
  void QueueDigitLocked(std::uint16_t code);
  void RunSignals(bool offHook, std::vector<EventEntry>& events);

  mutable std::mutex mutex_;
  FarEndTiming timing_;
  LineMode mode_ = LineMode::kScripted;
  std::deque<Item> signals_;
  std::uint64_t lastRingCall_ = 0;
  SampleQueue sound_;
  DigitKeyer keyer_;
  PulseClicks clicks_;
  std::deque<StepBlock> fed_;
  bool stepped_ = false;
  bool loopClosed_ = false;
  StepBlock sent_{};
  LineImpairment impairment_;
  CaptureRing received_;
  HybridEcho echo_;
};

}  // namespace tellan::sim
