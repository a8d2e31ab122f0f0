#include "tellanlib200/channel/audio_steps.h"

namespace tellan {

bool RunAudioSteps(Library& library, int card, int channel) {
  (void)library;
  (void)card;
  (void)channel;
  return true;
}

}  // namespace tellan
