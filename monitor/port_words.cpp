/*
 * Turns a port's snapshot into one word for counting and styling, and into a line of words for a
 * person. Both functions take the first condition that holds, in the same order: a sequence other
 * than a play list, recording, playing, collecting digits, off hook, ringing, idle. A case added
 * to one function therefore belongs at the same place in the other.
 */
#include "monitor/port_words.h"

namespace tellan::monitor {

// A running menu hides what it does at the moment: a port that plays inside one counts as menu,
// not as playing.
const char* PortState(const PortSnapshot& port) {
  switch (port.sequence) {
    case RunningSequence::kCall: return "call";
    case RunningSequence::kMenu: return "menu";
    case RunningSequence::kPrompt: return "prompt";
    case RunningSequence::kPlayList:
    case RunningSequence::kNone: break;
  }
  if (port.recording) return "recording";
  // A play list counts as playing even while the playing flag is false.
  if (port.playing || port.sequence == RunningSequence::kPlayList) return "playing";
  if (port.collectingDigits) return "collecting";
  if (port.offHook) return "off_hook";
  if (port.ringing) return "ringing";
  return "idle";
}

std::string PortStateWords(const PortSnapshot& port) {
  if (port.sequence != RunningSequence::kNone && port.sequence != RunningSequence::kPlayList) {
    std::string words = SequenceName(port.sequence);
    if (!port.sequenceStep.empty()) words += ": " + port.sequenceStep;
    return words;
  }
  if (port.recording) return port.recordPaused ? "recording (paused)" : "recording";
  if (port.sequence == RunningSequence::kPlayList) return "playing a list";
  if (port.playing) return "playing";
  if (port.collectingDigits) return "waiting for digits";
  if (port.offHook) return "off hook";
  if (port.ringing) return "ringing";
  return port.idleAnswering ? "idle, answering" : "idle";
}

}  // namespace tellan::monitor
