#pragma once
// The card side's conference bookkeeping (kernel plug-in messages 4 to 10): which ports belong
// to which conference and which of them take part in the mixing. The mixing itself is the card
// engines' work; they read this table.
#include <cstdint>
#include <vector>

namespace tellan::sim {

// Ports are numbered 1..kConferencePorts, across all boards, as the library numbers them.
inline constexpr std::uint32_t kConferencePorts = 40;
inline constexpr std::uint32_t kMaxConferences = 20;

// Result words of the conference messages (handles are 1..kMaxConferences; 0 is "none").
enum ConferenceResult : std::uint32_t {
  kConferenceOk = 0,
  kConferenceUnknown = 1,    // no conference with that handle
  kConferenceBadPort = 2,    // port outside 1..kConferencePorts
  kConferenceFull = 3,       // the conference already holds its maximum of ports
  kConferencePortBusy = 4,   // the port already belongs to a conference
  kConferenceNotMember = 5,  // the port is not in that conference (or in none)
};

struct Conference {
  std::uint32_t handle = 0;
  std::uint32_t maxPorts = 0;
  std::vector<std::uint32_t> ports;  // in the order they were added
};

class ConferenceTable {
 public:
  // Message 4: a new conference for 2..kConferencePorts ports; its handle, or 0 when maxPorts is
  // out of range or every handle is in use. The lowest free handle is taken.
  std::uint32_t Create(std::uint32_t maxPorts);
  // Message 5: deletes the conference; ports still in it leave it.
  std::uint32_t Delete(std::uint32_t handle);
  // Messages 6 and 7. A port that leaves stops taking part in the mixing.
  std::uint32_t Add(std::uint32_t handle, std::uint32_t port);
  std::uint32_t Remove(std::uint32_t handle, std::uint32_t port);
  // Message 8: the handle of the port's conference; 0 when it is in none or out of range.
  std::uint32_t HandleOf(std::uint32_t port) const;
  // Messages 9 and 10: the port starts or stops taking part in its conference's mixing.
  std::uint32_t Enable(std::uint32_t port);
  std::uint32_t Disable(std::uint32_t port);

  bool IsEnabled(std::uint32_t port) const;
  const std::vector<Conference>& conferences() const { return conferences_; }

 private:
  Conference* Find(std::uint32_t handle);
  std::uint32_t PortResult(std::uint32_t port) const;

  std::vector<Conference> conferences_;  // ordered by handle
  std::vector<bool> enabled_ = std::vector<bool>(kConferencePorts + 1, false);
};

}  // namespace tellan::sim
