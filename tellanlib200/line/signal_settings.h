#pragma once
// The signal and audio settings of the boards: tone detector frequencies, the DTMF generator's
// levels and timing, twist, volume, impedance (board-wide, on channel 0 of every board), and per
// port the record gain, the answer threshold and the play and record file formats.
//
// The values live with the control (its members); it checks a value with the range check here,
// stores it, and sends the command built from what it has stored with the senders here, so a
// command dropped on a full FIFO goes out right with the next one of its kind. Senders take a
// null library while the control does not run it: then they send nothing.
#include <cstdint>

#include "tellanlib200/channel/command_codes.h"
#include "tellanlib200/channel/library.h"

namespace tellan::line {

// Range checks of the setters.
constexpr bool IsToneFrequency(int hz) { return hz >= 0 && hz <= 3000; }  // SetFrequency
constexpr bool IsFaxFrequency(int hz) { return hz >= 0 && hz <= 10000; }  // fax tones
constexpr bool IsDtmfAttenuation(int32_t db) { return db >= 0 && db <= 50; }
constexpr bool IsDtmfTime(int32_t ms) { return ms >= 0 && ms <= 60000; }  // duration, pause
constexpr bool IsTwist(int twist) { return twist >= 0 && twist <= 99; }

// SetAnswerSensitivity keeps a factor of 1..10 and takes 6 for anything else.
constexpr int16_t AnswerSensitivityOrDefault(int16_t factor) {
  return factor >= 1 && factor <= 10 ? factor : int16_t{6};
}
// SetAnswerThreshold limits the threshold to 1..30.
constexpr int16_t LimitAnswerThreshold(int16_t threshold) {
  return threshold < 1 ? int16_t{1} : threshold > 30 ? int16_t{30} : threshold;
}

// Board-wide senders. `code` of SendFrequency is kSetToneFrequency, kSetFirstFaxFrequency or
// kSetSecondFaxFrequency; the word is the frequency's Goertzel coefficient.
void SendFrequency(Library* library, CommandCode code, int hz);
// 0x106: [level of lowDb, level of highDb], each trunc(4095 x 10^(-dB/20)).
void SendDtmfLevels(Library* library, int32_t lowDb, int32_t highDb);
// 0x107: [tone duration, pause] in ms.
void SendDtmfTiming(Library* library, int32_t durationMs, int32_t pauseMs);
// 0x12A: [Twist1, Twist2, tone twist]; the three always travel together.
void SendTwist(Library* library, int16_t dtmfTwist1, int16_t dtmfTwist2, int16_t toneTwist);

// 0x94 / 0x95 / 0x96 for voOne / voTwo / voThree; 1, sending nothing, for any other volume.
int16_t SetVolume(Library* library, int16_t volume);
// 0x8F / 0x90 for it600 / it900; 1, sending nothing, for any other impedance.
int16_t SetImpedance(Library* library, int16_t impedance);

// Per-port settings, for a port the caller has checked (3 for one outside the PortTable).
// 0x12D with the gain limited to 1..10, times 2; 0 when queued, 1 when the FIFO was full.
int16_t SetRecordGain(Library& library, int port, int16_t gain);
// The port's answerThreshold, limited to 1..30; sent with the next EnableAnswerDetection.
int16_t SetAnswerThreshold(Library& library, int port, int16_t threshold);
// The port's playFormat / recordFormat (TxEnumFileFormat): 1 unless 0..3, 2 while the port
// plays / records (the format in use stays), else 0.
int16_t SetPlayFormat(Library& library, int port, int16_t fileFormat);
int16_t SetRecordFormat(Library& library, int port, int16_t fileFormat);

}  // namespace tellan::line
