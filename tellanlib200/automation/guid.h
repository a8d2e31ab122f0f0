#pragma once
// Guid: a class, interface or type library identifier.
//
// Text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces required, hex digits in any case on
// input, upper case on output), the fields in the order they are written.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tellan {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  // nullopt for anything but the braced text form.
  static std::optional<Guid> Parse(std::string_view text);
  std::string ToString() const;
  bool IsNull() const { return *this == Guid{}; }

  friend auto operator<=>(const Guid&, const Guid&) = default;
};

}  // namespace tellan
