#pragma once
// CTellanLib200Ctrl: the control, the library's only entry point.
//
// An application creates one (as a plain object, or through the registry by its ProgID), sets
// its properties, calls StartTellanLib and drives the ports with the methods below. Everything
// that happens on the lines comes back as events (ControlEvents) on the thread that started the
// library, while that thread pumps its message loop (Loop()).
//
// Methods return at once with a 16-bit result: 0 done (a command was queued), 3 library not
// started or port outside 1..PortsCount, 1 an argument out of range or the port already in the
// requested state, other codes as each method documents. They raise no errors; property
// setters raise AutomationError for bad values.
//
// Threads: every method, property accessor and event runs on the control's thread (the one
// that created it and started the library). The control is not to be shared between threads.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tellanlib200/automation/connection_point.h"
#include "tellanlib200/automation/dispatch_object.h"
#include "tellanlib200/automation/property_bag.h"
#include "tellanlib200/automation/property_exchange.h"
#include "tellanlib200/channel/control_events.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/control/control_environment.h"
#include "tellanlib200/control/port_snapshot.h"
#include "tellanlib200/platform/message_loop.h"

namespace tellan {

namespace calls {
struct CallProperties;
}  // namespace calls
struct PortSequences;

class CTellanLib200Ctrl : public DispatchObjectImpl<CTellanLib200Ctrl> {
 public:
  // A control on the process's default environment (real time, simulated boards unless a kit
  // is configured, a headless UI host).
  CTellanLib200Ctrl();
  // A control on the given environment; tests and tools pass a simulated runtime, their own
  // kit or UI host.
  explicit CTellanLib200Ctrl(ControlEnvironment environment);
  ~CTellanLib200Ctrl() override;
  CTellanLib200Ctrl(const CTellanLib200Ctrl&) = delete;
  CTellanLib200Ctrl& operator=(const CTellanLib200Ctrl&) = delete;

  // ---- Methods of _DTellanLib200 -------------------------------------------------------------

  // Start-up, shutdown, restart, versions, About box.
  int16_t StartTellanLib();
  int16_t ShutdownTellanLib();
  void GetVersion();
  int16_t RestartCard(int16_t port);
  void AboutBox();

  // Hook, dial, flash, detectors, digits, signal and audio settings.
  int16_t PickUp(int16_t port, int32_t pauseAfterPickUp);
  int16_t HangUp(int16_t port);
  int16_t EnableBusyDetection(int16_t port);
  int16_t EnableCallProgress(int16_t port);
  int16_t DisableCallProgress(int16_t port);
  int16_t DisableBusyDetection(int16_t port);
  int16_t Dial(int16_t port, const std::string& number, int32_t pauseAfterDial, int16_t dialType);
  int16_t Flash(int16_t port, int32_t milliseconds, int32_t pauseAfterFlash);
  int16_t EnableAnswerDetection(int16_t port);
  int16_t DisableAnswerDetection(int16_t port);
  int16_t PhoneOn(int16_t port);
  int16_t PhoneOff(int16_t port);
  int16_t MicOn(int16_t port);
  int16_t MicOff(int16_t port);
  int16_t EnablePulseDetection(int16_t port);
  int16_t DisablePulseDetection(int16_t port);
  int16_t ClearDigits(int16_t port);
  int16_t SetDetectionType(int16_t port, int16_t detectionType);
  std::string ReadDigits(int16_t port);
  int16_t GetPortStatus(int16_t port);
  int16_t GetDigits(int16_t port, int16_t maxDigits, const std::string& termDigits,
                    int32_t digitsTimeOut, int32_t interDigitsTimeOut);
  int16_t SetFrequency(int16_t frequency);
  int16_t SetDTMFAttenuatingHigh(int32_t value);
  int16_t SetDTMFAttenuatingLow(int32_t value);
  int16_t SetDTMFDuration(int32_t value);
  int16_t SetDTMFPause(int32_t value);
  int16_t SetVolume(int16_t volume);
  int16_t SetImpedance(int16_t impedance);
  int16_t SetFirstFaxFrequency(int16_t frequency);
  int16_t SetSecondFaxFrequency(int16_t frequency);
  int16_t SetAnswerSensitivity(int16_t factor);
  int16_t SetAnswerThreshold(int16_t port, int16_t threshold);
  int16_t SetDTMFTwist(int16_t twist1, int16_t twist2);
  int16_t SetToneTwist(int16_t twist);
  int16_t SetPlayFormat(int16_t port, int16_t fileFormat);
  int16_t SetRecordFormat(int16_t port, int16_t fileFormat);
  int16_t SetRecordGain(int16_t port, int16_t gain);
  int16_t SetFrequencyTime(int16_t duration);
  int16_t CancelGetDigits(int16_t port);

