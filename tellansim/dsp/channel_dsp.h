#pragma once
// ChannelDsp: the signal processing of one channel of the simulated card, run in the card
// engine's step (16 samples, 2 ms).
//
// What the channel sends:
//   - the timed commands, one after the other, each answered once its sound time is over:
//     tone dialling (0x82) as DTMF at the levels of 0x106 and the timing of 0x107, pulse
//     dialling (0x101) and hook flash (0x91) as breaks of the loop, pause words as silence;
//   - the played sound at the volume of 0x94-0x96 (step one as it is, two +3 dB, three +6 dB).
// What the channel hears (only when its line is not scripted):
//   - digits, always (caller identification comes before the first ring), DTMF or MFP by the
//     detection type of 0x103, DTMF under the twist of 0x12A: the first word is how far the low
//     group may stand above the high group and the second how far the high group may stand above
//     the low one (0: the standard 4 dB), in dB. While the channel dials and 50 ms after, the
//     receiver hears nothing (its own tones would come back through the line's echo);
//   - pulse dialling while 0x84 is on;
//   - the programmable tone detector while call progress (0x88) is on, and on single-line boards
//     while busy detection (0x86) is on: dial tone and ring-back under call progress, busy under
//     call progress on box boards and under busy detection on single-line boards;
//   - fax tones while call progress is on;
//   - the answer while answer detection (0x97) is on, once per 0x97.
// A detector whose switch is off does not run, and starts afresh when the switch comes on.
// The record gain of 0x12D (word = gain x 2; word 8, the card's start value, is unity) applies to
// what is recorded, not to what the detectors hear.
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/shared_block_layout.h"
#include "tellansim/dsp/answer_detector.h"
#include "tellansim/dsp/card_state.h"
#include "tellansim/dsp/fax_tone_detector.h"
#include "tellansim/dsp/tone_detector.h"
#include "tellansim/line/virtual_line.h"
#include "tellansim/signals/digit_signals.h"
#include "tellansim/signals/pulse_dialling.h"

namespace tellan::sim {

// The DTMF generator's full scale (amplitude word 4095) is a tone of -4 dBm0, so the library's
// start values, 6 dB and 4 dB of attenuation, give the usual -10 dBm0 low and -8 dBm0 high group.
inline constexpr double kDtmfFullScaleDbm0 = -4.0;
double DtmfLevelOfWord(std::uint16_t amplitude);

// The dial tone time of the word of 0x88 (ms); 0 and negative words mean the card's own 1500 ms.
int DialToneMsOfWord(std::uint16_t word);

// The played sound at volume step 1, 2 or 3.
void ApplyVolume(StepBlock& block, int volume);
// Recorded sound at the record gain word (gain x 2, word 8 unity).
void ApplyRecordGain(std::span<std::int16_t> samples, std::uint16_t word);

class ChannelDsp {
 public:
  explicit ChannelDsp(bool boxBoard = true);

  // ---- Sending ----
  void QueueToneDial(std::span<const std::uint16_t> words, const BoardSettings& settings);
  void QueuePulseDial(std::span<const std::uint16_t> words);
  void QueueFlash(std::uint16_t samples);
  // Going on hook ends the timed commands unanswered.
  void EndTimed();
  std::size_t TimedCommands() const { return timed_.size(); }

  struct Sent {
    bool loopClosed = false;  // off hook and not breaking the loop
    bool sounding = false;    // tone dialling (its tones and pauses) went into the step
  };
  // Runs the timed commands for one step: adds their tones to `toLine` and appends the kind of
  // every one that finished to `ended`.
  Sent StepSend(bool offHook, StepBlock& toLine, std::vector<TimedCommand>& ended);

  // ---- Hearing ----
  // Re-arms the answer detector (a new 0x97).
  void ArmAnswer() { answerArmed_ = true; }
  // One step of what the line brought; appends the card events the detectors report.
  void StepHear(const StepBlock& fromLine, const ChannelSnapshot& channel,
                const BoardSettings& board, std::vector<EventEntry>& events);

 private:
  struct Segment {
    enum class Kind : std::uint8_t { kSilence, kTone, kBreak };
    Kind kind = Kind::kSilence;
    std::uint16_t code = 0;
    std::int64_t samples = 0;
    bool started = false;
  };
  struct TimedWork {
    TimedCommand kind;
    std::deque<Segment> segments;
    double lowDbm0 = -10.0;
    double highDbm0 = -8.0;
  };

  bool boxBoard_;
  std::deque<TimedWork> timed_;
  DigitTone tone_;
  int muteSamples_ = 0;  // the digit receiver hears nothing while this runs down

  DigitReceiver digits_;
  std::vector<std::uint16_t> codes_;
  ClickPulseDetector pulses_;
  bool pulsesOn_ = false;
  ToneDetector progress_;
  std::vector<ToneReport> reports_;
  bool progressOn_ = false;
  FaxToneDetector fax_;
  bool faxOn_ = false;
  AnswerDetector answer_;
  bool answerArmed_ = false;
};

}  // namespace tellan::sim
