/*
 * Switches a port's signal detectors by queuing one or two commands to its channel. The card type
 * is read afresh on each call and decides whether busy tone and call progress are one detector or
 * two. A result of kDone does not show that a command was queued, since the outcome of sending is
 * not looked at here.
 */
#include "tellanlib200/line/detectors.h"

#include "tellanlib200/channel/command_words.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/line/line_commands.h"
#include "tellanlib200/line/line_results.h"

namespace tellan::line {
namespace {

// The box boards find busy tone with the call-progress detector; the others have a busy
// detector apart.
bool BusyDetectorApart(const Library& library) { return library.cardType != ctTBPCI; }

}  // namespace

int16_t EnableBusyDetection(Library& library, int port, int16_t frequencyTime) {
  // The frequency time matters on this path alone; a separate busy detector is started without it.
  if (!BusyDetectorApart(library)) return EnableCallProgress(library, port, frequencyTime);
  SendToPort(library, port, CommandCode::kEnableBusyDetection);
  return kDone;
}

int16_t DisableBusyDetection(Library& library, int port) {
  if (!BusyDetectorApart(library)) return DisableCallProgress(library, port);
  SendToPort(library, port, CommandCode::kDisableBusyDetection);
  return kDone;
}

int16_t EnableCallProgress(Library& library, int port, int16_t frequencyTime) {
  SendToPort(library, port, CommandCode::kEnableCallProgress,
             {static_cast<std::uint16_t>(frequencyTime)});
  // A busy request passed on from EnableBusyDetection has the shared detector, so it skips this
  // second command.
  if (BusyDetectorApart(library)) SendToPort(library, port, CommandCode::kEnableBusyDetection);
  return kDone;
}

int16_t DisableCallProgress(Library& library, int port) {
  SendToPort(library, port, CommandCode::kDisableCallProgress);
  // This also ends busy detection that was switched on by itself through EnableBusyDetection.
  if (BusyDetectorApart(library)) SendToPort(library, port, CommandCode::kDisableBusyDetection);
  return kDone;
}

int16_t EnableAnswerDetection(Library& library, int port, int16_t answerSensitivity) {
  const PortEntry* entry = library.Port(port);
  // The answer threshold comes from the port's entry, so without one nothing is queued.
  if (entry == nullptr) return kPortCheckFailed;
  SendToPort(library, port, CommandCode::kEnableAnswerDetection,
             {AnswerSensitivityWord(answerSensitivity),
              static_cast<std::uint16_t>(entry->line.answerThreshold)});
  return kDone;
}

int16_t DisableAnswerDetection(Library& library, int port) {
  SendToPort(library, port, CommandCode::kDisableAnswerDetection);
  return kDone;
}

int16_t EnablePulseDetection(Library& library, int port) {
  SendToPort(library, port, CommandCode::kEnablePulseDetection);
  return kDone;
}

int16_t DisablePulseDetection(Library& library, int port) {
  SendToPort(library, port, CommandCode::kDisablePulseDetection);
  return kDone;
}

int16_t SetDetectionType(Library& library, int port, int16_t detectionType) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return kPortCheckFailed;
  // The value is stored before sending and stays even if the command is dropped. A value of 5 is
  // kept as 5, though the card is sent 2.
  entry->line.detectionType = detectionType;
  SendToPort(library, port, CommandCode::kSetDetectionType, {DetectionTypeWord(detectionType)});
  return kDone;
}

}  // namespace tellan::line
