#pragma once
// The shell's commands on the speaking rules and the phrase stock (kept stable; scripts rely on
// them). They need no board and no started library:
//   phrases KIND VALUE [MASK]   the phrase names VALUE is said with; KIND is cardinal, currency,
//                               number, time or date (MASK for a date only, and then needed)
//                                              -> phrases -> NAME|NAME|...   or   phrases -> (none)
//   phrases missing DIR [wav|sig]
//                               the names of the stock's set DIR has no file for (NAME.wav or
//                               NAME.sig; with wav or sig only that kind counts), one line each,
//                               then their count
//                                              -> missing NAME ... phrases -> N missing
// VALUE, MASK and DIR are "quoted strings" or bare words.
#include <optional>
#include <ostream>
#include <vector>

#include "tellansim/script/script_words.h"
#include "tools/tellanctl/control_host.h"

namespace tellan::ctl {

// Runs one phrases command (`words` starts with "phrases").
std::optional<ShellError> RunPhrasesCommand(const std::vector<Word>& words, std::ostream& out);

}  // namespace tellan::ctl
