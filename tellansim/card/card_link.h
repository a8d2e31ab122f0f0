#pragma once
// CardLink: what a card engine sees of its board in the simulated installation (SimWorld::Link).
#include <cstdint>
#include <memory>

#include "tellansim/card/conference_mixer.h"
#include "tellansim/card/dma_buffer.h"

namespace tellan::sim {

// What a card engine needs of its board, as one consistent snapshot.
struct CardLink {
  bool running = false;      // the DSP is released and holds the image for its type
  std::uint64_t starts = 0;  // how many times the DSP has started
  int cardIndex = -1;        // board index given with the board's interrupt (-1: none yet)
  // The block the plug-in serving this board received (null before message 0 or after the
  // buffer was unlocked). Holding the pointer keeps the bytes alive; the library no longer
  // looks at them once it has unlocked the buffer.
  std::shared_ptr<DmaBuffer> block;
  // That plug-in's conference sound and echo-cancellation switch (messages 4-12).
  std::shared_ptr<ConferenceMixer> mixer;
  bool echoCancel = false;
};

}  // namespace tellan::sim
