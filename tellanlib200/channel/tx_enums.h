#pragma once
// The enumerations of the control's type library, with their exact values. Every layer of the
// library speaks them (the dispatcher fires them in events, the line and voice methods take and
// return them), so they live here, at the bottom of the library's own code.
#include <cstdint>

namespace tellan {

enum TxCardType : int16_t { ctTPISA = 0, ctTBPCI = 1, ctTPPCI = 2 };
enum TxDialType : int16_t { dtPulse = 0, dtTone = 1 };
enum TxDetectionType : int16_t { dtDTMF = 0, dtMFP = 1 };
enum TxEnumFileFormat : int16_t { ffWave = 0, ffSig = 1, ffWavePCM = 2, ffGsm610 = 3 };
enum TxVolumeType : int16_t { voOne = 0, voTwo = 1, voThree = 2 };
enum TxImpedanceType : int16_t { it600 = 0, it900 = 1 };
enum TxStatusPort : int16_t { spFlashing = 0, spDialing = 1, spNone = 2, spWaitingDigits = 3 };
enum TxStopStatus : int16_t { ssNormal = 0, ssDigitReceived = 1, ssAbnormal = 2, ssStopped = 3 };
enum TxWaitDigit : int16_t {
  edOff = 0,
  edWaiting = 1,
  edMaxDigits = 2,
  edDigitTimeOut = 3,
  edInterDigitTimeOut = 4,
  edTermDigit = 5,
  edDigitOverMessage = 6
};
enum TxPlayType : int16_t {
  ptFile = 0,
  ptCurrency = 1,
  ptDate = 2,
  ptTime = 3,
  ptCardinal = 4,
  ptNumber = 5
};
enum TxMenuStatus : int16_t {
  msAborted = 0,
  msTimeOut = 1,
  msRetriesExceeded = 2,
  msValidOptionDetected = 3
};
enum TxCallType : int16_t { ctExternal = 0, ctWithFlash = 1 };
enum TxAfterMakeCallType : int16_t {
  mkOK = 0,
  mkNoDialTone = 1,
  mkDelivered = 2,
  mkNoAnswer = 3,
  mkBusy = 4,
  mkAnswered = 5,
  mkAborted = 6,
  mkDialToneAfterDial = 7,
  mkFaxDetected = 8
};
enum TxPromptType : int16_t { mpAborted = 0, mpRetriesExceeded = 1, mpOk = 2, mpCanceled = 3 };
enum WatchType : int16_t { wtDTMF = 0, wtMFP = 1, wtCustom = 2 };
enum StatusMakeCallType : int16_t {
  csPlayingStartPhrase = 0,
  csPickingUp = 1,
  csInitialFlash = 2,
  csDialingPrefix = 3,
  csStartAnalysis = 4,
  csNoAnswerReturn = 5,
  csPlayingBusyPhrase = 6,
  csPlayingNoAnswerPhrase = 7,
  csWaitingDialTone = 8,
  csDialing = 9,
  csCalling = 10
};

}  // namespace tellan
