#pragma once
// SpanDSP states owned by the simulated card side and the exchange, each behind a unique_ptr
// that frees it with SpanDSP's own function.
//
// SpanDSP fills some shared tables, without a lock, the first time an R2 MF receiver or sender
// is made. PrepareSpanDsp() makes one of each once per process (under
// std::call_once); every maker here calls it first, so card sides stepping on different threads
// never race on those tables.
//
// Only the .cpp files include <spandsp.h>: its macros stay out of the headers.
#include <memory>

struct r2_mf_rx_state_s;
struct r2_mf_tx_state_s;
struct tone_gen_state_s;
struct tone_gen_descriptor_s;
struct awgn_state_s;

namespace tellan::sim {

struct SpanDspFree {
  void operator()(r2_mf_rx_state_s* s) const;
  void operator()(r2_mf_tx_state_s* s) const;
  void operator()(tone_gen_state_s* s) const;
  void operator()(tone_gen_descriptor_s* s) const;
  void operator()(awgn_state_s* s) const;
};

template <typename T>
using SpanDspPtr = std::unique_ptr<T, SpanDspFree>;

void PrepareSpanDsp();

}  // namespace tellan::sim
