/*
 * Gives each SpanDSP state type its matching free function by overload, and runs the library's
 * one-time R2 MF set-up.
 */
#include "tellansim/signals/spandsp_states.h"

#include <mutex>
#include <spandsp.h>

namespace tellan::sim {

void SpanDspFree::operator()(r2_mf_rx_state_s* s) const { r2_mf_rx_free(s); }
void SpanDspFree::operator()(r2_mf_tx_state_s* s) const { r2_mf_tx_free(s); }
void SpanDspFree::operator()(tone_gen_state_s* s) const { tone_gen_free(s); }
void SpanDspFree::operator()(tone_gen_descriptor_s* s) const { tone_gen_descriptor_free(s); }
void SpanDspFree::operator()(awgn_state_s* s) const { awgn_free(s); }

void PrepareSpanDsp() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Null makes the library allocate the state; 1 and 0 pick the forward and backward directions.
    r2_mf_rx_free(r2_mf_rx_init(nullptr, 1, nullptr, nullptr));
    r2_mf_rx_free(r2_mf_rx_init(nullptr, 0, nullptr, nullptr));
    r2_mf_tx_free(r2_mf_tx_init(nullptr, 1));
  });
}

}  // namespace tellan::sim
