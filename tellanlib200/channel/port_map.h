#pragma once
// Port numbering: ports are numbered from 1 across all boards, board by board, so port p is
// board (p - 1) / channelsPerCard, channel (p - 1) mod channelsPerCard. The control holds one
// PortMap with the library-wide values (4 channels per box board, 1 per single-line board).
namespace tellan {

struct PortAddress {
  int card = 0;     // 0-based board
  int channel = 0;  // 0-based channel on the board
  friend constexpr bool operator==(const PortAddress&, const PortAddress&) = default;
};

struct PortMap {
  int cardCount = 0;
  int channelsPerCard = 0;

  constexpr int PortCount() const { return cardCount * channelsPerCard; }
  // Whether `port` is one of 1..PortCount (the check callers make before ResolvePort).
  constexpr bool Contains(int port) const { return port >= 1 && port <= PortCount(); }

  // Board and channel of a port. Makes no range check: callers check the port first. Before
  // the library knows its boards (channelsPerCard 0) it divides by 1 rather than fault.
  constexpr PortAddress ResolvePort(int port) const {
    const int perCard = channelsPerCard > 0 ? channelsPerCard : 1;
    return {(port - 1) / perCard, (port - 1) % perCard};
  }

  // 0-based index into per-port tables: card x channelsPerCard + channel (the port number - 1).
  constexpr int PortIndex(int card, int channel) const { return card * channelsPerCard + channel; }
};

}  // namespace tellan