  // Sample streaming, conferences, echo.
  int16_t EnableSampleToApp(int16_t port);
  int16_t EnableSampleToCard(int16_t port);
  int16_t DisableSampleToApp(int16_t port);
  int16_t DisableSampleToCard(int16_t port);
  Variant GetSamples(int16_t port);
  int16_t PutSamples(int16_t port, Variant* samplesArray);
  int16_t CreateConferenceResource(int16_t maxPorts);
  int16_t DeleteConferenceResource(int16_t handle);
  int16_t ConferenceAddPort(int16_t handle, int16_t port);
  int16_t ConferenceRemovePort(int16_t handle, int16_t port);
  int16_t ConferenceGetHandle(int16_t port);
  int16_t ConferenceEnablePort(int16_t port);
  int16_t ConferenceDisablePort(int16_t port);
  int16_t EnableEchoCancel();
  int16_t DisableEchoCancel();
  int16_t SetConferenceGain(int16_t handle, int16_t gain);

  // Playing and recording files.
  int16_t StopPlayFile(int16_t port);
  int16_t RecordFile(int16_t port, const std::string& fileName, const std::string& termDigits);
  int16_t StopRecordFile(int16_t port);
  bool IsPlaying(int16_t port);
  bool IsRecording(int16_t port);
  int16_t PlayFile(int16_t port, const std::string& fileName, const std::string& termDigits,
                   int32_t origin);
  int16_t RecordPause(int16_t port, bool paused);

  // Play lists and spoken values.
  bool PlayListAdd(int16_t port, int16_t itemType, const std::string& stringValue,
                   const std::string& mask, int32_t pauseBefore);
  void PlayListClear(int16_t port);
  int16_t PlayListGetCount(int16_t port);
  bool PlayListRemoveItem(int16_t port, int16_t index);
  int16_t PlayList(int16_t port, const std::string& termDigits);
  int16_t PlayCurrency(int16_t port, const std::string& value, const std::string& termDigits,
                       int32_t pauseBefore);
  int16_t PlayNumber(int16_t port, const std::string& value, const std::string& termDigits,
                     int32_t pauseBefore);
  int16_t PlayTime(int16_t port, const std::string& value, const std::string& termDigits,
                   int32_t pauseBefore);
  int16_t PlayDate(int16_t port, const std::string& value, const std::string& mask,
                   const std::string& termDigits, int32_t pauseBefore);
  int16_t PlayCardinal(int16_t port, const std::string& value, const std::string& termDigits,
                       int32_t pauseBefore);

