#pragma once
// Holding and releasing a board's DSP and quieting its interrupt through the PLX bridge
// (board_models.h has the registers). Every change reads the register, changes the named bits
// and writes it back at the same width.
#include "tellanlib200/board/board_handle.h"

namespace tellan {

// Box PCI: set bit 0 of 0x6E. Single-line PCI: clear bit 2 of 0x50. The DSP stops at once.
void HoldDsp(const BoardHandle& board);
// Box PCI: clear bit 0 of 0x6E. Single-line PCI: set bit 2 of 0x50. The DSP starts from its
// memory.
void ReleaseDsp(const BoardHandle& board);
// Before a download, so that a held board raises nothing. Box PCI: clear bits 8 and 11 of
// 0x68. Single-line PCI: clear bits 0, 2 and 3 of 0x4C.
void QuietBoardInterrupt(const BoardHandle& board);
// Hold + quiet: how a board is prepared for a firmware download.
void PrepareDownload(const BoardHandle& board);
// Single-line PCI only: clear bit 0 of 0x4C (local interrupt input 1), which shutdown and
// restart do after holding the DSP. Nothing on a box board.
void MaskLocalInterrupt(const BoardHandle& board);

}  // namespace tellan
