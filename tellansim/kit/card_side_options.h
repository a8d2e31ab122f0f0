#pragma once
// How a card side sets up its lines: the mode every line starts in, the far end's timing and the
// exchange's.
#include <optional>

#include "tellansim/exchange/virtual_exchange.h"
#include "tellansim/line/virtual_line.h"
#include "tellansim/trunk/sip_config.h"

namespace tellan::sim {

struct CardSideOptions {
  // Scripted: only injected events reach the cards (what the sequence tests script). Exchange:
  // the virtual exchange serves the lines and the cards' DSP reports what it hears.
  LineMode lines = LineMode::kScripted;
  FarEndTiming farEnd;
  ExchangeTiming exchange;
  // Samples each line keeps of what its channel played (VirtualLine::SetCaptureLimit).
  std::size_t captureLimit = VirtualLine::kDefaultCaptureLimit;
  // When set, a SIP trunk behind the exchange takes and places real calls (sip_trunk.h); only
  // on a runtime that keeps pace with the wall clock.
  std::optional<SipConfig> sip;
};

// The options of the kit the library embeds: every line served by the exchange.
inline CardSideOptions ExchangeCardSide() {
  CardSideOptions options;
  options.lines = LineMode::kExchange;
  return options;
}

}  // namespace tellan::sim
