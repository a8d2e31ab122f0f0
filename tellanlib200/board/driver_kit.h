#pragma once
// DriverKit: the PCI driver kit through which the library reaches the boards and the kernel
// plug-in that serves them ("KPTLIB").
//
// Every operation is a request on an open kit handle: the caller fills a record, the kit fills
// in its answer and returns a status word. The operations keep the kit's own names (the kit
// calls them WD_Version, WD_PciScanCards, ..., WD_KernelPlugInClose); the records are ours and
// carry the fields the library uses:
//   WD_CARD_REGISTER -> CardRegisterRecord, WD_INTERRUPT -> InterruptRecord,
//   WD_DMA -> DmaRecord, WD_KERNEL_PLUGIN -> KernelPlugInRecord, and the plug-in call record
//   -> KernelPlugInCallRecord.
//
// Board memory is NOT mapped into the process. A registered memory item's userAddress is an
// address in the kit's own space: read and write it with Transfer() and the memory-space
// commands (address = userAddress + byte offset). This keeps the side effects of register
// writes (holding and releasing a DSP) exact and every access thread-safe. I/O items are reached
// the same way with the port-space commands at portAddress + offset.
//
// Thread safety: every operation may be called from any thread. IntWait blocks the calling
// thread until an interrupt arrives or the interrupt is disabled; all other operations return
// promptly.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tellan {

class Runtime;

class Event;

// The kit device's name, as opened by the library.
inline constexpr std::string_view kKitDeviceName = "\\\\.\\WINDRVR6";
// The oldest kit version the library works with.
inline constexpr std::uint32_t kMinimumKitVersion = 801;

// An open kit handle; 0 is never a valid handle. Its value also goes into the shared block's
// header, hence 32 bits.
using KitHandle = std::uint32_t;
inline constexpr KitHandle kInvalidKitHandle = 0;

// Status word of every request. The library looks only at the fields each operation documents;
// the status tells a test why a request failed.
enum class KitStatus : std::uint32_t {
  kOk = 0,
  kInvalidHandle,     // the kit handle, card handle, interrupt, DMA or plug-in handle is unknown
  kInvalidParameter,  // a record field is out of range or inconsistent
  kNotFound,          // no such card, resource or plug-in
  kRefused,           // the kit declined (resource in use, refused registration, ...)
  kBusy,              // the interrupt is already enabled
};

// --- PCI bus ---------------------------------------------------------------------------------

struct PciSlot {
  std::uint32_t bus = 0;
  std::uint32_t slot = 0;
  std::uint32_t function = 0;
  friend bool operator==(const PciSlot&, const PciSlot&) = default;
};

struct KitVersion {
  std::uint32_t version = 0;  // e.g. 1100; the library needs kMinimumKitVersion or later
  std::string text;
};

// WD_PciScanCards: vendorId/deviceId in (0 matches any); cards out, in the kit's scan order.
struct PciScanRecord {
  std::uint32_t vendorId = 0;
  std::uint32_t deviceId = 0;
  std::vector<PciSlot> cards;
};

inline constexpr std::size_t kMaxResourceItems = 20;

enum class ResourceKind : std::uint32_t { kNone = 0, kInterrupt, kMemory, kIo };

// One resource of a card. Only the fields of the item's kind are meaningful.
struct ResourceItem {
  ResourceKind kind = ResourceKind::kNone;
  std::uint32_t bar = 0;  // memory and I/O items: the BAR number 0-5 this item serves

  // Memory items.
  std::uint64_t physicalAddress = 0;  // bus address (the card's BAR)
  std::uint64_t length = 0;           // bytes; I/O items use it too
  std::uint32_t kernelAddress = 0;    // filled by CardRegister: the kit's kernel mapping
  std::uint64_t userAddress = 0;      // filled by CardRegister: use with Transfer (see top)

  // I/O items.
  std::uint64_t portAddress = 0;

  // Interrupt items.
  std::uint32_t interruptNumber = 0;
  bool sharable = false;              // set by the caller before registering
  std::uint32_t interruptHandle = 0;  // filled by CardRegister; goes into InterruptRecord
};

struct CardResources {
  std::uint32_t itemCount = 0;
  std::array<ResourceItem, kMaxResourceItems> items{};
};

