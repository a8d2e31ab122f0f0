#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

int16_t CTellanLib200Ctrl::EnableSampleToApp(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::EnableSampleToCard(int16_t port) {
  if (!StartedWithPort(port)) return 3;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::DisableSampleToApp(int16_t port) {
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::DisableSampleToCard(int16_t port) {
  (void)port;
  return 1;
}

Variant CTellanLib200Ctrl::GetSamples(int16_t port) {
  (void)port;
  return Variant();
}

int16_t CTellanLib200Ctrl::PutSamples(int16_t port, Variant* samplesArray) {
  (void)port; (void)samplesArray;
  return 1;
}

int16_t CTellanLib200Ctrl::CreateConferenceResource(int16_t maxPorts) {
  (void)maxPorts;
  return 1;
}

int16_t CTellanLib200Ctrl::DeleteConferenceResource(int16_t handle) {
  if (!started_) return -1;
  (void)handle;
  return 1;
}

int16_t CTellanLib200Ctrl::ConferenceAddPort(int16_t handle, int16_t port) {
  if (!StartedWithPort(port)) return -1;
  (void)handle; (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::ConferenceRemovePort(int16_t handle, int16_t port) {
  if (!StartedWithPort(port)) return -1;
  (void)handle; (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::ConferenceGetHandle(int16_t port) {
  if (!StartedWithPort(port)) return -1;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::ConferenceEnablePort(int16_t port) {
  if (!StartedWithPort(port)) return -1;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::ConferenceDisablePort(int16_t port) {
  if (!StartedWithPort(port)) return -1;
  (void)port;
  return 1;
}

int16_t CTellanLib200Ctrl::EnableEchoCancel() {
  return 1;
}

int16_t CTellanLib200Ctrl::DisableEchoCancel() {
  return 1;
}

int16_t CTellanLib200Ctrl::SetConferenceGain(int16_t handle, int16_t gain) {
  (void)handle; (void)gain;
  return 1;
}
}  // namespace tellan
