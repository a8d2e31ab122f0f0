#pragma once
// GsmCodec: one libgsm GSM 06.10 full-rate codec state, in libgsm's standard 33-byte frame format
// (signature nibble 0xD, then the 260 bits of parameters; not the WAV49 packing), fast mode off,
// verbose off. One per conversion, play or recording: the state carries from frame to frame, so
// a codec must not be shared between streams or used from two threads at once.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct gsm_state;

namespace tellan {

using GsmFrame = std::array<uint8_t, 33>;
using GsmBlock = std::array<int16_t, 160>;

class GsmCodec {
 public:
  // Creates the codec state and sets its options; nullopt when libgsm cannot create it.
  static std::optional<GsmCodec> Create();

  GsmCodec(GsmCodec&& other) noexcept;
  GsmCodec& operator=(GsmCodec&& other) noexcept;
  GsmCodec(const GsmCodec&) = delete;
  GsmCodec& operator=(const GsmCodec&) = delete;
  ~GsmCodec();

  // 160 samples (20 ms) to one frame.
  void Encode(const GsmBlock& samples, GsmFrame& frame);
  // One frame to 160 samples. False (samples unspecified) when the frame does not begin with
  // the signature nibble 0xD. Any 33 bytes are safe to decode.
  bool Decode(const GsmFrame& frame, GsmBlock& samples);

 private:
  explicit GsmCodec(gsm_state* state) : state_(state) {}
  gsm_state* state_;
};

}  // namespace tellan