// WD_PciGetCardInfo: slot in; the card's resource items out (addresses as the card decodes them
// now; kernel and user addresses 0 until registered).
struct PciCardInfoRecord {
  PciSlot slot;
  CardResources card;
};

// WD_CardRegister / WD_CardUnregister. Registration maps the memory items (filling their
// kernelAddress and userAddress) and claims the interrupt (filling interruptHandle).
// cardHandle is 0 when the kit refused the registration.
struct CardRegisterRecord {
  CardResources card;
  std::uint32_t checkLockOnly = 0;  // non-zero: only check the resources are free, register nothing
  std::uint32_t cardHandle = 0;
};

// WD_PciConfigDump: reads or writes `buffer.size()` bytes of the card's configuration space
// starting at `offset`.
struct PciConfigDumpRecord {
  PciSlot slot;
  std::uint32_t offset = 0;
  std::span<std::uint8_t> buffer;
  bool write = false;
};

// WD_Transfer commands: one read or write of 8, 16 or 32 bits in port or memory space.
enum class TransferCommand : std::uint32_t {
  kReadPort8,
  kReadPort16,
  kReadPort32,
  kWritePort8,
  kWritePort16,
  kWritePort32,
  kReadMemory8,
  kReadMemory16,
  kReadMemory32,
  kWriteMemory8,
  kWriteMemory16,
  kWriteMemory32,
};

// One transfer. address: a port address (port commands) or a registered memory item's
// userAddress + offset (memory commands). value: in for writes, out for reads (zero-extended).
// A read from an address nothing answers at gives all ones of its width.
struct TransferRecord {
  std::uint64_t address = 0;
  TransferCommand command = TransferCommand::kReadPort8;
  std::uint32_t value = 0;
};

// --- Interrupts ------------------------------------------------------------------------------

inline constexpr std::uint32_t kInterruptLevelSensitive = 1;

// The interrupt's stopped flag after IntWait.
inline constexpr std::uint32_t kInterruptArrived = 0;
inline constexpr std::uint32_t kInterruptStopped = 1;      // disabled: the wait loop ends
inline constexpr std::uint32_t kInterruptInterrupted = 2;  // woken without an interrupt: wait again

// The kernel plug-in call the kit makes for every interrupt (message 555, data = board index).
struct InterruptPlugInCall {
  std::uint32_t pluginHandle = 0;  // 0: no plug-in call
  std::uint32_t message = 0;
  std::uint32_t data = 0;
};

// WD_IntEnable / WD_IntWait / WD_IntDisable. The kit runs no transfer commands at interrupt
// time; all interrupt work is the plug-in call's.
struct InterruptRecord {
  std::uint32_t handle = 0;   // interruptHandle of the registered interrupt item
  std::uint32_t options = 0;  // kInterruptLevelSensitive
  InterruptPlugInCall plugInCall;
  std::uint32_t stopped = 0;  // out of IntWait: kInterruptArrived, kInterruptStopped, ...
  std::uint32_t counter = 0;  // out of IntWait: interrupts since IntEnable
  std::uint32_t lost = 0;     // out of IntWait: interrupts that came while nobody waited
};

// --- DMA -------------------------------------------------------------------------------------

inline constexpr std::uint32_t kDmaKernelBuffer = 1;  // the kit allocates a contiguous buffer

struct DmaPage {
  std::uint64_t physicalAddress = 0;
  std::uint32_t length = 0;
};

// WD_DMALock: byteCount and options in; handle, addresses, byteCount and pages out.
// userAddress is the buffer in this process (aligned to at least 8 bytes, zero-filled);
// kernelAddress is the kit's 32-bit name for it, which the plug-in understands (message 0).
// Valid until WD_DMAUnlock with the same record.
struct DmaRecord {
  std::uint32_t handle = 0;
  std::uint8_t* userAddress = nullptr;
  std::uint32_t kernelAddress = 0;
  std::uint32_t byteCount = 0;
  std::uint32_t options = 0;
  std::uint32_t pageCount = 0;
  std::vector<DmaPage> pages;
};

// --- Kernel plug-in --------------------------------------------------------------------------

inline constexpr std::string_view kKernelPlugInName = "KPTLIB";

// WD_KernelPlugInOpen / WD_KernelPlugInClose: driverName in, handle out (0 when refused).
struct KernelPlugInRecord {
  std::uint32_t handle = 0;
  std::string driverName;
  std::string path;  // none
};

