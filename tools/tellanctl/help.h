#pragma once
// tellanctl --help: the commands, the options, and the control's whole surface from its dispatch
// table (methods and properties with DISPIDs and parameters) and its event interface.
#include <ostream>

namespace tellan::ctl {

inline constexpr const char* kUsageLine =
    "usage: tellanctl [--runtime=simulated|real] [--sip FILE] [--direct] [--monitor ADDR]\n"
    "                 [--names|--no-names] [FILE]\n";

void PrintHelp(std::ostream& out);

}  // namespace tellan::ctl
