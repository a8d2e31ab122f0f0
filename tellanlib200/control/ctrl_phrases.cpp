#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

bool CTellanLib200Ctrl::PlayListAdd(int16_t port, int16_t itemType, const std::string& stringValue, const std::string& mask, int32_t pauseBefore) {
  (void)port; (void)itemType; (void)stringValue; (void)mask; (void)pauseBefore;
  return false;
}

void CTellanLib200Ctrl::PlayListClear(int16_t port) {
  (void)port;
  return;
}

int16_t CTellanLib200Ctrl::PlayListGetCount(int16_t port) {
  (void)port;
  return 1;
}

bool CTellanLib200Ctrl::PlayListRemoveItem(int16_t port, int16_t index) {
  (void)port; (void)index;
  return false;
}

int16_t CTellanLib200Ctrl::PlayList(int16_t port, const std::string& termDigits) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)termDigits;
  return 1;
}

int16_t CTellanLib200Ctrl::PlayCurrency(int16_t port, const std::string& value, const std::string& termDigits, int32_t pauseBefore) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)value; (void)termDigits; (void)pauseBefore;
  return 1;
}

int16_t CTellanLib200Ctrl::PlayNumber(int16_t port, const std::string& value, const std::string& termDigits, int32_t pauseBefore) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)value; (void)termDigits; (void)pauseBefore;
  return 1;
}

int16_t CTellanLib200Ctrl::PlayTime(int16_t port, const std::string& value, const std::string& termDigits, int32_t pauseBefore) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)value; (void)termDigits; (void)pauseBefore;
  return 1;
}

int16_t CTellanLib200Ctrl::PlayDate(int16_t port, const std::string& value, const std::string& mask, const std::string& termDigits, int32_t pauseBefore) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)value; (void)mask; (void)termDigits; (void)pauseBefore;
  return 1;
}

int16_t CTellanLib200Ctrl::PlayCardinal(int16_t port, const std::string& value, const std::string& termDigits, int32_t pauseBefore) {
  if (!StartedWithPort(port)) return 3;
  (void)port; (void)value; (void)termDigits; (void)pauseBefore;
  return 1;
}
}  // namespace tellan
