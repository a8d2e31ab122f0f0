// The two readers of DSP firmware text on any text: the simulated DSP's Intel HEX parser, and the
// library's firmware loader writing into a simulated board's DSP memory window and verifying.
// Neither reads outside the text nor writes outside the window; a plain image that downloaded
// verifies.
#include <algorithm>
#include <memory>

#include "fuzz/fuzz_input.h"
#include "tellanlib200/board/board_discovery.h"
#include "tellanlib200/board/board_models.h"
#include "tellanlib200/board/dsp_control.h"
#include "tellanlib200/startup/firmware_loader.h"
#include "tellansim/card/intel_hex.h"
#include "tellansim/kit/plx_bridge.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"

namespace {

// One simulated box board, opened and held for downloads, for the whole run.
struct Board {
  Board() {
    world = std::make_shared<tellan::sim::SimWorld>(
        tellan::sim::Installation{{tellan::sim::BoardModel{tellan::sim::kDeviceBox}}, {}});
    kit = std::make_unique<tellan::sim::SimDriverKit>(world);
    handle = tellan::OpenBoard(*kit, tellan::kPlxVendor, tellan::sim::kDeviceBox, 0, true);
    FUZZ_CHECK(handle != nullptr);
    tellan::PrepareDownload(*handle);
  }
  std::shared_ptr<tellan::sim::SimWorld> world;
  std::unique_ptr<tellan::sim::SimDriverKit> kit;
  std::unique_ptr<tellan::BoardHandle> handle;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Board board;
  const std::string_view text = tellan::fuzz::AsText(data, size);

  const auto parsed = tellan::sim::ParseIntelHex(text);
  if (parsed) {
    FUZZ_CHECK(parsed->dataRecords <= parsed->records && parsed->badChecksums <= parsed->records);
    FUZZ_CHECK(parsed->words.size() * 4 <= size);
  }

  using tellan::FirmwareMode;
  const tellan::FirmwareLoadResult loaded =
      tellan::LoadFirmware(FirmwareMode::kDownload, *board.handle, text);
  FUZZ_CHECK(loaded.words * 4 <= size && loaded.records * 9 <= size);
  const tellan::FirmwareLoadResult verified =
      tellan::LoadFirmware(FirmwareMode::kVerify, *board.handle, text);
  // One data record and the end-of-file record, read alike by both: every word the download
  // wrote inside the window verifies.
  if (loaded.ok && parsed && parsed->records == 2 && parsed->dataRecords == 1 &&
      loaded.records == 2 && loaded.words == parsed->words.size() &&
      std::all_of(parsed->words.begin(), parsed->words.end(), [](const tellan::sim::HexWord& w) {
        return 4 * w.address < tellan::sim::kDspWindowBytes;
      })) {
    FUZZ_CHECK(verified.ok && verified.words == loaded.words);
  }
  return 0;
}
