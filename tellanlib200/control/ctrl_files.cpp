#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

int16_t CTellanLib200Ctrl::Sig2Wave(const std::string& source, const std::string& destination, double gain) {
  (void)source; (void)destination; (void)gain;
  return 1;
}

int16_t CTellanLib200Ctrl::Wave2Sig(const std::string& source, const std::string& destination) {
  (void)source; (void)destination;
  return 1;
}

int16_t CTellanLib200Ctrl::WaveToGsm(const std::string& source, const std::string& destination) {
  (void)source; (void)destination;
  return 1;
}

int16_t CTellanLib200Ctrl::GsmToWave(const std::string& source, const std::string& destination) {
  (void)source; (void)destination;
  return 1;
}
}  // namespace tellan
