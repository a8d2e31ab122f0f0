// Per-sample and per-frame costs behind the conversions and the streaming: mu-law both ways,
// the replay filter, and one GSM frame each way.
#include <benchmark/benchmark.h>

#include <vector>

#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/replay_filter.h"

namespace {

// Multiplies in size_t and keeps the low 16 bits, so the values jump across the whole int16_t
// range instead of rising slowly: index 4 gives 31676, index 5 gives 39595, which wraps to -25941.
// The input is the same on every run.
std::vector<int16_t> Ramp(size_t n) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(i * 7919);
  return v;
}

void BM_MuLawEncode(benchmark::State& state) {
  const std::vector<int16_t> in = Ramp(8192);
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i) out[i] = tellan::MuLawEncode(in[i]);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts samples, not passes: each iteration adds 8192 items, so the reported rate is per
  // sample.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_MuLawEncode);

void BM_MuLawExpand(benchmark::State& state) {
  std::vector<uint8_t> in(8192);
  // 31 is odd, so every 256 consecutive entries hit each table index exactly once, wrapping as at
  // i = 9, where 279 becomes 23.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 31);
  std::vector<int16_t> out(in.size());
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i) out[i] = tellan::MuLawTable[in[i]];
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_MuLawExpand);

void BM_ReplayFilter(benchmark::State& state) {
  const std::vector<int16_t> in = Ramp(8192);
  // Built once outside the timed loop, so any state it holds runs on from one pass to the next.
  tellan::ReplayFilter filter;
  int16_t last = 0;
  for (auto _ : state) {
    for (int16_t x : in) last = filter(x);
    benchmark::DoNotOptimize(last);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_ReplayFilter);

void BM_GsmEncodeFrame(benchmark::State& state) {
  auto codec = tellan::GsmCodec::Create();
  tellan::GsmBlock block;
  // One GSM frame covers 160 samples, 20 ms at 8000/s; no item count is set, so an iteration's
  // time is the cost of one frame.
  const std::vector<int16_t> in = Ramp(160);
  std::copy(in.begin(), in.end(), block.begin());
  tellan::GsmFrame frame;
  for (auto _ : state) {
    codec->Encode(block, frame);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_GsmEncodeFrame);

void BM_GsmDecodeFrame(benchmark::State& state) {
  auto codec = tellan::GsmCodec::Create();
  tellan::GsmBlock block;
  const std::vector<int16_t> in = Ramp(160);
  std::copy(in.begin(), in.end(), block.begin());
  tellan::GsmFrame frame;
  // Encoded once, untimed, to give the decoder a real frame; the loop may then overwrite block,
  // since only frame is read again.
  codec->Encode(block, frame);
  for (auto _ : state) {
    codec->Decode(frame, block);
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_GsmDecodeFrame);

}  // namespace

BENCHMARK_MAIN();
