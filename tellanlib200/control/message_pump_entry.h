#pragma once
// TellanPumpMessages: the one extra entry point of libtellanlib200.so, for automation clients
// that hold only the dispatch interface (a script host, the shell) and still need events.
//
// Events reach a client only while the control's thread pumps its message loop; a typed C++
// client calls CTellanLib200Ctrl::Loop(). A late-bound client finds this function with dlsym on
// the library file the registry names (dlopen of that path returns the handle the object was
// made from) and calls it on the thread that created the control.
#include <cstdint>

// Return values of TellanPumpMessages.
inline constexpr int kTellanPumpDone = 0;
inline constexpr int kTellanPumpNoControl = 1;    // no control of this library lives on this thread
inline constexpr int kTellanPumpBadDuration = 2;  // milliseconds is negative
inline constexpr int kTellanPumpRefused = 3;      // the loop refused (called from inside a handler
                                                  // of a simulated runtime, ...)

inline constexpr const char* kTellanPumpMessagesSymbol = "TellanPumpMessages";
using TellanPumpMessagesFn = int (*)(std::int32_t milliseconds);

// Pumps the message loop of the newest control created on the calling thread for `milliseconds`
// of the control's time: wall-clock time on the real runtime, virtual time on a simulated one
// (which advances by exactly that much). Events fire from inside the call. Never throws.
extern "C" int TellanPumpMessages(std::int32_t milliseconds);
