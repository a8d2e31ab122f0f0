/*
 * Works out how a file's bytes are coded and at which byte its playing begins. PlayFile
 * lower-cases the name with KindTestName, lets DecidePlayFileKind choose the format from that name
 * and the first bytes, then hands the result to SoundStart and seeks to the position it returns.
 * The length read by the .wav test travels along in positionAfterTest, as the fallback for a start
 * that would fall before the file.
 */
#include "tellanlib200/voice/play_file_kind.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/wave_header.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan {
namespace {

constexpr std::size_t kKindTestNameLength = 255;
// 12 bytes of RIFF header, 8 of chunk header and an 18-byte format chunk put the next chunk's tag
// at 38.
constexpr std::size_t kFactTagOffset = 38;
constexpr std::size_t kFormatTagOffset = 20;
constexpr std::int64_t kMuLawSecond = 8000;
constexpr std::int64_t kLinearSecond = 16000;
constexpr std::int64_t kGsmSecond = 50 * static_cast<std::int64_t>(kGsmFrameBytes);  // 1650
constexpr std::int64_t kLastSeconds = 2;

bool Contains(std::string_view name, std::string_view text) {
  return name.find(text) != std::string_view::npos;
}

std::int16_t WaveFormatOf(std::uint16_t tag, std::int16_t playFormat) {
  if (tag == kFormatTagLinear) return ffWavePCM;
  if (tag == kFormatTagMuLaw) return ffWave;
  return playFormat;
}

// Origin 0: the first sound byte of each format, whatever the file's own header says.
std::int64_t SoundOrigin(std::int16_t format) {
  switch (format) {
    case ffSig: return 138;
    case ffGsm610: return static_cast<std::int64_t>(kGsmHeaderSize);
    default: return 92;  // ffWave, ffWavePCM
  }
}

}  // namespace

std::string KindTestName(std::string_view fileName) {
  std::string lower(fileName.substr(0, kKindTestNameLength));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

PlayFileKind DecidePlayFileKind(ByteSource& file, std::string_view kindTestName,
                                std::int16_t playFormat) {
  // The first match wins: a name such as a.gsm.wav is tested as GSM and does not reach the .wav
  // branch.
  if (Contains(kindTestName, ".gsm")) {
    GsmHeader head{};
    file.Read(head);
    file.Seek(0);
    return {HasGsmSignature(head) ? static_cast<std::int16_t>(ffGsm610) : playFormat, 0};
  }
  if (Contains(kindTestName, ".sig")) return {ffSig, 0};
  if (Contains(kindTestName, ".wav")) {
    WaveFactHeader head{};
    std::size_t read = file.Read(head);
    const bool fact = std::memcmp(head.data() + kFactTagOffset, "fact", 4) == 0;
    if (!fact) {
      // A header without a fact chunk is the 46-byte one; read just that.
      head.fill(0);
      file.Seek(0);
      read = file.Read(std::span(head).first(kWaveHeaderSize));
    }
    // Stored low byte first: bytes 07 00 give 7, mu-law.
    const auto tag =
        static_cast<std::uint16_t>(head[kFormatTagOffset] | head[kFormatTagOffset + 1] << 8);
    return {WaveFormatOf(tag, playFormat), read};
  }
  return {playFormat, 0};
}

std::uint64_t SoundStart(const PlayFileKind& kind, std::int32_t origin, std::uint64_t fileSize) {
  const bool linear = kind.format == ffWavePCM;
  const bool gsm = kind.format == ffGsm610;
  const std::int64_t second = gsm ? kGsmSecond : linear ? kLinearSecond : kMuLawSecond;
  // Clamped so that the cast cannot turn a huge size negative.
  const std::int64_t size = static_cast<std::int64_t>(std::min<std::uint64_t>(fileSize, INT64_MAX));
  const std::int64_t header = gsm ? static_cast<std::int64_t>(kGsmHeaderSize) : 0;

  std::int64_t start = SoundOrigin(kind.format);
  if (origin == -1) {
    // A GSM file of 10000 bytes counts as 6 whole seconds, so it starts at (6 - 2) x 1650 + 302 =
    // 6902; a mu-law file of 100000 bytes starts at 84000.
    start = gsm ? (size / second - kLastSeconds) * second + header : size - kLastSeconds * second;
  } else if (origin >= 1) {
    start = origin * second + header;
  }
  if (start < 0) {
    // A mu-law .wav of 10000 bytes gives 10000 - 16000 = -6000 and starts at 58 if the fact tag
    // was found, else at 46.
    return kind.positionAfterTest > 0 ? kind.positionAfterTest
                                      : static_cast<std::uint64_t>(SoundOrigin(kind.format));
  }
  return static_cast<std::uint64_t>(start);
}

}  // namespace tellan
