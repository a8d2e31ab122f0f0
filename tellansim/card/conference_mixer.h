#pragma once
// ConferenceMixer: the sound of the kernel plug-in's conferences, shared by the card engines of
// every board (a conference may join ports of several boards).
//
// Each step, for each of its channels, a card engine:
//   - MixInto: adds to what the channel puts on its line what its port hears of its conference:
//     the sound every other enabled port of that conference received from its line, each
//     contribution heard once, all of them scaled by the conference's gain / 4. A port never
//     hears itself. The engine mixes only while the channel plays (after 0x100), as the play
//     path carries the mix;
//   - Contribute: hands over what its port received from its line in that step (after echo
//     cancellation, when it is on).
// The plug-in tells the mixer who belongs where after every conference message (SetMembers);
// command 0x12E on a card sets a conference's gain (SetGain): 1..10, 4 being unity, the start
// value of every conference.
//
// Contributions are kept per port, the newest one only, with a stamp; a listener hears a
// contribution once, so a board that stops stepping leaves silence behind, not a repeated
// 2 ms block. In the simulated runtime every board steps once per tick, so a listener hears
// every block of the others, 0 or 1 step (2 ms) late.
//
// Thread-safe: the plug-in (under the world's lock) and the engines (each on its part) call it;
// its own lock is taken last.
#include <array>
#include <cstdint>
#include <mutex>

#include "tellansim/card/conference_table.h"
#include "tellansim/line/virtual_line.h"

namespace tellan::sim {

inline constexpr std::uint16_t kUnityConferenceGain = 4;

class ConferenceMixer {
 public:
  // Plug-in: the table as messages 4 to 10 left it.
  void SetMembers(const ConferenceTable& table);
  // Card engine (0x12E): the gain of conference `handle`, limited to 1..10. A handle that names
  // no conference is ignored.
  void SetGain(std::uint32_t handle, std::uint16_t gain);
  // kUnityConferenceGain for a handle that names no conference.
  std::uint16_t Gain(std::uint32_t handle) const;

  // Card engine, per step and channel. Ports are the library's, 1..kConferencePorts; others
  // take no part. MixInto returns false, leaving `toLine` as it is, while the port does not
  // take part in a conference's mixing.
  bool MixInto(std::uint32_t port, StepBlock& toLine);
  void Contribute(std::uint32_t port, const StepBlock& fromLine);
  // Whether the port's sound goes into a conference (Contribute takes it).
  bool Hears(std::uint32_t port) const;

 private:
  static constexpr std::size_t kPlaces = kConferencePorts + 1;  // place 0 unused
  struct Sound {
    StepBlock block{};
    std::uint64_t stamp = 0;  // contributions so far
  };

  mutable std::mutex mutex_;
  std::array<std::uint32_t, kPlaces> conferenceOf_{};  // 0: in none
  std::array<bool, kPlaces> enabled_{};
  std::array<std::uint16_t, kMaxConferences + 1> gain_{};  // by handle; 0: no such conference
  std::array<Sound, kPlaces> sound_{};
  // heard_[listener][source]: the stamp of the source's contribution the listener heard last.
  std::array<std::array<std::uint64_t, kPlaces>, kPlaces> heard_{};
  bool anyEnabled_ = false;
};

}  // namespace tellan::sim
