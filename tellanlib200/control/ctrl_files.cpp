// The audio file conversions. They need no started library: the player calls them on a control
// that never starts.
#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

int16_t CTellanLib200Ctrl::Sig2Wave(const std::string& source, const std::string& destination,
                                    double gain) {
  return tellan::Sig2Wave(source, destination, gain);
}

int16_t CTellanLib200Ctrl::Wave2Sig(const std::string& source, const std::string& destination) {
  return tellan::Wave2Sig(source, destination);
}

int16_t CTellanLib200Ctrl::WaveToGsm(const std::string& source, const std::string& destination) {
  return tellan::WaveToGsm(source, destination);
}

int16_t CTellanLib200Ctrl::GsmToWave(const std::string& source, const std::string& destination) {
  return tellan::GsmToWave(source, destination);
}

}  // namespace tellan
