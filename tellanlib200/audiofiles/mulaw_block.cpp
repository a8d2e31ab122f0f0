#include "tellanlib200/audiofiles/mulaw_block.h"

#include <cstring>

#include "tellanlib200/audiofiles/mulaw.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tellan {
namespace {

#if defined(__SSE2__)
// Eight samples' codes (0..255 in 16-bit lanes). The segment and the mantissa come from the
// biased magnitude converted to float: its exponent is where the top bit lies and the first
// four bits of its fraction are the four bits below it, so bits 19 and up of the float are
// (exponent << 4 | mantissa); an exponent of 127 + 5 (top bit 5) is segment 0.
inline __m128i Codes8(__m128i samples) {
  const __m128i x = _mm_srai_epi16(samples, 2);    // -8192..8191
  const __m128i negative = _mm_srai_epi16(x, 15);  // all ones where x < 0
  __m128i m = _mm_sub_epi16(_mm_xor_si128(x, negative), negative);
  m = _mm_min_epi16(m, _mm_set1_epi16(8158));
  const __m128i v = _mm_add_epi16(m, _mm_set1_epi16(33));  // 33..8191
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi32((127 + 5) << 4);
  const __m128i low = _mm_sub_epi32(
      _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero))), 19), bias);
  const __m128i high = _mm_sub_epi32(
      _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero))), 19), bias);
  const __m128i code =
      _mm_or_si128(_mm_packs_epi32(low, high), _mm_and_si128(negative, _mm_set1_epi16(0x80)));
  return _mm_xor_si128(code, _mm_set1_epi16(0xFF));
}
#endif

}  // namespace

void MuLawEncodeSamplesLE(const std::uint8_t* le, std::size_t count, std::uint8_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; i + 16 <= count; i += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(le + 2 * i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(le + 2 * i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(Codes8(first), Codes8(second)));
  }
#endif
  for (; i < count; ++i) {
    out[i] = MuLawEncode(static_cast<std::int16_t>(le[2 * i] | le[2 * i + 1] << 8));
  }
}

}  // namespace tellan