  // Outbound calls, menus, prompts, idle answering.
  int16_t SetCallBusyPhrase(int16_t port, const std::string& fileName);
  int16_t SetCallFlashTime(int16_t port, int32_t flashTime);
  int16_t SetCallPauseBeforeAnalysis(int16_t port, int16_t pauseBefore);
  int16_t SetCallWaitForDialTone(int16_t port, bool waitDialTone);
  bool IsCallInProgress(int16_t port);
  int16_t MakeCall(int16_t port, int16_t callType, const std::string& number,
                   const std::string& initialPhrase, bool withAnalysis, int16_t dialType);
  int16_t AbortCall(int16_t port);
  int16_t SetCallStartFlash(int16_t port, int16_t count, const std::string& digit,
                            int16_t pauseAfterFlash, int16_t pauseAfterDigit);
  int16_t SetCallBusyReturnFlash(int16_t port, int16_t count, const std::string& digit,
                                 int16_t pauseAfter);
  int16_t SetCallNoAnswerReturnFlash(int16_t port, int16_t count, const std::string& digit,
                                     int16_t pauseAfter);
  int16_t SetCallAfterPickup(int16_t port, const std::string& digit, int16_t pauseAfter);
  int16_t SetCallNoAnswerPhrase(int16_t port, const std::string& fileName);
  int16_t SetCallNoAnswerRingCount(int16_t port, int16_t ringCount);
  int16_t MenuErrorSettings(int16_t port, const std::string& invalidDigitPhrase,
                            int16_t invalidDigitRetries, const std::string& timeOutPhrase);
  int16_t MenuAbort(int16_t port);
  int16_t MenuStart(int16_t port, const std::string& message, const std::string& validDigits,
                    int16_t timeOut);
  int16_t PromptSettings(int16_t port, const std::string& playbackPhrase,
                         const std::string& confirmationPhrase, const std::string& retryDigit,
                         const std::string& confirmationDigit, const std::string& cancelDigit);
  int16_t PromptAbort(int16_t port);
  int16_t PromptStart(int16_t port, const std::string& message, int16_t minDigit, int16_t maxDigit,
                      int16_t timeOut, int16_t interdigitTimeOut, const std::string& termDigits,
                      bool withConfirmation, bool withPlayback, int16_t retries);
  int16_t IdleSettings(int16_t port, bool autoPickUp, int16_t ringCount, int16_t pauseAfterPickUp,
                       bool watchTrunkBefore, bool watchTrunkAfter, int16_t format, int16_t timeOut,
                       int16_t max, const std::string& termDigits);
  int16_t IdleStart(int16_t port);
  int16_t IdleAbort(int16_t port);
  int16_t SetCallAfterAnswer(int16_t port, const std::string& fileName, int16_t pause,
                             bool autoHangUp);

  // Audio file conversions (no started library needed).
  int16_t Sig2Wave(const std::string& source, const std::string& destination, double gain);
  int16_t Wave2Sig(const std::string& source, const std::string& destination);
  int16_t WaveToGsm(const std::string& source, const std::string& destination);
  int16_t GsmToWave(const std::string& source, const std::string& destination);

  // ---- Properties of _DTellanLib200 ----------------------------------------------------------
  int16_t GetDialType() const { return dialType_; }
  void SetDialType(int16_t value);
  int16_t GetCardType() const { return cardType_; }
  void SetCardType(int16_t value);
  std::string GetStockSigPath() const { return stockSigPath_; }
  void SetStockSigPath(const std::string& value);
  int16_t GetDriverVersion() const { return driverVersion_; }
  void SetDriverVersion(int16_t value);
  int16_t GetFirmwareVersion() const { return firmwareVersion_; }
  void SetFirmwareVersion(int16_t value);
  bool GetForcePlay() const { return forcePlay_; }
  void SetForcePlay(bool value);
  std::string GetConfigFile() const { return configFile_; }
  void SetConfigFile(const std::string& value);
  bool GetDriverEnabled() const { return started_; }
  int16_t GetDelayComma() const { return delayComma_; }
  void SetDelayComma(int16_t value);
  int16_t GetDelayDot() const { return delayDot_; }
  void SetDelayDot(int16_t value);
  int16_t GetDelaySemicolon() const { return delaySemicolon_; }
  void SetDelaySemicolon(int16_t value);
  int16_t GetCardsCount() const;
  bool GetAutoClearDigits() const { return autoClearDigits_; }
  void SetAutoClearDigits(bool value);
  int16_t GetFileFormat() const;
  void SetFileFormat(int16_t value);
  int16_t GetPortsCount() const;