// WD_KernelPlugInCall. `data` carries the message's number or address (message 0: the DMA
// buffer's kernelAddress; 555: the board index; 4-12: the values of the conference methods;
// 1 and 2: unused). Message 13 hands over the cardSignal event in `signal`; the caller keeps the
// event alive until the plug-in is closed or its boards' interrupts are disabled.
// `result` is written by the plug-in; a call the kit refuses leaves it as it was.
struct KernelPlugInCallRecord {
  std::uint32_t pluginHandle = 0;
  std::uint32_t message = 0;
  std::uint32_t data = 0;
  Event* signal = nullptr;
  std::uint32_t result = 0;
};

// --- The kit ---------------------------------------------------------------------------------

class DriverKit {
 public:
  virtual ~DriverKit();

  // Opens the kit device by name (kKitDeviceName). Returns kInvalidKitHandle when it cannot be
  // opened. Closing a handle releases what was registered, locked or opened through it.
  virtual KitHandle OpenDevice(std::string_view deviceName) = 0;
  virtual void CloseDevice(KitHandle kit) = 0;

  virtual KitStatus Version(KitHandle kit, KitVersion& version) = 0;
  virtual KitStatus PciScanCards(KitHandle kit, PciScanRecord& scan) = 0;
  virtual KitStatus PciGetCardInfo(KitHandle kit, PciCardInfoRecord& info) = 0;
  virtual KitStatus CardRegister(KitHandle kit, CardRegisterRecord& card) = 0;
  virtual KitStatus CardUnregister(KitHandle kit, CardRegisterRecord& card) = 0;
  virtual KitStatus PciConfigDump(KitHandle kit, PciConfigDumpRecord& dump) = 0;
  virtual KitStatus Transfer(KitHandle kit, TransferRecord& transfer) = 0;

  // IntEnable returns kOk when the interrupt is now enabled. IntWait returns when an interrupt
  // arrives (stopped = kInterruptArrived) or the interrupt is disabled or was never enabled
  // (stopped = kInterruptStopped). IntDisable wakes a pending IntWait with kInterruptStopped.
  virtual KitStatus IntEnable(KitHandle kit, InterruptRecord& interrupt) = 0;
  virtual KitStatus IntWait(KitHandle kit, InterruptRecord& interrupt) = 0;
  virtual KitStatus IntDisable(KitHandle kit, InterruptRecord& interrupt) = 0;

  virtual KitStatus DMALock(KitHandle kit, DmaRecord& dma) = 0;
  virtual KitStatus DMAUnlock(KitHandle kit, DmaRecord& dma) = 0;

  virtual KitStatus KernelPlugInOpen(KitHandle kit, KernelPlugInRecord& plugin) = 0;
  virtual KitStatus KernelPlugInCall(KitHandle kit, KernelPlugInCallRecord& call) = 0;
  virtual KitStatus KernelPlugInClose(KitHandle kit, KernelPlugInRecord& plugin) = 0;
};

// Width in bits (8, 16, 32) and direction of a transfer command.
constexpr unsigned TransferWidth(TransferCommand c) { return 8u << (static_cast<unsigned>(c) % 3); }
constexpr bool IsTransferWrite(TransferCommand c) { return static_cast<unsigned>(c) % 6 >= 3; }
constexpr bool IsMemoryTransfer(TransferCommand c) { return c >= TransferCommand::kReadMemory8; }

// The kit the library uses when the application gives it none. Defined by the kit
// implementation linked in: tellan_sim, the simulated installation, is the embedded default.
std::unique_ptr<DriverKit> CreateDefaultDriverKit();
// The same, with the boards' card side (their DSPs and the phone lines behind them) stepping on
// `runtime`: what a control uses, so that its boards answer in its own time.
std::unique_ptr<DriverKit> CreateDefaultDriverKit(std::shared_ptr<Runtime> runtime);
// The same with a SIP trunk behind the lines, configured by the file `sipConfigFile` ("" none).
// Null (after a message on standard error naming the file, the line and the problem) when the
// file is wrong or the trunk cannot listen.
std::unique_ptr<DriverKit> CreateDefaultDriverKit(std::shared_ptr<Runtime> runtime,
                                                  const std::string& sipConfigFile);

}  // namespace tellan
