#pragma once
// The data words of the commands that carry computed values: the dial words, the flash length,
// the detector coefficient of a tone frequency, the DTMF generator levels, the record gain, the
// answer sensitivity and the digit detector choice. Pure functions, defined for every argument.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tellan {

// A dial command carries at most 28 words: the number is cut after its 28th character.
inline constexpr std::size_t kMaxDialWords = 28;

// Pauses of the three pause characters, in milliseconds (the DelayComma, DelayDot and
// DelaySemicolon properties).
struct DialDelays {
  int comma = 1000;
  int dot = 1000;
  int semicolon = 1000;
};

struct DialWords {
  std::array<std::uint16_t, kMaxDialWords> words{};
  std::size_t count = 0;
  std::span<const std::uint16_t> View() const { return {words.data(), count}; }
};

// A pause word: a length in samples at 8 kHz (milliseconds x 8). Words 0-15 are digits, so a
// pause is kept within 16..65535 (2 ms .. 8.19 s) rather than wrapping into a digit.
std::uint16_t PauseWord(long milliseconds);

// The word sent for a character that is neither a digit nor a pause character: the shortest
// pause (2 ms), so the character keeps its place without dialling anything.
inline constexpr std::uint16_t kUnknownDialCharacterWord = 16;

// One word per character of the first 28: digits as DigitCode, ',' '.' ';' as PauseWord of their
// delay, anything else kUnknownDialCharacterWord.
DialWords EncodeDialWords(std::string_view number, const DialDelays& delays);

// Hook flash length in samples at 8 kHz (milliseconds x 8), kept within 0..65535.
std::uint16_t FlashLengthWord(long milliseconds);

// Coefficient of the 205-point Goertzel detector at 8000 samples per second for a frequency, in
// Q14: k = trunc(f x 205 / 8000 + 0.5), word = trunc(2 cos(2 pi k / 205) x 16384) with
// 2 pi = 6.283185307, sent as its low 16 bits (0 Hz gives 32768, 0x8000).
std::uint16_t GoertzelCoefficientWord(int frequencyHz);

// DTMF generator amplitude for an attenuation in dB: trunc(10^(-dB/20) x 4095), kept within
// 0..65535. 0 dB is full scale, 4095.
std::uint16_t DtmfLevelWord(long attenuationDb);

// Record gain word: the gain limited to 1..10, times 2.
std::uint16_t RecordGainWord(int gain);

// First word of the answer detection command: 160 - 12 x sensitivity.
std::uint16_t AnswerSensitivityWord(int sensitivity);

// Digit detector word: 1 for DTMF (detection type 0), 2 for MFP (any other type).
constexpr std::uint16_t DetectionTypeWord(int detectionType) { return detectionType == 0 ? 1 : 2; }

}  // namespace tellan
