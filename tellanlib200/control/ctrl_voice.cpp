#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

int16_t CTellanLib200Ctrl::StopPlayFile(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::RecordFile(int16_t port, const std::string& fileName, const std::string& termDigits) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)fileName; (void)termDigits;
  return 1;
}

int16_t CTellanLib200Ctrl::StopRecordFile(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

bool CTellanLib200Ctrl::IsPlaying(int16_t port) {
  (void)port;
  return false;
}

bool CTellanLib200Ctrl::IsRecording(int16_t port) {
  (void)port;
  return false;
}

int16_t CTellanLib200Ctrl::PlayFile(int16_t port, const std::string& fileName, const std::string& termDigits, int32_t origin) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)fileName; (void)termDigits; (void)origin;
  return 1;
}

int16_t CTellanLib200Ctrl::RecordPause(int16_t port, bool paused) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)paused;
  return 1;
}
}  // namespace tellan
