#pragma once
// Conferences and echo cancellation: what the card side's kernel plug-in does for the library,
// asked through the driver kit's plug-in call (messages 4 to 12, the data word carrying a
// number), and the play start / stop commands that go with a port joining or leaving the mix.
//
// A call the kit refuses leaves the result 0 (the call record is zeroed before each call). The
// methods answer the low 16 bits of the plug-in's result, as a signed number; other results
// than those named here are the plug-in's own and passed on unchanged.
//
// The caller has checked the library runs (its plug-in is open) and, where a port is named,
// that it is one of 1..PortsCount. Control's thread only.
#include <cstdint>

#include "tellanlib200/board/library_kit.h"
#include "tellanlib200/board/plugin_messages.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/line/line_results.h"

namespace tellan::line {

// SetConferenceGain keeps the gain within these.
inline constexpr int16_t kMinConferenceGain = 1;
inline constexpr int16_t kMaxConferenceGain = 10;
constexpr int16_t LimitConferenceGain(int16_t gain) {
  return gain < kMinConferenceGain   ? kMinConferenceGain
         : gain > kMaxConferenceGain ? kMaxConferenceGain
                                     : gain;
}

// The result of message 4: the new conference's handle.
int16_t CreateConferenceResource(LibraryKit& kit, int16_t maxPorts);
// Removes every port whose conference is `handle` (ConferenceRemovePort, so each one's channel
// is told to stop playing), board by board, channel by channel, then message 5.
int16_t DeleteConferenceResource(Library& library, LibraryKit& kit, int16_t handle);
// Message 6.
int16_t ConferenceAddPort(LibraryKit& kit, int16_t handle, int port);
// Message 7, then command 0x8A (stop playing) on the port's channel whatever the result.
int16_t ConferenceRemovePort(Library& library, LibraryKit& kit, int16_t handle, int port);
// Message 8: the handle of the port's conference.
int16_t ConferenceGetHandle(LibraryKit& kit, int port);
// Message 9; when the plug-in accepts (kDone), command 0x100 (start playing) on the
// port's channel.
int16_t ConferenceEnablePort(Library& library, LibraryKit& kit, int port);
// Message 10; when the plug-in accepts (kDone), command 0x8A on the port's channel.
int16_t ConferenceDisablePort(Library& library, LibraryKit& kit, int port);

// Command 0x12E [handle, gain limited to 1..10] on board 0, channel 0: the gain names no port,
// so it goes where board-wide requests go. kDone when queued.
int16_t SetConferenceGain(Library& library, int16_t handle, int16_t gain);

// Messages 12 and 11: echo cancellation on every channel on or off. Always kDone.
int16_t EnableEchoCancel(LibraryKit& kit);
int16_t DisableEchoCancel(LibraryKit& kit);

}  // namespace tellan::line
