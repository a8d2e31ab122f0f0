#pragma once
// The board models the library serves, the PCI ids it searches for, and the PLX bridge
// registers and bits it drives (BAR 0 of every board). One table of what the bridge means to us:
//
//   model (type)          device   register  width  bits used
//   box PCI (1)           0x9080   0x68      32     8 PCI interrupt enable, 11 local input enable
//                                  0x6E      16     0 USERO: 1 holds the DSP, 0 releases it
//   single-line PCI (2)   0x9050   0x4C      32     0 LINTi1 enable, 2, 3 LINTi2 enable,
//                         0x9052                    6 PCI interrupt enable
//                                  0x50      32     2 USER0 data: 0 holds the DSP, 1 releases it
//
// BAR 2 of every board is the DSP memory window: DSP word a is reached with 16-bit accesses at
// byte offset 4 x a.
#include <cstdint>

namespace tellan {

inline constexpr std::uint32_t kPlxVendor = 0x10B5;
inline constexpr std::uint32_t kDeviceBoxPci = 0x9080;
inline constexpr std::uint32_t kDeviceSingleLinePci = 0x9050;
// A later bridge of the single-line model; searched only when no 0x9050 is found.
inline constexpr std::uint32_t kDeviceSingleLinePci52 = 0x9052;

// Board type codes (the CardType property's values for the PCI models).
inline constexpr int kBoxPciType = 1;
inline constexpr int kSingleLinePciType = 2;

// The library serves ten boards at most (its shared block and board table have ten places);
// a bus with more is served by its first ten in the kit's scan order.
inline constexpr int kMaxServedBoards = 10;

// Board type of a device id: 1, 2, or 0 for a device that is none of ours.
constexpr int BoardTypeOfDevice(std::uint32_t deviceId) {
  if (deviceId == kDeviceBoxPci) return kBoxPciType;
  if (deviceId == kDeviceSingleLinePci || deviceId == kDeviceSingleLinePci52) {
    return kSingleLinePciType;
  }
  return 0;
}

constexpr int ChannelsPerBoard(int boardType) {
  return boardType == kBoxPciType ? 4 : boardType == kSingleLinePciType ? 1 : 0;
}

inline constexpr int kBarBridge = 0;      // the bridge's registers
inline constexpr int kBarDspWindow = 2;   // the DSP memory window
inline constexpr int kBarLocalSpace = 3;  // single-line models: takes part in the 0x9050 exchange

namespace plx9080 {
inline constexpr std::uint32_t kInterruptControl = 0x68;  // 32-bit
inline constexpr std::uint32_t kPciInterruptEnable = 1u << 8;
inline constexpr std::uint32_t kLocalInterruptEnable = 1u << 11;
inline constexpr std::uint32_t kUserOutput = 0x6E;  // 16-bit: upper half of the control at 0x6C
inline constexpr std::uint32_t kHoldDsp = 1u << 0;
}  // namespace plx9080

namespace plx9050 {
inline constexpr std::uint32_t kInterruptControl = 0x4C;  // 32-bit
inline constexpr std::uint32_t kLocalInterrupt1Enable = 1u << 0;
inline constexpr std::uint32_t kInterruptControlBit2 = 1u << 2;
inline constexpr std::uint32_t kLocalInterrupt2Enable = 1u << 3;
inline constexpr std::uint32_t kPciInterruptEnable = 1u << 6;
inline constexpr std::uint32_t kControl = 0x50;        // 32-bit
inline constexpr std::uint32_t kReleaseDsp = 1u << 2;  // USER0 data
// Configuration offsets of BAR 0 and BAR 3, rewritten by the 0x9050's address exchange.
inline constexpr std::uint32_t kConfigBar0 = 0x10;
inline constexpr std::uint32_t kConfigBar3 = 0x1C;
}  // namespace plx9050

}  // namespace tellan
