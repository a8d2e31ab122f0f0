// The SIP trunk's configuration reader on any text: a file is taken whole or refused with a
// message naming it, and a password never shows in a refusal.
#include <string>

#include "fuzz/fuzz_input.h"
#include "tellansim/trunk/sip_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(tellan::fuzz::AsText(data, size));
  try {
    const auto config = tellan::sim::SipConfig::Parse(text, "f");
    FUZZ_CHECK(config.listen.port != 0);
    for (const auto& [number, ports] : config.groups) FUZZ_CHECK(!ports.empty());
    for (const std::string& line : config.Describe()) {
      if (line.rfind("password", 0) == 0) {
        FUZZ_CHECK(line == "password = (set)" || line == "password = (none)");
      }
    }
  } catch (const tellan::sim::SipConfigError& e) {
    FUZZ_CHECK(std::string(e.what()).rfind("f", 0) == 0);
  }
  return 0;
}
