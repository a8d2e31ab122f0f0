#pragma once
// The commands on the simulated world behind a control, as tellanctl's scripts and the Python
// module's world() speak them (kept stable; scripts rely on them). Each prints what it did:
//   line PORT ring [COUNT]        ring bursts (1 unless given)   -> line PORT ring COUNT
//   line PORT digits STRING       digits the far end sends, as card events
//                                                                -> line PORT digits "STRING"
//   line PORT event CODE [DATA]   any card event of the channel  -> line PORT event 0xCODE DATA
//   line PORT press STRING [--dtmf|--mf|--pulse]
//                                 digits the far end keys into its sound (DTMF unless told)
//                                                                -> line PORT press "STRING"
//   line PORT send FILE           sound the far end sends (WAV, 8 kHz mono)
//                                                                -> line PORT send "FILE" N samples
//   line PORT capture FILE        what the channel has played so far, as a WAV
//                                                                -> line PORT capture "FILE" N
//                                                                samples
//   line PORT hangup              the far end of the port's call hangs up -> line PORT hangup
//   line PORT mode scripted|exchange
//                                 only injected events, or the exchange and the card's DSP
//                                                                -> line PORT mode MODE
//   line PORT echo on|off [DELAY_MS] [LOSS_DB]
//                                 the line's hybrid echo of what the channel plays (delay 0-28
//                                 ms, loss 0-60 dB; what is not given stays, 8 ms and 6.0 dB
//                                 at first)                      -> line PORT echo on 8 ms 6.0 dB
//   card PORT                     what the card side holds for the port's channel: one
//                                 "name value..." line per item, then the last 32 commands,
//                                 oldest first, as "command 0xHHHH W1 W2 ..."
//   phone NUMBER answer-after N [FILE] | speak FILE | busy | fax | silent | remove
//                                 a far-end phone of the exchange: answers at the end of its
//                                 N-th ring saying FILE (a short greeting without one); answers
//                                 at once, says FILE and hangs up; is busy; is a fax machine
//                                 (answers with CED); never answers; is gone
//                                                                -> phone NUMBER WHAT ...
//   call PORT [--caller-id DIGITS] [--dtmf|--mf] [--from NUMBER] [--say FILE] [--fax]
//                                 an outside caller rings the port, sending its identification
//                                 first (DTMF "A" DIGITS "C", or MFP DIGITS "#")
//                                                                -> call PORT ringing
//   exchange                      the numbering plan, the phones and the calls, a line each
//   exchange PORT caller-id dtmf|mf|none
//                                 identification the port gets on calls from other ports
//                                                                -> exchange PORT caller-id WHAT
// STRING and FILE are "quoted strings" or bare words (a digit string with '#' must be quoted,
// as '#' starts a comment). A port is found on the boards the running library has started.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tellansim/script/script_words.h"

namespace tellan::sim {
class CardSide;
}

namespace tellan::ctl {

// True for the first words of the commands above.
bool IsWorldCommand(const std::string& first);

// Runs one command of the list above (`words` starts with its first word) on `cardSide`, which
// may be null (no simulated boards running).
std::optional<ShellError> RunWorldCommand(sim::CardSide* cardSide, const std::vector<Word>& words,
                                          std::ostream& out);

}  // namespace tellan::ctl
