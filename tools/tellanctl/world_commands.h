#pragma once
// The shell's commands on the simulated world behind a control (kept stable; scripts rely on
// them). Each prints what it did:
//   line PORT ring [COUNT]        ring bursts (1 unless given)   -> line PORT ring COUNT
//   line PORT digits STRING       digits the far end sends       -> line PORT digits "STRING"
//   line PORT event CODE [DATA]   any card event of the channel  -> line PORT event 0xCODE DATA
//   line PORT send FILE           sound the far end sends (WAV, 8 kHz mono)
//                                                                -> line PORT send "FILE" N samples
//   line PORT capture FILE        what the channel has played so far, as a WAV
//                                                                -> line PORT capture "FILE" N samples
//   line PORT echo on|off [DELAY_MS] [LOSS_DB]
//                                 the line's hybrid echo of what the channel plays (delay 0-28
//                                 ms, loss 0-60 dB; what is not given stays, 8 ms and 6.0 dB
//                                 at first)                      -> line PORT echo on 8 ms 6.0 dB
//   card PORT                     what the card side holds for the port's channel: one
//                                 "name value..." line per item, then the last 32 commands,
//                                 oldest first, as "command 0xHHHH W1 W2 ..."
// STRING and FILE are "quoted strings" or bare words (a digit string with '#' must be quoted,
// as '#' starts a comment). A port is found on the boards the running library has started.
#include <optional>
#include <ostream>
#include <vector>

#include "tools/tellanctl/control_host.h"
#include "tools/tellanctl/script_words.h"

namespace tellan::sim {
class CardSide;
}

namespace tellan::ctl {

// Runs one line or card command (`words` starts with "line" or "card") on `cardSide`, which
// may be null (no simulated boards running).
std::optional<ShellError> RunWorldCommand(sim::CardSide* cardSide, const std::vector<Word>& words,
                                          std::ostream& out);

}  // namespace tellan::ctl
