#pragma once
// Dialling a number and giving a hook flash on a port, and the port's dialling state.
//
// Both are timed commands: the card answers the end of dialling or of the flash with card event
// 0x99, after which the event reader starts dialTimer / flashTimer (or reports at once for a
// pause below 100 ms); pmAfterDial / pmAfterFlash then set portStatus back to spNone and fire
// OnAfterDial / OnAfterFlash, unless an outbound call takes the message.
//
// The port is one the caller has checked (1..PortsCount).
#include <cstdint>
#include <string_view>

#include "tellanlib200/channel/command_words.h"
#include "tellanlib200/channel/library.h"

namespace tellan::line {

// The longest pause after dialling or after a flash, in milliseconds.
inline constexpr int32_t kMaxPauseAfter = 60000;

// Dials the first 28 characters of `number`: pulse (0x101) when dialType is dtPulse (0), tone
// (0x82) for any other value; one dial word per character (EncodeDialWords: digits 0-15, ','
// '.' ';' as their delays in samples, kept within 16..65535 so a delay over 8191 ms lasts
// 8191 ms instead of wrapping to a short pause or a digit; any other character the shortest
// pause, 2 ms, so it keeps its place among the 28 and dials nothing). portStatus becomes spDialing
// and dialTimer gets pauseAfterDial / 100 ticks. A full CommandFifo gets one more try at once; its
// outcome is not reported (a dropped dial never brings OnAfterDial). Returns 0, or 1 with nothing
// changed when pauseAfterDial lies outside 0..60000. `queued`, when given, tells whether the card
// got the command (a sequence waiting for the end of dialling must not wait for a command that was
// dropped).
int16_t Dial(Library& library, int port, std::string_view number, int32_t pauseAfterDial,
             int16_t dialType, const DialDelays& delays, bool* queued = nullptr);

// A hook flash of `milliseconds` (command 0x91 with the length in samples, FlashLengthWord:
// kept within 0..65535, so a flash longer than 8191 ms lasts 8191 ms rather than wrapping to a
// short one). portStatus becomes spFlashing and flashTimer gets pauseAfterFlash / 100 ticks.
// Returns 0, or 1 with nothing changed when pauseAfterFlash lies outside 0..60000.
// `queued` as for Dial.
int16_t Flash(Library& library, int port, int32_t milliseconds, int32_t pauseAfterFlash,
              bool* queued = nullptr);

// The port's portStatus (TxStatusPort) for any entry of the PortTable, whatever the library's
// state: before the first start every entry reads 0. spNone for a port outside 1..40.
int16_t GetPortStatus(Library& library, int port);

}  // namespace tellan::line
