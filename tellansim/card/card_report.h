#pragma once
// The text report of what the card side holds for one channel (tellanctl's `card PORT`): one
// item per line, "name value...", then the last commands received, oldest first, one per line
// as "command 0xHHHH W1 W2 ..." with the data words as signed decimals. Tools and tests parse
// it, so the lines keep their shape.
#include <string>

#include "tellansim/card/card_engine.h"

namespace tellan::sim {

std::string CardReport(const ChannelSnapshot& channel, const BoardSettings& board);

// One command line of the report, without the line break.
std::string CommandLine(const ReceivedCommand& command);

}  // namespace tellan::sim