  // The property page of the control (it edits nothing).
  void ShowPropertyPage();

  // ---- Persistence ---------------------------------------------------------------------------
  // The ten persistent properties, after the persistence version 2.8, in their fixed order.
  void ExchangeProperties(PropertyExchange& px);
  void LoadProperties(PropertyBag& bag);
  void SaveProperties(PropertyBag& bag);
  // The container's reset request: every persistent property back to its default.
  void ResetProperties();
  // Called whenever the control's persistent state changes (the container's "modified" mark).
  void SetModifiedCallback(std::function<void()> callback) { onModified_ = std::move(callback); }
  bool IsModified() const { return modified_; }
  void ClearModified() { modified_ = false; }

  // ---- Events ----------------------------------------------------------------------------------
  // Typed C++ sinks; automation clients use Advise(DispatchSink).
  ConnectionPoint<ControlEvents>& Events() { return events_; }
  std::uint32_t Advise(std::shared_ptr<DispatchSink> sink) override;
  bool Unadvise(std::uint32_t cookie) override;
  const std::vector<MemberInfo>& EventMembers() const override;

  // ---- Automation --------------------------------------------------------------------------
  static const DispatchTable<CTellanLib200Ctrl>& DispatchMap();

  // The control thread's message loop: pump it (Run, RunFor, PumpPending, or poll its Fd())
  // for events to arrive.
  MessageLoop& Loop() { return *environment_.loop; }
  const ControlEnvironment& Environment() const { return environment_; }
  // Whether this control is the one running the process's library.
  bool Started() const { return started_; }

  // A copy of every port's state and of the boards (port_snapshot.h), for status pages and
  // metrics; not part of the automation surface. On the control's thread only.
  LibrarySnapshot TakeSnapshot() const;

 private:
  // The members the dispatcher and the sequences read and set (sequence_members.h).
  class SequenceMembers;

  bool StartedWithPort(int16_t port) const;
  bool CallSettingsAllowed(int16_t port) const;
  // The properties an outbound call's operations read (ctrl_calls.cpp).
  calls::CallProperties PropertiesForCalls() const;
  void MarkModified();
  static int16_t CheckedDelay(int16_t value);
  // A speaking method: `itemType` is the TxPlayType of the value (ptCurrency ... ptNumber).
  int16_t Speak(int16_t port, int16_t itemType, const std::string& value, const std::string& mask,
                const std::string& termDigits, int32_t pauseBefore);

  ControlEnvironment environment_;
  // The library this control runs once started (environment_.process), and its parts.
  LibraryProcess& process_;
  Library& library_;
  PortSequences& sequences_;
  ConnectionPoint<ControlEvents> events_;
  std::function<void()> onModified_;
  bool modified_ = false;

  bool started_ = false;

  // Persistent properties (FileFormat lives in the library).
  bool autoClearDigits_ = true;
  int16_t cardType_ = ctTPISA;
  std::string configFile_ = "tellanlib.ini";
  int16_t delayComma_ = 1000;
  int16_t delayDot_ = 1000;
  int16_t delaySemicolon_ = 1000;
  int16_t dialType_ = dtTone;
  std::string stockSigPath_ = "./";
  bool forcePlay_ = false;

  // RestartCard done per board, for the snapshot.
  std::array<uint32_t, kMaxBoards> boardRestarts_{};

  // Filled by the card's answers to the version request; 0 until then.
  int16_t driverVersion_ = 0;
  int16_t firmwareVersion_ = 0;

  // Signal settings the library keeps for the board-wide commands.
  int16_t frequencyTime_ = 0;
  int16_t answerSensitivity_ = 0;
  int16_t dtmfTwist1_ = 0;
  int16_t dtmfTwist2_ = 0;
  int16_t toneTwist_ = 0;
  int32_t dtmfDuration_ = 100;
  int32_t dtmfPause_ = 100;
  int32_t dtmfAttenuationHigh_ = 4;
  int32_t dtmfAttenuationLow_ = 6;
};

}  // namespace tellan
