#pragma once
// CardSide: the card side of a whole simulated installation and the exchange behind it. One
// CardEngine per board of a SimWorld and one VirtualExchange serving the lines of every board,
// stepped every 2 ms of sound by one periodic part of a Runtime: each engine in bus order, then
// the exchange, so sound crosses the exchange from one line to another in one step. The real
// runtime keeps pace with the wall clock, the simulated one with its virtual clock,
// deterministically.
//
// An engine works only while its board's DSP runs with a block and a board index known (see
// CardEngine); the part ticks from construction to destruction. Every line starts in the mode
// of the options: scripted unless told (the tests' far end), exchange for the kit the library
// embeds (MakeSimulatedDriverKit).
//
// Where waking costs the host real work (the real runtime), the card side runs its steps a few
// at a time: while it works, five full steps every 10 ms (kBusyStride); once every engine had a
// quiet step (nothing played, sent, heard or recorded, no command, event or interrupt), a wake
// every 20 ms (kQuietStride). Of the steps of a quiet wake only the first is full; the others,
// while it stays quiet, only count (CardEngine::RepeatStep), since nothing had the time to
// reach the card between them. A command written to a busy card waits at most 10 ms, to a
// quiet one 20 ms. A wake costs far more than a step here (the timer, the thread's switch,
// caches gone cold): 40 ports streaming cost the card side about 45 ms of CPU a second at two
// steps a wake, 32 at five. On the simulated runtime every step keeps its own point of time and
// is a full step. Both serve the host every 40 ms (kServiceInterruptSteps).
//
// With a SIP configuration in the options, a SipTrunk behind the exchange takes and places real
// calls; the constructor throws SipTrunkError when it cannot listen.
//
// SimWorld::AttachCardSide makes the world own one; MakeSimulatedDriverKit builds a kit whose
// world has one. Construct and destroy on a thread the runtime accepts for starting and stopping
// parts (the simulated runtime: its own thread).
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "tellanlib200/platform/runtime.h"
#include "tellansim/card/card_engine.h"
#include "tellansim/kit/card_side_options.h"
#include "tellansim/kit/installation.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"
#include "tellansim/trunk/sip_trunk.h"

namespace tellan::sim {

// The period of a card step: 16 samples at 8000 samples per second.
inline constexpr std::chrono::microseconds kCardStepPeriod{2000};
// Steps per wake while every engine is quiet, where waking costs (20 ms).
inline constexpr int kQuietStride = 10;
// Steps per wake otherwise, where waking costs (10 ms): five full steps back to back. The rings
// hold far more than that (the play ring 400 entries, the record ring 120), and the host is
// served every 40 ms anyway.
inline constexpr int kBusyStride = 5;

class CardSide {
 public:
  // Engines for every board of `world`, stepping on `runtime`. The world must outlive this.
  CardSide(SimWorld& world, std::shared_ptr<Runtime> runtime, CardSideOptions options = {});
  ~CardSide();
  CardSide(const CardSide&) = delete;
  CardSide& operator=(const CardSide&) = delete;

  std::size_t BoardCount() const { return engines_.size(); }
  // The engine of the board at bus position `board` (std::out_of_range otherwise).
  CardEngine& Engine(std::size_t board);
  VirtualExchange& Exchange() { return *exchange_; }
  // The SIP trunk behind the exchange, when the options gave one (null otherwise).
  SipTrunk* Trunk() { return trunk_.get(); }
  // Every line of every board into `mode`.
  void SetLineMode(LineMode mode);

  // Where a library port (1-based) lives: the board the library gave index (port - 1) / n and
  // channel (port - 1) mod n, n being the channel count of the boards it uses. Nullopt when no
  // board has that index (the library has not enabled its interrupt yet) or the port is < 1.
  struct PortPlace {
    std::size_t board = 0;  // bus position
    int channel = 0;
    CardEngine* engine = nullptr;
    VirtualLine* line = nullptr;
  };
  std::optional<PortPlace> Port(int port);

 private:
  SimWorld& world_;
  std::shared_ptr<Runtime> runtime_;
  std::vector<std::unique_ptr<CardEngine>> engines_;
  std::unique_ptr<VirtualExchange> exchange_;
  std::unique_ptr<SipTrunk> trunk_;  // goes before the exchange: it hangs up its calls there
  PartId part_ = PartId::kNone;
  int quietStride_ = 1;  // kQuietStride where waking costs
  int busyStride_ = 1;   // kBusyStride where waking costs
  int stride_ = 1;       // steps the next tick runs (the part's own thread)
};

// A simulated kit whose world has a card side on `runtime`: the boards of `installation` come to
// life when the library starts them, their lines served by the exchange unless the options say
// otherwise. The kit's world() reaches the card side.
std::unique_ptr<SimDriverKit> MakeSimulatedDriverKit(std::shared_ptr<Runtime> runtime,
                                                     const Installation& installation,
                                                     CardSideOptions options = ExchangeCardSide());

}  // namespace tellan::sim
