/*
 * Turns conference and echo requests into kernel plug-in calls that carry one 32-bit data word,
 * and cuts the answer down to a signed 16-bit result. Where a port leaves the mix, or is enabled
 * or disabled in it, a play command for its channel follows the plug-in call. The gain takes
 * another path: it is queued as a card command and needs the library's block, not the kit.
 */
#include "tellanlib200/line/conference.h"

#include "tellanlib200/channel/command_queue.h"
#include "tellanlib200/line/line_commands.h"

namespace tellan::line {
namespace {

// The plug-in's result as the methods answer it: its low 16 bits.
int16_t Result(std::uint32_t result) {
  return static_cast<int16_t>(static_cast<std::uint16_t>(result));
}

int16_t Call(LibraryKit& kit, std::uint32_t message, std::uint32_t data) {
  return Result(CallKernelPlugIn(kit, message, data));
}

// Handle in the high 16 bits, port in the low 16 bits.
std::uint32_t HandleAndPort(int16_t handle, int port) {
  // The 16-bit casts stop a negative number from spreading its sign into the other half. Handle 2
  // with port 5 gives 0x00020005.
  return static_cast<std::uint32_t>(static_cast<std::uint16_t>(handle)) << 16 |
         static_cast<std::uint16_t>(port);
}

std::uint32_t Word(int value) { return static_cast<std::uint16_t>(value); }

}  // namespace

int16_t CreateConferenceResource(LibraryKit& kit, int16_t maxPorts) {
  return Call(kit, kPlugInCreateConference, Word(maxPorts));
}

int16_t DeleteConferenceResource(Library& library, LibraryKit& kit, int16_t handle) {
  // Without the block there are no channel counts to walk, so no port is removed, but the delete
  // message is still sent.
  if (library.block) {
    for (int card = 0; card < library.ports.cardCount; ++card) {
      const int channels = library.block->ChannelCount(card);
      for (int channel = 0; channel < channels; ++channel) {
        // Ports count from 1 across the boards: with 8 channels each, card 1, channel 2 is port 1
        // * 8 + 2 + 1 = 11.
        const int port = card * channels + channel + 1;
        if (!library.ports.Contains(port)) continue;
        if (ConferenceGetHandle(kit, port) == handle) {
          ConferenceRemovePort(library, kit, handle, port);
        }
      }
    }
  }
  return Call(kit, kPlugInDeleteConference, Word(handle));
}

int16_t ConferenceAddPort(LibraryKit& kit, int16_t handle, int port) {
  return Call(kit, kPlugInAddPort, HandleAndPort(handle, port));
}

int16_t ConferenceRemovePort(Library& library, LibraryKit& kit, int16_t handle, int port) {
  // The result is kept before the stop is queued, so the caller gets the plug-in's answer and does
  // not learn whether the stop was queued.
  const int16_t result = Call(kit, kPlugInRemovePort, HandleAndPort(handle, port));
  SendToPort(library, port, CommandCode::kStopPlay);
  return result;
}

int16_t ConferenceGetHandle(LibraryKit& kit, int port) {
  return Call(kit, kPlugInConferenceOfPort, Word(port));
}

int16_t ConferenceEnablePort(Library& library, LibraryKit& kit, int port) {
  const int16_t result = Call(kit, kPlugInEnablePort, Word(port));
  if (result == kDone) SendToPort(library, port, CommandCode::kStartPlay);
  return result;
}

int16_t ConferenceDisablePort(Library& library, LibraryKit& kit, int port) {
  const int16_t result = Call(kit, kPlugInDisablePort, Word(port));
  if (result == kDone) SendToPort(library, port, CommandCode::kStopPlay);
  return result;
}

int16_t SetConferenceGain(Library& library, int16_t handle, int16_t gain) {
  if (!library.block) return kCommandNotQueued;
  // The gain is limited before it is narrowed to a word: 15 is sent as 10, and 0 or a negative
  // gain as 1.
  const bool queued = EnqueueCommand(
      library.libraryLock, *library.block, 0, 0, CommandCode::kSetConferenceGain,
      {static_cast<std::uint16_t>(handle), static_cast<std::uint16_t>(LimitConferenceGain(gain))});
  return queued ? kDone : kCommandNotQueued;
}

int16_t EnableEchoCancel(LibraryKit& kit) {
  CallKernelPlugIn(kit, kPlugInEchoCancelOn, 0);
  return kDone;
}

int16_t DisableEchoCancel(LibraryKit& kit) {
  CallKernelPlugIn(kit, kPlugInEchoCancelOff, 0);
  return kDone;
}

}  // namespace tellan::line
