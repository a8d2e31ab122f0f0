// tellanconv: converts audio files between SIG, WAV and GSM with the library's own conversions,
// and shows what their headers say. `tellanconv --help` lists the commands.
#include <iostream>
#include <unistd.h>

#include "tools/tellanconv/tellanconv.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = tellan::conv::RunTellanconv(args, std::cout, std::cerr, isatty(2) != 0);
  std::cout.flush();
  return status;
}
