#pragma once
// The PLX bridge registers the simulated boards model (BAR 0, and BAR 1 as its I/O alias), and
// the boards' BAR layout.
#include <cstdint>

namespace tellan::sim {

// Box model, PCI 9080.
inline constexpr std::uint32_t kPlx9080RegisterBytes = 0x100;
inline constexpr std::uint32_t kPlx9080Intcsr = 0x68;  // interrupt control/status
inline constexpr std::uint32_t kPlx9080PciIntEnable = 1u << 8;
inline constexpr std::uint32_t kPlx9080LocalIntEnable = 1u << 11;
inline constexpr std::uint32_t kPlx9080Cntrl = 0x6C;        // control; 0x6E is its upper half
inline constexpr std::uint32_t kPlx9080UserOut = 1u << 16;  // USERO: 1 holds the DSP

// Single-line models, PCI 9050 / 9052.
inline constexpr std::uint32_t kPlx9050RegisterBytes = 0x80;
inline constexpr std::uint32_t kPlx9050Intcsr = 0x4C;
inline constexpr std::uint32_t kPlx9050Lint1Enable = 1u << 0;
inline constexpr std::uint32_t kPlx9050Lint1Status = 1u << 2;
inline constexpr std::uint32_t kPlx9050Lint2Enable = 1u << 3;
inline constexpr std::uint32_t kPlx9050PciIntEnable = 1u << 6;
inline constexpr std::uint32_t kPlx9050Cntrl = 0x50;
inline constexpr std::uint32_t kPlx9050User0Data = 1u << 2;  // USER0: 0 holds the DSP

// BARs of every board: 0 bridge registers (memory), 1 the same registers (I/O), 2 the DSP
// memory window (DSP word a at byte 4 * a, 16-bit accesses); single-line boards add 3, a small
// local memory whose address takes part in the 9050's BAR exchange.
inline constexpr int kBarRegisters = 0;
inline constexpr int kBarRegistersIo = 1;
inline constexpr int kBarDspWindow = 2;
inline constexpr int kBarLocal = 3;
inline constexpr std::uint32_t kDspWindowBytes = 0x20000;
inline constexpr std::uint32_t kDspWords = kDspWindowBytes / 4;
inline constexpr std::uint32_t kLocalBytes = 0x80;

}  // namespace tellan::sim
