/*
 * Does one channel's sending and hearing, step by step. Dials and flashes are queued as works made
 * of tone, silence and break segments, which StepSend plays out in order over as many steps as
 * they need. StepHear passes the line's samples to the detectors that the channel's switches turn
 * on, and makes events of what they find. The two halves share muteSamples_, which a tone dial
 * sets and StepHear counts down, so that the digit detector does not hear the channel's own
 * dialling.
 */
#include "tellansim/dsp/channel_dsp.h"

#include <algorithm>
#include <cmath>

#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {

namespace {

constexpr std::int64_t kSamplesPerMs = 8;
constexpr int kDigitMuteSamples = 50 * 8;
constexpr int kStandardReverseTwistDb = 4;

EventEntry Event(CardEventCode code, std::uint16_t data = 0) {
  return EventEntry{0, CodeWord(code), data};
}

}  // namespace

// Zero has no logarithm, so it gets a level far below hearing. 4095 is full scale, and 2052 lies
// about 6 dB under it.
double DtmfLevelOfWord(std::uint16_t amplitude) {
  if (amplitude == 0) return -100.0;
  return kDtmfFullScaleDbm0 + 20.0 * std::log10(amplitude / 4095.0);
}

// The word is read as signed, so 0x8000 and above count as negative and, like 0, give 1500 ms.
int DialToneMsOfWord(std::uint16_t word) {
  const auto ms = static_cast<std::int16_t>(word);
  return ms <= 0 ? 1500 : ms;
}

// Volumes other than 2 and 3 leave the block as it is. The products are computed as int, so a
// sample of 20000 doubles to 40000 without wrapping before Saturate gets it.
void ApplyVolume(StepBlock& block, int volume) {
  if (volume == 2) {
    for (std::int16_t& s : block) s = Saturate(s * 181 / 128);  // x 1.414, +3 dB
  } else if (volume == 3) {
    for (std::int16_t& s : block) s = Saturate(s * 2);  // +6 dB
  }
}

// Word 8 is unity, 16 doubles and 0 silences. The product fits 32 bits even for the lowest sample
// and word 65535.
void ApplyRecordGain(std::span<std::int16_t> samples, std::uint16_t word) {
  if (word == 8) return;
  for (std::int16_t& s : samples) s = Saturate(std::int32_t{s} * word / 8);
}

ChannelDsp::ChannelDsp(bool boxBoard) : boxBoard_(boxBoard) {}

// ---- Sending -------------------------------------------------------------------------------

void ChannelDsp::QueueToneDial(std::span<const std::uint16_t> words,
                               const BoardSettings& settings) {
  // The levels and timing are taken when the dial is queued, so later changes of the board
  // settings do not touch it.
  TimedWork work{TimedCommand::kToneDial,
                 {},
                 DtmfLevelOfWord(settings.dtmfLevels[0]),
                 DtmfLevelOfWord(settings.dtmfLevels[1])};
  const std::int64_t on = std::int64_t{settings.dtmfTiming[0]} * kSamplesPerMs;
  const std::int64_t off = std::int64_t{settings.dtmfTiming[1]} * kSamplesPerMs;
  for (const std::uint16_t w : words) {
    if (w >= 16) {
      work.segments.push_back({Segment::Kind::kSilence, 0, w});  // a pause, in samples
      continue;
    }
    // With 100 ms each, a digit becomes 800 samples of tone and 800 of silence. A time of 0 adds
    // no segment.
    if (on > 0) work.segments.push_back({Segment::Kind::kTone, w, on});
    if (off > 0) work.segments.push_back({Segment::Kind::kSilence, 0, off});
  }
  // Queued even without segments, as StepSend then still reports it ended when its turn comes.
  timed_.push_back(std::move(work));
}

void ChannelDsp::QueuePulseDial(std::span<const std::uint16_t> words) {
  TimedWork work{TimedCommand::kPulseDial, {}};
  for (const std::uint16_t w : words) {
    if (w >= 16) {
      work.segments.push_back({Segment::Kind::kSilence, 0, w});
      continue;
    }
    // A digit of three pulses becomes three pairs of break and make, and the inter-digit silence
    // then adds to the last make.
    for (int p = PulsesOfDigit(w); p > 0; --p) {
      work.segments.push_back({Segment::Kind::kBreak, 0, kPulseBreakSamples});
      work.segments.push_back({Segment::Kind::kSilence, 0, kPulseMakeSamples});
    }
    work.segments.push_back({Segment::Kind::kSilence, 0, kPulseInterDigitSamples});
  }
  timed_.push_back(std::move(work));
}

void ChannelDsp::QueueFlash(std::uint16_t samples) {
  TimedWork work{TimedCommand::kFlash, {}};
  if (samples > 0) work.segments.push_back({Segment::Kind::kBreak, 0, samples});
  timed_.push_back(std::move(work));
}

// Drops the works without reporting them as ended. The tone is stopped too, since a dial may be
// cut off in the middle of a digit.
void ChannelDsp::EndTimed() {
  timed_.clear();
  tone_.Stop();
}

