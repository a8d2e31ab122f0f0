/*
 * Starts, pauses, stops and queries file playback and recording on a port by passing each request
 * to the voice functions. Actions first check that the library is started and the port exists,
 * while the two queries answer false when it is stopped. The control's play and digit-clearing
 * settings are read at each start, so a later change does not alter arguments already passed.
 */
#include "tellanlib200/control/control_results.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/voice/play_file.h"
#include "tellanlib200/voice/record_file.h"

namespace tellan {

int16_t CTellanLib200Ctrl::PlayFile(int16_t port, const std::string& fileName,
                                    const std::string& termDigits, int32_t origin) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // Marks the request with application set to true, next to the two control settings.
  return voice::PlayFile(
      library_, port, fileName, termDigits, origin,
      {.forcePlay = forcePlay_, .autoClearDigits = autoClearDigits_, .application = true});
}

int16_t CTellanLib200Ctrl::StopPlayFile(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return voice::StopPlayFile(library_, port);
}

bool CTellanLib200Ctrl::IsPlaying(int16_t port) {
  // The order matters: while the library is stopped, the left side ends the test and the port is
  // never looked up.
  return started_ && voice::IsPlaying(library_, port);
}

int16_t CTellanLib200Ctrl::RecordFile(int16_t port, const std::string& fileName,
                                      const std::string& termDigits) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return voice::RecordFile(library_, port, fileName, termDigits, autoClearDigits_);
}

int16_t CTellanLib200Ctrl::RecordPause(int16_t port, bool paused) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return voice::RecordPause(library_, port, paused);
}

int16_t CTellanLib200Ctrl::StopRecordFile(int16_t port) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // One of the two events the control fires itself: within the call, before `recording` clears.
  return voice::StopRecordFile(
      library_, port, [this, port] { events_.Fire(&ControlEvents::OnRecordStop, port, ssNormal); });
}

bool CTellanLib200Ctrl::IsRecording(int16_t port) {
  return started_ && voice::IsRecording(library_, port);
}

}  // namespace tellan
