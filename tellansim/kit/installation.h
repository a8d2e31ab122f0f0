#pragma once
// The description of a simulated installation: which boards sit on the PCI bus, in scan order,
// and which faults the kit and each board show.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellan::sim {

inline constexpr std::uint16_t kPlxVendorId = 0x10B5;
inline constexpr std::uint16_t kDeviceBox = 0x9080;         // box PCI model, four lines
inline constexpr std::uint16_t kDeviceSingleLine = 0x9050;  // single-line PCI model
inline constexpr std::uint16_t kDeviceSingleLine52 = 0x9052;

// Board type code of a device id: 1 box PCI, 2 single-line PCI, 0 unknown.
int BoardTypeOfDevice(std::uint16_t deviceId);
int ChannelsOfDevice(std::uint16_t deviceId);

// One board on the bus: its model (the device id) and the faults it shows.
struct BoardModel {
  BoardModel(std::uint16_t id = kDeviceBox) : deviceId(id) {}  // NOLINT: {0x9080} reads as a board

  std::uint16_t deviceId;
  // Faults for tests.
  bool noInterruptItem = false;     // the card reports no interrupt resource
  bool refuseRegistration = false;  // the kit refuses to register the card
  std::optional<std::uint32_t>
      badWord;  // DSP word address whose cell does not keep what is written
  // Single-line models: put BAR 3 at an address with bit 7 set.
  bool bar3AddressBit7 = false;
};

struct KitFaults {
  bool deviceMissing = false;      // the kit device cannot be opened
  std::uint32_t version = 1100;    // what Version() reports
  bool dmaByteCountZero = false;   // DMALock answers with a byte count of 0
  bool dmaNoHandle = false;        // DMALock answers without a handle
  bool plugInOpenRefused = false;  // KernelPlugInOpen answers with handle 0
};

struct Installation {
  std::vector<BoardModel> boards;
  KitFaults faults;
};

// Two box boards and one single-line board (0x9050).
Installation DefaultInstallation();

// Parses a comma-separated list of device ids in scan order, in hex with or without "0x"
// ("9080,9080,9050"). An empty text means no boards. Nullopt when an entry is not one of our
// boards, or when there are more than kMaxSimulatedBoards.
inline constexpr std::size_t kMaxSimulatedBoards = 32;
std::optional<Installation> ParseBoardList(std::string_view text);

// The installation named by TELLAN_SIM_BOARDS, or the default one when it is unset. A value that
// does not parse is reported on standard error and the default installation is used.
Installation InstallationFromEnvironment();

}  // namespace tellan::sim
