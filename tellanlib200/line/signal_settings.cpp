/*
 * Settings leave here by two routes: most are packed into 16-bit words and sent to the boards,
 * while the answer threshold and the file formats are only stored in the port's entry. The senders
 * check no ranges and return nothing, so a caller has to validate first; the setters that return a
 * result reject or limit their argument themselves.
 */
#include "tellanlib200/line/signal_settings.h"

#include <mutex>

#include "tellanlib200/channel/command_words.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/line/line_commands.h"
#include "tellanlib200/line/line_results.h"

namespace tellan::line {
namespace {

// Relies on the formats being consecutive values from ffWave to ffGsm610.
constexpr bool IsFileFormat(int16_t format) { return format >= ffWave && format <= ffGsm610; }

// Sets one of a port's two formats unless the stream that uses it runs.
template <typename Stream>
int16_t SetStreamFormat(Library& library, int port, int16_t fileFormat, Stream PortEntry::*stream) {
  // The order of the checks decides the answer: a bad format on a port that is streaming gives
  // kOutOfRange, not kStreamRunning.
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return kPortCheckFailed;
  if (!IsFileFormat(fileFormat)) return kOutOfRange;
  std::lock_guard lock(library.libraryLock);
  Stream& part = entry->*stream;
  // The test and the write share one hold of the lock, so a stream started under that lock cannot
  // slip in between them.
  if (part.Running()) return kStreamRunning;
  part.format = fileFormat;
  return kDone;
}

}  // namespace

void SendFrequency(Library* library, CommandCode code, int hz) {
  SendToEveryBoard(library, code, {GoertzelCoefficientWord(hz)});
}

void SendDtmfLevels(Library* library, int32_t lowDb, int32_t highDb) {
  SendToEveryBoard(library, CommandCode::kSetDtmfLevels,
                   {DtmfLevelWord(lowDb), DtmfLevelWord(highDb)});
}

// The casts keep the low 16 bits: the 60000 ms limit of IsDtmfTime fits, whereas 65536 would be
// sent as 0.
void SendDtmfTiming(Library* library, int32_t durationMs, int32_t pauseMs) {
  SendToEveryBoard(library, CommandCode::kSetDtmfTiming,
                   {static_cast<std::uint16_t>(durationMs), static_cast<std::uint16_t>(pauseMs)});
}

void SendTwist(Library* library, int16_t dtmfTwist1, int16_t dtmfTwist2, int16_t toneTwist) {
  SendToEveryBoard(library, CommandCode::kSetTwist,
                   {static_cast<std::uint16_t>(dtmfTwist1), static_cast<std::uint16_t>(dtmfTwist2),
                    static_cast<std::uint16_t>(toneTwist)});
}

int16_t SetVolume(Library* library, int16_t volume) {
  switch (volume) {
    case voOne: SendToEveryBoard(library, CommandCode::kVolumeOne); return kDone;
    case voTwo: SendToEveryBoard(library, CommandCode::kVolumeTwo); return kDone;
    case voThree: SendToEveryBoard(library, CommandCode::kVolumeThree); return kDone;
    default: return kOutOfRange;
  }
}

int16_t SetImpedance(Library* library, int16_t impedance) {
  switch (impedance) {
    case it600: SendToEveryBoard(library, CommandCode::kImpedance600); return kDone;
    case it900: SendToEveryBoard(library, CommandCode::kImpedance900); return kDone;
    default: return kOutOfRange;
  }
}

int16_t SetRecordGain(Library& library, int port, int16_t gain) {
  // Tested separately so that a missing port answers 3; SendToPort's plain false, which also
  // covers a library without a block, becomes 1.
  if (library.Port(port) == nullptr) return kPortCheckFailed;
  return SendToPort(library, port, CommandCode::kSetRecordGain, {RecordGainWord(gain)})
             ? kDone
             : kCommandNotQueued;
}

// Out-of-range values are adjusted, not refused: 0 is stored as 1 and 45 as 30, both returning
// kDone.
int16_t SetAnswerThreshold(Library& library, int port, int16_t threshold) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return kPortCheckFailed;
  entry->line.answerThreshold = LimitAnswerThreshold(threshold);
  return kDone;
}

int16_t SetPlayFormat(Library& library, int port, int16_t fileFormat) {
  // The member pointer selects which stream's Running and format are used, so playing does not
  // block a change of the record format, nor recording one of the play format.
  return SetStreamFormat(library, port, fileFormat, &PortEntry::play);
}

int16_t SetRecordFormat(Library& library, int port, int16_t fileFormat) {
  return SetStreamFormat(library, port, fileFormat, &PortEntry::record);
}

}  // namespace tellan::line
