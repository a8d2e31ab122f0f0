/*
 * Converts times, frequencies, levels and dial strings into the 16-bit data words that commands
 * carry. The functions share no state and can be called in any order; EncodeDialWords relies on
 * PauseWord to keep pauses apart from digits.
 */
#include "tellanlib200/channel/command_words.h"

#include <algorithm>
#include <cmath>

#include "tellanlib200/channel/digit_codes.h"

namespace tellan {
namespace {

// Samples at 8 kHz for a length in milliseconds, computed wide so no argument overflows.
long long SamplesOf(long milliseconds) { return static_cast<long long>(milliseconds) * 8; }

}  // namespace

std::uint16_t PauseWord(long milliseconds) {
  // 1 ms would be 8 samples, which the card would read as the digit 8, so it is raised to 16.
  return static_cast<std::uint16_t>(std::clamp<long long>(SamplesOf(milliseconds), 16, 65535));
}

DialWords EncodeDialWords(std::string_view number, const DialDelays& delays) {
  DialWords out;
  // substr accepts a number shorter than the limit, and the cut keeps count within the words
  // array.
  for (char c : number.substr(0, kMaxDialWords)) {
    std::uint16_t word = kUnknownDialCharacterWord;
    if (const auto digit = DigitCode(c)) {
      word = *digit;
    } else if (c == ',') {
      word = PauseWord(delays.comma);
    } else if (c == '.') {
      word = PauseWord(delays.dot);
    } else if (c == ';') {
      word = PauseWord(delays.semicolon);
    }
    out.words[out.count++] = word;
  }
  return out;
}

std::uint16_t FlashLengthWord(long milliseconds) {
  return static_cast<std::uint16_t>(std::clamp<long long>(SamplesOf(milliseconds), 0, 65535));
}

std::uint16_t GoertzelCoefficientWord(int frequencyHz) {
  constexpr double kTwoPi = 6.283185307;  // the firmware's tables were made with this value
  // The nearest of the detector's 205 bins: 1000 Hz gives 25.625, and adding 0.5 before truncating
  // makes k 26.
  const int k = static_cast<int>(frequencyHz * 205.0 / 8000.0 + 0.5);
  const int coefficient = static_cast<int>(2.0 * std::cos(kTwoPi * k / 205.0) * 16384.0);
  return static_cast<std::uint16_t>(coefficient);  // low 16 bits; 2.0 itself does not fit Q14
}

std::uint16_t DtmfLevelWord(long attenuationDb) {
  // 6 dB gives about 0.501 x 4095, sent as 2052; a negative attenuation amplifies, which the upper
  // limit holds at 65535.
  const double amplitude = std::pow(10.0, -static_cast<double>(attenuationDb) / 20.0) * 4095.0;
  return static_cast<std::uint16_t>(std::clamp(amplitude, 0.0, 65535.0));
}

std::uint16_t RecordGainWord(int gain) {
  return static_cast<std::uint16_t>(std::clamp(gain, 1, 10) * 2);
}

std::uint16_t AnswerSensitivityWord(int sensitivity) {
  return static_cast<std::uint16_t>(160 - 12 * sensitivity);
}

}  // namespace tellan
