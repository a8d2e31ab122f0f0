#pragma once
// What the harnesses share: taking typed fields off the front of libFuzzer's input, and a check
// that stops the run (a crash libFuzzer keeps, with the input that caused it) when a property
// the code promises does not hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace tellan::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : rest_(data, size) {}

  // A little-endian integer off the front; the missing bytes of a short input read as 0.
  template <class T>
  T Take() {
    static_assert(std::is_integral_v<T>);
    std::make_unsigned_t<T> value = 0;
    for (size_t i = 0; i < sizeof(T) && !rest_.empty(); ++i) {
      value |= static_cast<std::make_unsigned_t<T>>(rest_.front()) << (8 * i);
      rest_ = rest_.subspan(1);
    }
    return static_cast<T>(value);
  }
  // Up to `n` bytes off the front.
  std::span<const uint8_t> TakeBytes(size_t n) {
    const std::span<const uint8_t> taken = rest_.first(std::min(n, rest_.size()));
    rest_ = rest_.subspan(taken.size());
    return taken;
  }
  // A text of a length given by the next byte.
  std::string_view TakeText() {
    const std::span<const uint8_t> bytes = TakeBytes(Take<uint8_t>());
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
  std::span<const uint8_t> Rest() const { return rest_; }

 private:
  std::span<const uint8_t> rest_;
};

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tellan::fuzz
