#include "tellanlib200/channel/audio_steps.h"

#include "tellanlib200/channel/play_stream.h"
#include "tellanlib200/channel/record_stream.h"

namespace tellan {

bool RunAudioSteps(Library& library, int card, int channel) {
  const int port = library.ports.PortIndex(card, channel) + 1;
  PortEntry* const entry = library.Port(port);
  if (entry == nullptr || !library.block) return true;
  // Samples to the card (a stream from PutSamples) come first and keep the file play step away
  // while they run; they are not streamed yet.
  const bool boardGoesOn = StreamPlayFile(library, *entry, card, channel);
  DrainRecording(library, *entry, port, card, channel);
  // Recorded sound to the application (GetSamples) is not streamed yet.
  return boardGoesOn;
}

}  // namespace tellan
