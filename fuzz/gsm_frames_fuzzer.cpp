// The GSM 06.10 codec on any frames and any samples, in one codec state as a play or a recording
// keeps it: a frame decodes exactly when it carries the 0xD signature, every encoded frame
// carries it and decodes again.
#include <algorithm>

#include "fuzz/fuzz_input.h"
#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/audiofiles/little_endian.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<tellan::GsmCodec> decoder = tellan::GsmCodec::Create();
  std::optional<tellan::GsmCodec> encoder = tellan::GsmCodec::Create();
  FUZZ_CHECK(decoder && encoder);
  tellan::GsmFrame frame;
  tellan::GsmBlock block;
  for (size_t at = 0; at + frame.size() <= size; at += frame.size()) {
    std::copy_n(data + at, frame.size(), frame.begin());
    FUZZ_CHECK(decoder->Decode(frame, block) == (frame[0] >> 4 == 0xD));
  }
  std::optional<tellan::GsmCodec> again = tellan::GsmCodec::Create();
  FUZZ_CHECK(again);
  for (size_t at = 0; at < size; at += 2 * block.size()) {
    block.fill(0);
    const size_t n = std::min(block.size(), (size - at) / 2);
    tellan::LoadSamplesLE(data + at, std::span(block.data(), n));
    encoder->Encode(block, frame);
    FUZZ_CHECK(frame[0] >> 4 == 0xD);
    FUZZ_CHECK(again->Decode(frame, block));
  }
  return 0;
}
