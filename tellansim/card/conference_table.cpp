/*
 * Keeps the conferences in a vector sorted by handle, and one flag per port for taking part in the
 * mixing. Membership lives in the port lists alone, so a port's conference is found by searching
 * them. A flag is on only while its port is in a conference: Enable checks membership first, and
 * Remove and Delete clear the flag as ports leave.
 */
#include "tellansim/card/conference_table.h"

#include <algorithm>

namespace tellan::sim {

Conference* ConferenceTable::Find(std::uint32_t handle) {
  for (Conference& c : conferences_) {
    if (c.handle == handle) return &c;
  }
  return nullptr;
}

std::uint32_t ConferenceTable::PortResult(std::uint32_t port) const {
  return port >= 1 && port <= kConferencePorts ? kConferenceOk : kConferenceBadPort;
}

std::uint32_t ConferenceTable::Create(std::uint32_t maxPorts) {
  if (maxPorts < 2 || maxPorts > kConferencePorts) return 0;
  // Walks the sorted handles to the first gap: with 1, 2 and 4 in use it stops at 4 with handle 3.
  // Inserting there keeps the order this search relies on.
  std::uint32_t handle = 1;
  auto it = conferences_.begin();
  while (it != conferences_.end() && it->handle == handle) ++it, ++handle;
  if (handle > kMaxConferences) return 0;
  conferences_.insert(it, Conference{handle, maxPorts, {}});
  return handle;
}

std::uint32_t ConferenceTable::Delete(std::uint32_t handle) {
  Conference* c = Find(handle);
  if (c == nullptr) return kConferenceUnknown;
  for (std::uint32_t port : c->ports) enabled_[port] = false;
  // c points into the vector, so its distance from data() is the index to erase. The flags go
  // first because c is not valid afterwards.
  conferences_.erase(conferences_.begin() + (c - conferences_.data()));
  return kConferenceOk;
}

std::uint32_t ConferenceTable::Add(std::uint32_t handle, std::uint32_t port) {
  Conference* c = Find(handle);
  if (c == nullptr) return kConferenceUnknown;
  if (PortResult(port) != kConferenceOk) return kConferenceBadPort;
  // Adding a port again to its own conference also gives busy. A port that is added starts with
  // its flag off.
  if (HandleOf(port) != 0) return kConferencePortBusy;
  if (c->ports.size() >= c->maxPorts) return kConferenceFull;
  c->ports.push_back(port);
  return kConferenceOk;
}

std::uint32_t ConferenceTable::Remove(std::uint32_t handle, std::uint32_t port) {
  Conference* c = Find(handle);
  if (c == nullptr) return kConferenceUnknown;
  if (PortResult(port) != kConferenceOk) return kConferenceBadPort;
  const auto it = std::find(c->ports.begin(), c->ports.end(), port);
  if (it == c->ports.end()) return kConferenceNotMember;
  c->ports.erase(it);
  enabled_[port] = false;
  return kConferenceOk;
}

std::uint32_t ConferenceTable::HandleOf(std::uint32_t port) const {
  for (const Conference& c : conferences_) {
    if (std::find(c.ports.begin(), c.ports.end(), port) != c.ports.end()) return c.handle;
  }
  return 0;
}

std::uint32_t ConferenceTable::Enable(std::uint32_t port) {
  if (PortResult(port) != kConferenceOk) return kConferenceBadPort;
  if (HandleOf(port) == 0) return kConferenceNotMember;
  enabled_[port] = true;
  return kConferenceOk;
}

std::uint32_t ConferenceTable::Disable(std::uint32_t port) {
  if (PortResult(port) != kConferenceOk) return kConferenceBadPort;
  if (HandleOf(port) == 0) return kConferenceNotMember;
  enabled_[port] = false;
  return kConferenceOk;
}

bool ConferenceTable::IsEnabled(std::uint32_t port) const {
  // The vector has one entry more than there are ports, so index 0 exists; it stays false because
  // Enable rejects port 0.
  return port <= kConferencePorts && enabled_[port];
}

}  // namespace tellan::sim
