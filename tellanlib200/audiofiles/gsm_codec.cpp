#include "tellanlib200/audiofiles/gsm_codec.h"

#include <gsm.h>
#include <utility>

namespace tellan {

std::optional<GsmCodec> GsmCodec::Create() {
  gsm state = gsm_create();
  if (!state) return std::nullopt;
  int off = 0;
  gsm_option(state, GSM_OPT_FAST, &off);
  gsm_option(state, GSM_OPT_VERBOSE, &off);
  return GsmCodec(state);
}

GsmCodec::GsmCodec(GsmCodec&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}

GsmCodec& GsmCodec::operator=(GsmCodec&& other) noexcept {
  if (this != &other) {
    if (state_) gsm_destroy(state_);
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

GsmCodec::~GsmCodec() {
  if (state_) gsm_destroy(state_);
}

void GsmCodec::Encode(const GsmBlock& samples, GsmFrame& frame) {
  // libgsm takes non-const pointers; it reads the input only, but a copy keeps the contract
  // honest for 320 bytes.
  GsmBlock in = samples;
  gsm_encode(state_, in.data(), frame.data());
}

bool GsmCodec::Decode(const GsmFrame& frame, GsmBlock& samples) {
  GsmFrame in = frame;
  return gsm_decode(state_, in.data(), samples.data()) == 0;
}

}  // namespace tellan
