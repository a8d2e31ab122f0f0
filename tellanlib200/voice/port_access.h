#pragma once
// What every play and record call starts with: the port's entry and channel in the running
// library, or nothing when the port is not one of its ports.
#include <optional>

#include "tellanlib200/channel/library.h"

namespace tellan::voice {

struct PortAccess {
  PortEntry& entry;
  SharedBlock& block;
  PortAddress at;  // board and channel
};

inline std::optional<PortAccess> AccessPort(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr || !library.ports.Contains(port) || !library.block) return std::nullopt;
  return PortAccess{*entry, *library.block, library.ports.ResolvePort(port)};
}

}  // namespace tellan::voice
