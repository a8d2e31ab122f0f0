#include "tellanlib200/line/dialling.h"

#include <mutex>

#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/line/line_commands.h"
#include "tellanlib200/line/line_results.h"

namespace tellan::line {
namespace {

bool PauseAfterInRange(int32_t milliseconds) {
  return milliseconds >= 0 && milliseconds <= kMaxPauseAfter;
}

// The pause after a timed command starts only when the card reports its end; until then the
// timer waits, stopped, with its new period.
void PreparePauseAfter(Library& library, PortTimer& timer, int32_t milliseconds) {
  std::lock_guard lock(library.libraryLock);
  timer.Stop();
  timer.period = MillisecondsToTicks(milliseconds);
}

}  // namespace

int16_t Dial(Library& library, int port, std::string_view number, int32_t pauseAfterDial,
             int16_t dialType, const DialDelays& delays, bool* queued) {
  if (queued != nullptr) *queued = false;
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return kPortCheckFailed;
  if (!PauseAfterInRange(pauseAfterDial)) return kOutOfRange;
  entry->line.portStatus = spDialing;
  const DialWords words = EncodeDialWords(number, delays);
  PreparePauseAfter(library, entry->dialTimer, pauseAfterDial);
  const CommandCode code = dialType == dtPulse ? CommandCode::kPulseDial : CommandCode::kToneDial;
  // A number is worth a second try: the card may have taken a command meanwhile.
  bool sent = SendToPort(library, port, code, words.View());
  if (!sent) sent = SendToPort(library, port, code, words.View());
  if (queued != nullptr) *queued = sent;
  return kDone;
}

int16_t Flash(Library& library, int port, int32_t milliseconds, int32_t pauseAfterFlash,
              bool* queued) {
  if (queued != nullptr) *queued = false;
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return kPortCheckFailed;
  if (!PauseAfterInRange(pauseAfterFlash)) return kOutOfRange;
  PreparePauseAfter(library, entry->flashTimer, pauseAfterFlash);
  entry->line.portStatus = spFlashing;
  const bool sent = SendToPort(library, port, CommandCode::kFlash, {FlashLengthWord(milliseconds)});
  if (queued != nullptr) *queued = sent;
  return kDone;
}

int16_t GetPortStatus(Library& library, int port) {
  const PortEntry* entry = library.Port(port);
  return entry != nullptr ? entry->line.portStatus : static_cast<int16_t>(spNone);
}

}  // namespace tellan::line