// Spends the step's samples on the timed commands in order; one that has had its time is
// answered and the next one goes on within the same step.
ChannelDsp::Sent ChannelDsp::StepSend(bool offHook, StepBlock& toLine,
                                      std::vector<TimedCommand>& ended) {
  Sent sent;
  bool breaking = false;
  std::int64_t at = 0;
  while (!timed_.empty()) {
    TimedWork& work = timed_.front();
    while (!work.segments.empty() && at < kStepSamples) {
      Segment& segment = work.segments.front();
      // In a step of 16 samples, a tone with 6 left takes those 6 and the pause after it the other
      // 10.
      const std::int64_t take = std::min<std::int64_t>(kStepSamples - at, segment.samples);
      if (work.kind == TimedCommand::kToneDial) sent.sounding = true;  // tones and their pauses
      if (segment.kind == Segment::Kind::kTone) {
        // Started only once, so a tone longer than a step runs on without a restart.
        if (!segment.started) tone_.StartDtmf(segment.code, work.lowDbm0, work.highDbm0);
        tone_.AddTo(std::span(toLine).subspan(static_cast<std::size_t>(at),
                                              static_cast<std::size_t>(take)));
      } else if (segment.kind == Segment::Kind::kBreak && take > 0) {
        breaking = true;
      }
      segment.started = true;
      segment.samples -= take;
      at += take;
      if (segment.samples > 0) break;
      if (segment.kind == Segment::Kind::kTone) tone_.Stop();
      work.segments.pop_front();
    }
    // Segments left over mean the step is used up. A work that ends exactly with the step is still
    // reported in it, and the next one waits.
    if (!work.segments.empty()) break;
    ended.push_back(work.kind);
    timed_.pop_front();
  }
  // Renewed in each step of a tone dial, pauses included, so the mute outlasts the dial by up to
  // 50 ms.
  if (sent.sounding) muteSamples_ = kDigitMuteSamples;
  // One break anywhere in the step makes the whole step count as an open loop.
  sent.loopClosed = offHook && !breaking;
  return sent;
}

// ---- Hearing -------------------------------------------------------------------------------

void ChannelDsp::StepHear(const StepBlock& fromLine, const ChannelSnapshot& channel,
                          const BoardSettings& board, std::vector<EventEntry>& events) {
  const int toneTwist = board.twist[2];

  // Digits.
  digits_.SetSignalling(channel.detectionType == 2 ? DigitSignalling::kMf : DigitSignalling::kDtmf);
  // A reverse twist of 0 selects the standard 4 dB.
  digits_.SetTwist(board.twist[0], board.twist[1] == 0 ? kStandardReverseTwistDb : board.twist[1]);
  codes_.clear();
  if (muteSamples_ > 0) {
    muteSamples_ = std::max(0, muteSamples_ - kStepSamples);
    // The detector is fed silence rather than skipped, so time goes on for it during the mute.
    static const StepBlock silence{};
    digits_.Hear(silence, codes_);
  } else {
    digits_.Hear(fromLine, codes_);
  }
  if (channel.pulseDetection) {
    // pulsesOn_ holds the switch as it was in the last step, so the detector is reset only on
    // going from off to on. The progress and fax detectors below work the same way.
    if (!pulsesOn_) pulses_.Reset();
    pulses_.Hear(fromLine, codes_);
  }
  pulsesOn_ = channel.pulseDetection;
  for (const std::uint16_t code : codes_) events.push_back(Event(CardEventCode::kDigit, code));

  // Call progress.
  const bool busyGate = boxBoard_ ? channel.callProgress : channel.busyDetection;
  // On a box board the call progress switch also governs busy tones, and busyDetection is not
  // looked at. The detector runs when either kind is wanted, and the cases below drop the reports
  // whose switch is off.
  const bool progressOn = channel.callProgress || busyGate;
  if (progressOn) {
    progress_.Configure({FrequencyOr(board.toneFrequency, kCardToneHz), toneTwist,
                         DialToneMsOfWord(channel.callProgressTime)});
    if (!progressOn_) progress_.Reset();
    reports_.clear();
    progress_.Hear(fromLine, reports_);
    for (const ToneReport report : reports_) {
      switch (report) {
        case ToneReport::kDialTone:
          if (channel.callProgress) events.push_back(Event(CardEventCode::kDialTone));
          break;
        case ToneReport::kRingBack:
          if (channel.callProgress) events.push_back(Event(CardEventCode::kCalling));
          break;
        case ToneReport::kBusy:
          if (busyGate) events.push_back(Event(CardEventCode::kBusyTone));
          break;
      }
    }
  }
  progressOn_ = progressOn;

  // Fax tones.
  if (channel.callProgress) {
    fax_.Configure({FrequencyOr(board.firstFaxFrequency, kCardFirstFaxHz),
                    FrequencyOr(board.secondFaxFrequency, kCardSecondFaxHz), toneTwist});
    if (!faxOn_) fax_.Reset();
    if (fax_.Hear(fromLine)) events.push_back(Event(CardEventCode::kFaxTone));
  }
  faxOn_ = channel.callProgress;

  // Answer: a voice on a call the line carries. A line on hook carries no call, so it hears no
  // answer (whatever comes in on its wires meanwhile).
  if (channel.answerDetection && channel.offHook) {
    AnswerDetector::Settings settings =
        AnswerDetector::FromWords(channel.answerWords[0], channel.answerWords[1]);
    // FromWords leaves the default tones in place, so the board's frequencies are put in before
    // Configure compares the settings. A frequency changed during detection therefore starts the
    // voice count again.
    settings.toneHz = {FrequencyOr(board.toneFrequency, kCardToneHz),
                       FrequencyOr(board.firstFaxFrequency, kCardFirstFaxHz),
                       FrequencyOr(board.secondFaxFrequency, kCardSecondFaxHz)};
    answer_.Configure(settings);
    // The request stays pending while the line is on hook or detection is off, and is used up at
    // the first step that listens.
    if (answerArmed_) {
      answer_.Arm();
      answerArmed_ = false;
    }
    if (const auto energy = answer_.Hear(fromLine)) {
      events.push_back(Event(CardEventCode::kAnswer, *energy));
    }
  }
}

}  // namespace tellan::sim
