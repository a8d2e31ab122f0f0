#pragma once
// What start-up, shutdown and restart need from the control that runs them: its NotifyWindow,
// its per-port methods, the members it keeps, and a way to let time pass. The sequences
// (library_startup.h, board_restart.h) call these at their fixed places; the control implements
// them with its own methods, so the commands go out with the methods' entry checks and words.
//
// Every call is made on the control's thread, never while holding libraryLock.
#include <chrono>

namespace tellan {

enum class PortReset {
  kStart,    // StartTellanLib: every per-port record takes its start value
  kRestart,  // RestartCard: the records of the restarted board's ports
};

class LifecycleHost {
 public:
  virtual ~LifecycleHost() = default;

  // Lets `duration` pass on the control's thread (the board settles after a release or a hold).
  virtual void Pause(std::chrono::milliseconds duration) = 0;

  // Creates the NotifyWindow and makes it reachable through the Library (loop, notifyWindow);
  // false when no window could be made. Destroy undoes it.
  virtual bool CreateNotifyWindow() = 0;
  virtual void DestroyNotifyWindow() = 0;

  // The per-port records the sequences themselves do not know (outbound call, menu, prompt and
  // idle answering records, the dispatcher's flags) take their start values.
  virtual void ResetPortRecords(int port, PortReset reset) = 0;

  // The control's own start values (twists 10 / 0 / 5, frequency time 1500, answer sensitivity
  // 6, both versions 0) and its `started` flag, just before the per-port commands are sent.
  virtual void MarkStarted() = 0;

  // The per-port commands of a start: DisableAnswerDetection, DisableCallProgress,
  // DisablePulseDetection, SetDetectionType(dtDTMF), MicOff, PhoneOff, SetRecordGain(4).
  virtual void SendPortStartCommands(int port) = 0;
  // The same for a restarted port, ending with HangUp instead of the record gain.
  virtual void SendPortRestartCommands(int port) = 0;
  // What a restart ends on each of the board's ports: AbortCall, MenuAbort, IdleAbort,
  // PromptAbort, StopPlayFile, the two sample streams, and StopRecordFile when the port records.
  virtual void StopPortWork(int port) = 0;
  // Shutdown's first step: MicOff(1) and PhoneOff(1).
  virtual void SendShutdownCommands() = 0;
};

}  // namespace tellan
