/*
 * Stops and starts a board's DSP and turns off its interrupt through the PLX bridge, with the PLX
 * 9080 registers for a box board and the PLX 9050 ones otherwise.
 */
#include "tellanlib200/board/dsp_control.h"

#include "tellanlib200/board/board_models.h"

namespace tellan {

void HoldDsp(const BoardHandle& board) {
  if (board.boardType == kBoxPciType) {
    ChangeBridgeBits(board, plx9080::kUserOutput, 16, plx9080::kHoldDsp, 0);
  } else {
    // The two bridges work in opposite senses: the 9080 bit holds the DSP when set, the 9050 bit
    // releases it when set, so holding clears it here.
    ChangeBridgeBits(board, plx9050::kControl, 32, 0, plx9050::kReleaseDsp);
  }
}

void ReleaseDsp(const BoardHandle& board) {
  if (board.boardType == kBoxPciType) {
    ChangeBridgeBits(board, plx9080::kUserOutput, 16, 0, plx9080::kHoldDsp);
  } else {
    ChangeBridgeBits(board, plx9050::kControl, 32, plx9050::kReleaseDsp, 0);
  }
}

void QuietBoardInterrupt(const BoardHandle& board) {
  if (board.boardType == kBoxPciType) {
    ChangeBridgeBits(board, plx9080::kInterruptControl, 32, 0,
                     plx9080::kPciInterruptEnable | plx9080::kLocalInterruptEnable);
  } else {
    ChangeBridgeBits(board, plx9050::kInterruptControl, 32, 0,
                     plx9050::kLocalInterrupt1Enable | plx9050::kInterruptControlBit2 |
                         plx9050::kLocalInterrupt2Enable);
  }
}

void PrepareDownload(const BoardHandle& board) {
  // The DSP is stopped before its interrupt enables are cleared.
  HoldDsp(board);
  QuietBoardInterrupt(board);
}

void MaskLocalInterrupt(const BoardHandle& board) {
  // Unlike the else branches above, this matches one type exactly and leaves the others untouched.
  if (board.boardType == kSingleLinePciType) {
    ChangeBridgeBits(board, plx9050::kInterruptControl, 32, 0, plx9050::kLocalInterrupt1Enable);
  }
}

}  // namespace tellan
