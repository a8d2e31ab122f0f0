#include "tellansim/card/card_engine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tellanlib200/channel/command_codes.h"
#include "tellansim/card/dsp_firmware.h"

namespace tellan::sim {

namespace {

int ChannelsOfBoardType(int boardType) {
  return boardType == block::kSingleLineBoardType ? 1 : block::kChannelPlaces;
}

// The streaming code ends a play by queueing entries whose first sixteen bytes are 0xFE.
bool IsStopMarker(const PlayEntry& entry) {
  std::array<std::uint8_t, 16> head{};
  std::memcpy(head.data(), entry.data(), head.size());
  return std::all_of(head.begin(), head.end(), [](std::uint8_t b) { return b == 0xFE; });
}

bool RecordStateRecords(RecordState state) {
  return state == RecordState::kRecording || state == RecordState::kStarted ||
         state == RecordState::kStreamToApp;
}

}  // namespace

CardEngine::CardEngine(Board board, FarEndTiming timing) : board_(std::move(board)) {
  const int channels = ChannelsOfBoardType(board_.boardType);
  for (int i = 0; i < channels; ++i) lines_.push_back(std::make_unique<VirtualLine>(timing));
  for (int i = 0; i < channels; ++i) channels_.emplace_back(BoxBoard());
  random_ = faults_.seed;
}

// ---- The step ------------------------------------------------------------------------------

void CardEngine::Step() {
  // The world's lock is taken before ours and never inside it, so the kit and the engine cannot
  // wait on each other.
  link_ = board_.link ? board_.link() : CardLink{};
  StepOn(link_);
}

void CardEngine::StepOn(const CardLink& link) {
  const std::uint64_t tick = ticks_++;
  bool raise = false;
  {
    std::lock_guard lock(mutex_);
    if (!link.running || !link.block || link.cardIndex < 0) {
      // Held or unlocked: let go of the block; a new start begins afresh.
      active_ = false;
      quiet_ = true;
      block_.reset();
      buffer_.reset();
      return;
    }
    if (link.starts != starts_) {
      Restart();
      starts_ = link.starts;
    }
    if (link.block != buffer_ || link.cardIndex != cardIndex_) {
      block_.reset();
      buffer_ = link.block;
      cardIndex_ = link.cardIndex;
      try {
        block_.emplace(std::as_writable_bytes(buffer_->bytes()));
      } catch (const std::invalid_argument&) {
        // Too small to be a block: the card has nothing to serve.
      }
    }
    if (!block_ || !block_->HasChannel(cardIndex_, 0)) {
      active_ = false;
      quiet_ = true;
      return;
    }
    active_ = true;
    mixer_ = link.mixer;
    echoCancel_ = link.echoCancel;
    ++stats_.steps;
    if (!faults_.heartbeatStalled) block_->AdvanceHeartbeat(cardIndex_);

    bool serviced = false;
    bool recorded = false;
    bool needsService = false;
    stepQuiet_ = true;
    for (int ch = 0; ch < ChannelCount(); ++ch) {
      StepChannel(*block_, ch, serviced, recorded);
      needsService |= block_->WaitingEvents(cardIndex_, ch) > 0 || channels_[ch].snapshot.playing;
    }
    recordWaiting_ |= recorded;
    needsService |= recordWaiting_;
    const bool due = serviced || (needsService && tick % kServiceInterruptSteps == 0);
    if (due) recordWaiting_ = false;
    if (lateCountdown_ > 0 && --lateCountdown_ == 0) raise = true;
    if (due && !raise && lateCountdown_ == 0) {
      if (Chance(faults_.lateInterrupt)) {
        lateCountdown_ = std::max(1, faults_.lateInterruptSteps);
        ++stats_.interruptsDelayed;
      } else {
        raise = true;
      }
    }
    if (raise) ++stats_.interruptsRaised;
    quiet_ = stepQuiet_ && !needsService && !raise && lateCountdown_ == 0;
  }
  if (raise && board_.raiseInterrupt && board_.raiseInterrupt()) {
    std::lock_guard lock(mutex_);
    ++stats_.interruptsDelivered;
  }
}

void CardEngine::RepeatStep() {
  {
    std::lock_guard lock(mutex_);
    if (quiet_) {
      ++ticks_;
      if (active_) {
        ++stats_.steps;
        if (!faults_.heartbeatStalled) block_->AdvanceHeartbeat(cardIndex_);
      }
      return;
    }
  }
  // The board as the wake's first step saw it: a change since is met at the next wake, as if
  // it had come a step later.
  StepOn(link_);
}

void CardEngine::Restart() {
  for (ChannelState& state : channels_) state = ChannelState(BoxBoard());
  settings_ = BoardSettings{};
  lateCountdown_ = 0;
  recordWaiting_ = false;
}

// A channel's step, in the order the card does it: the host's commands, the play ring's next
// entry, and then either the quiet line's short step or the sound both ways (the dialling and
// the conference on the way out; the line, the echo, the detectors and the conference on the
// way in), the recording, and the card events for the host.
void CardEngine::StepChannel(SharedBlock& block, int channel, bool& serviced, bool& recorded) {
  ChannelState& state = channels_[static_cast<std::size_t>(channel)];
  TakeCommands(block, channel);

  StepBlock toLine{};
  bool sending = PlayNextEntry(block, channel, state, toLine);
  const RecordState recordState = block.GetRecordState(cardIndex_, channel);
  if (!sending && StepQuietLine(block, channel, state, recordState, serviced)) return;
  stepQuiet_ = false;

  const ChannelDsp::Sent sent = SendToLine(channel, state, sending, toLine);
  sending |= sent.sounding;
  StepBlock fromLine{};
  HearFromLine(channel, state, sent.loopClosed, sending, toLine, fromLine);
  if (RecordFromLine(block, channel, state, recordState, fromLine)) recorded = true;

  if (FlushEvents(block, channel, state)) serviced = true;
}

void CardEngine::TakeCommands(SharedBlock& block, int channel) {
  if (faults_.commandsStalled) return;
  while (const auto slot = block.TakeCommand(cardIndex_, channel)) {
    Execute(channel, *slot);
    stepQuiet_ = false;
  }
}

// What the channel plays: the play ring's next entry at the board's volume. True when the
// channel sends this step (silence when the host is late).
bool CardEngine::PlayNextEntry(SharedBlock& block, int channel, ChannelState& state,
                               StepBlock& toLine) {
  ChannelSnapshot& s = state.snapshot;
  if (!s.playing || faults_.playStalled) return false;
  // The state word is read before the ring: the host queues the closing entries first and
  // then sets playState kEndOfFile, so kEndOfFile seen here means the ring holds everything there
  // is.
  const PlayState playState = block.GetPlayState(cardIndex_, channel);
  PlayEntry entry;
  if (block.TakePlayEntry(cardIndex_, channel, entry)) {
    if (IsStopMarker(entry)) {
      s.playing = false;
      return false;
    }
    toLine = entry;
    ApplyVolume(toLine, settings_.volume);
    ++s.entriesPlayed;
    return true;
  }
  if (playState == PlayState::kEndOfFile) {
    s.playing = false;
    Queue(state, CodeWord(CardEventCode::kPlayFinished));
    return false;
  }
  ++s.playUnderruns;  // the host is late: the line gets silence
  return true;
}

// A quiet channel on a quiet scripted line: nothing sent, heard, mixed or recorded. The step
// comes to the line's own note of it (the full step would change nothing else), which spares an
// idle installation most of its work. False when the channel needs the full step.
bool CardEngine::StepQuietLine(SharedBlock& block, int channel, ChannelState& state,
                               RecordState recordState, bool& serviced) {
  if ((mixer_ && mixer_->Hears(PortOf(channel))) || echoCancel_ || state.dsp.TimedCommands() != 0 ||
      RecordStateRecords(recordState)) {
    return false;
  }
  VirtualLine& line = *lines_[static_cast<std::size_t>(channel)];
  if (!line.StepQuiet(state.snapshot.offHook)) return false;
  state.echoCanceller.reset();
  state.recordSeen = recordState;
  state.recordFill = 0;
  if (FlushEvents(block, channel, state)) serviced = true;
  if (serviced || !state.pending.empty()) stepQuiet_ = false;
  return true;
}

// What the channel puts on the line: what it plays, with the conference the port takes part in,
// and the tones of its dialling; a timed command that finished becomes its event.
ChannelDsp::Sent CardEngine::SendToLine(int channel, ChannelState& state, bool playing,
                                        StepBlock& toLine) {
  if (playing && mixer_) mixer_->MixInto(PortOf(channel), toLine);
  ended_.clear();
  const ChannelDsp::Sent sent = state.dsp.StepSend(state.snapshot.offHook, toLine, ended_);
  for (const TimedCommand kind : ended_) {
    Queue(state, CodeWord(CardEventCode::kTimedCommandEnded), static_cast<std::uint16_t>(kind));
  }
  return sent;
}

// The far end for this step: its sound, its injected events, and what the channel's detectors
// hear of the sound once the echo of what the channel sent is cancelled; the port's conference
// gets what it heard.
void CardEngine::HearFromLine(int channel, ChannelState& state, bool loopClosed, bool sending,
                              const StepBlock& toLine, StepBlock& fromLine) {
  VirtualLine& line = *lines_[static_cast<std::size_t>(channel)];
  lineEvents_.clear();
  line.Step(loopClosed, sending, toLine, fromLine, lineEvents_);
  CancelEcho(state, toLine, fromLine);
  if (line.Mode() != LineMode::kScripted) {
    state.dsp.StepHear(fromLine, state.snapshot, settings_, lineEvents_);
  }
  for (const EventEntry& e : lineEvents_) Queue(state, e.code, e.data);
  if (mixer_) mixer_->Contribute(PortOf(channel), fromLine);
}

// What the channel records: the step's sound at the record gain, a RecordEntry into the ring
// every full entry. True when it put one.
bool CardEngine::RecordFromLine(SharedBlock& block, int channel, ChannelState& state,
                                RecordState recordState, StepBlock& fromLine) {
  ChannelSnapshot& s = state.snapshot;
  // A recording or stream that begins again before a step saw the last one end starts a fresh
  // entry: the sound the last one left half-filled is not part of it.
  if (recordState != state.recordSeen &&
      (recordState == RecordState::kStarted || recordState == RecordState::kStreamToApp)) {
    state.recordFill = 0;
  }
  state.recordSeen = recordState;
  if (!RecordStateRecords(recordState)) {
    state.recordFill = 0;
    return false;
  }
  ApplyRecordGain(fromLine, s.recordGain);
  std::copy(fromLine.begin(), fromLine.end(), state.record.begin() + state.recordFill);
  state.recordFill += kStepSamples;
  if (state.recordFill != block::kRecordEntrySamples) return false;
  state.recordFill = 0;
  if (!block.PutRecordEntry(cardIndex_, channel, state.record)) {
    ++s.recordEntriesLost;
    return false;
  }
  ++s.recordEntriesPut;
  return true;
}

std::uint32_t CardEngine::PortOf(int channel) const {
  return static_cast<std::uint32_t>(cardIndex_ * ChannelCount() + channel + 1);
}

// What the channel sent this step is `toLine` (silence when it sent nothing).
void CardEngine::CancelEcho(ChannelState& state, const StepBlock& toLine, StepBlock& fromLine) {
  if (!echoCancel_) {
    state.echoCanceller.reset();  // switched on again, it learns the line afresh
    return;
  }
  if (!state.echoCanceller) state.echoCanceller.emplace();
  state.echoCanceller->Process(toLine, fromLine);
}

// ---- Commands ------------------------------------------------------------------------------

void CardEngine::Execute(int channel, const CommandSlot& slot) {
  ChannelState& state = channels_[static_cast<std::size_t>(channel)];
  ChannelSnapshot& s = state.snapshot;
  ReceivedCommand command{slot.code, {}};
  const std::size_t count = std::min<std::size_t>(slot.count, slot.data.size());
  command.data.assign(slot.data.begin(), slot.data.begin() + static_cast<std::ptrdiff_t>(count));
  state.history.push_back(command);
  if (state.history.size() > kCommandHistory) state.history.pop_front();
  ++s.commandsTaken;

  const CommandInfo* info = FindCommand(command.code);
  if (info == nullptr) {
    ++s.unknownCommands;
    return;
  }
  // A command without the words it needs is kept in the history and otherwise ignored.
  if (command.data.size() < info->minWords) return;
  const auto word = [&command](std::size_t i) { return command.data[i]; };
  const DspImage* image = DspImageForType(board_.boardType);

  switch (info->code) {
    case CommandCode::kToneDial: state.dsp.QueueToneDial(command.data, settings_); break;
    case CommandCode::kPulseDial: state.dsp.QueuePulseDial(command.data); break;
    case CommandCode::kFlash: state.dsp.QueueFlash(word(0)); break;
    case CommandCode::kHangUp:
      s.offHook = false;
      state.dsp.EndTimed();  // dialling and flashing end with the line
      break;
    case CommandCode::kPickUp: s.offHook = true; break;
    case CommandCode::kEnablePulseDetection: s.pulseDetection = true; break;
    case CommandCode::kDisablePulseDetection: s.pulseDetection = false; break;
    case CommandCode::kEnableBusyDetection: s.busyDetection = true; break;
    case CommandCode::kDisableBusyDetection: s.busyDetection = false; break;
    case CommandCode::kEnableCallProgress:
      s.callProgress = true;
      s.callProgressTime = word(0);
      break;
    case CommandCode::kDisableCallProgress: s.callProgress = false; break;
    case CommandCode::kEnableAnswerDetection:
      s.answerDetection = true;
      s.answerWords = {word(0), word(1)};
      state.dsp.ArmAnswer();
      break;
    case CommandCode::kDisableAnswerDetection: s.answerDetection = false; break;
    case CommandCode::kSetDetectionType: s.detectionType = word(0); break;
    case CommandCode::kPhoneOn: s.phoneOn = true; break;
    case CommandCode::kPhoneOff: s.phoneOn = false; break;
    case CommandCode::kMicOn: s.micOn = true; break;
    case CommandCode::kMicOff: s.micOn = false; break;
    case CommandCode::kStartPlay: s.playing = true; break;
    case CommandCode::kStopPlay: s.playing = false; break;
    case CommandCode::kSetRecordGain: s.recordGain = word(0); break;
    case CommandCode::kSetConferenceGain:
      s.conferenceGain = {word(0), word(1)};
      if (mixer_) mixer_->SetGain(word(0), word(1));
      break;
    case CommandCode::kImpedance600: settings_.impedance = 600; break;
    case CommandCode::kImpedance900: settings_.impedance = 900; break;
    case CommandCode::kVolumeOne: settings_.volume = 1; break;
    case CommandCode::kVolumeTwo: settings_.volume = 2; break;
    case CommandCode::kVolumeThree: settings_.volume = 3; break;
    case CommandCode::kSetDtmfLevels: settings_.dtmfLevels = {word(0), word(1)}; break;
    case CommandCode::kSetDtmfTiming: settings_.dtmfTiming = {word(0), word(1)}; break;
    case CommandCode::kSetToneFrequency: settings_.toneFrequency = word(0); break;
    case CommandCode::kSetFirstFaxFrequency: settings_.firstFaxFrequency = word(0); break;
    case CommandCode::kSetSecondFaxFrequency: settings_.secondFaxFrequency = word(0); break;
    case CommandCode::kSetTwist: settings_.twist = {word(0), word(1), word(2)}; break;
    case CommandCode::kRequestVersion:
      Queue(state, CodeWord(CardEventCode::kFirmwareVersion), image ? image->firmwareVersion : 0);
      break;
    case CommandCode::kRequestOtherVersion:
      Queue(state, CodeWord(CardEventCode::kDriverVersion), image ? image->driverVersion : 0);
      break;
  }
}

// ---- Events --------------------------------------------------------------------------------

void CardEngine::Queue(ChannelState& state, std::uint16_t code, std::uint16_t data) {
  if (state.pending.size() >= kPendingEventLimit) {
    ++state.snapshot.eventsLost;
    return;
  }
  state.pending.push_back(EventEntry{0, code, data});
}

void CardEngine::SetEventObserver(EventObserver observer) {
  std::lock_guard lock(mutex_);
  eventObserver_ = std::move(observer);
}

bool CardEngine::FlushEvents(SharedBlock& block, int channel, ChannelState& state) {
  bool wrote = false;
  while (!state.pending.empty() &&
         block.WaitingEvents(cardIndex_, channel) < block::kEventEntries - 1) {
    EventEntry event = state.pending.front();
    state.pending.pop_front();
    if (Chance(faults_.dropEvent)) {
      ++state.snapshot.eventsLost;
      continue;
    }
    // The first word, which the host ignores, numbers the channel's events.
    event.tag = static_cast<std::uint16_t>(++state.eventSerial);
    if (!block.PutCardEvent(cardIndex_, channel, event)) break;
    ++stats_.eventsWritten;
    if (eventObserver_) eventObserver_(channel, event);
    wrote = true;
  }
  return wrote;
}

// splitmix64: small, seedable, the same on every platform.
bool CardEngine::Chance(double probability) {
  if (probability <= 0.0) return false;
  std::uint64_t z = (random_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53 < probability;
}

// ---- Accessors -----------------------------------------------------------------------------

const CardEngine::ChannelState& CardEngine::StateOf(int channel) const {
  if (channel < 0 || channel >= ChannelCount())
    throw std::out_of_range("CardEngine: no such channel");
  return channels_[static_cast<std::size_t>(channel)];
}

ChannelSnapshot CardEngine::Channel(int channel) const {
  std::lock_guard lock(mutex_);
  const ChannelState& state = StateOf(channel);
  ChannelSnapshot snapshot = state.snapshot;
  snapshot.timedCommands = state.dsp.TimedCommands();
  snapshot.lastCommands.assign(state.history.begin(), state.history.end());
  return snapshot;
}

VirtualLine& CardEngine::Line(int channel) {
  if (channel < 0 || channel >= ChannelCount())
    throw std::out_of_range("CardEngine: no such channel");
  return *lines_[static_cast<std::size_t>(channel)];
}

bool CardEngine::Active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

bool CardEngine::Quiet() const {
  std::lock_guard lock(mutex_);
  return quiet_;
}

int CardEngine::CardIndex() const {
  std::lock_guard lock(mutex_);
  return cardIndex_;
}

BoardSettings CardEngine::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void CardEngine::SetFaults(const CardFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
  random_ = faults.seed;
}

CardFaults CardEngine::Faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

CardStats CardEngine::Stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

}  // namespace tellan::sim
