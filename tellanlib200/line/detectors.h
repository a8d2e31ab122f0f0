#pragma once
// The signal detectors of a port: busy tone, call progress (the programmable tone), answer,
// pulse dialling, and the choice of digit detector (DTMF or MFP).
//
// Busy detection depends on the board model the library runs with (library.cardType, which
// follows the CardType property at once, also while running): the box boards (ctTBPCI) detect
// busy tone with their call-progress detector, so switching busy detection there switches call
// progress; the other models have a busy detector of their own, which call progress switches
// along with it.
//
// Every function takes a port the caller has checked (1..PortsCount), queues its commands and
// returns 0; a full CommandFifo drops a command without a word.
#include <cstdint>

#include "tellanlib200/channel/library.h"

namespace tellan::line {

// ctTBPCI: what EnableCallProgress does. Other models: 0x86.
int16_t EnableBusyDetection(Library& library, int port, int16_t frequencyTime);
// ctTBPCI: what DisableCallProgress does. Other models: 0x87.
int16_t DisableBusyDetection(Library& library, int port);
// 0x88 with the detector's frequency duration (SetFrequencyTime); other models than ctTBPCI
// also 0x86.
int16_t EnableCallProgress(Library& library, int port, int16_t frequencyTime);
// 0x89; other models than ctTBPCI also 0x87.
int16_t DisableCallProgress(Library& library, int port);
// 0x97 with 160 - 12 x sensitivity and the port's answerThreshold.
int16_t EnableAnswerDetection(Library& library, int port, int16_t answerSensitivity);
int16_t DisableAnswerDetection(Library& library, int port);  // 0x98
int16_t EnablePulseDetection(Library& library, int port);    // 0x84
int16_t DisablePulseDetection(Library& library, int port);   // 0x85
// Keeps `detectionType` as given in the port's detectionType (the dispatcher maps an MFP 'A' to
// '0' by it) and sends 0x103: 1 for dtDTMF, 2 for any other value.
int16_t SetDetectionType(Library& library, int port, int16_t detectionType);

}  // namespace tellan::line
