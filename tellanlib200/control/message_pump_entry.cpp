// The exported message pump of libtellanlib200.so (see message_pump_entry.h).
#include "tellanlib200/control/message_pump_entry.h"

#include <chrono>

#include "tellanlib200/control/control_environment.h"

extern "C" int TellanPumpMessages(std::int32_t milliseconds) {
  if (milliseconds < 0) return kTellanPumpBadDuration;
  const auto loop = tellan::CurrentControlLoop();
  if (!loop) return kTellanPumpNoControl;
  try {
    loop->RunFor(std::chrono::milliseconds(milliseconds));
  } catch (...) {
    // Nothing may cross the C boundary.
    return kTellanPumpRefused;
  }
  return kTellanPumpDone;
}
