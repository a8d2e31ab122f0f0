#pragma once
// Test fixture: a Library over a SharedBlock in a test buffer, on a SimulatedRuntime with the
// control thread's loop. The test plays the card side: it writes card events into the block
// (CardEvent) and, unless told otherwise, a small part advances every board's heartbeat every
// 2 ms as running firmware does.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/digit_codes.h"
#include "tellanlib200/channel/event_reader.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/periodic_timer.h"
#include "tellanlib200/platform/simulated_runtime.h"

namespace tellan::test {

using namespace std::chrono_literals;

// Gives `library` a SharedBlock of `cards` boards over `bytes`, its port numbering, cardSignal
// and the ports' timer start periods: what start-up prepares before the reader runs.
inline void PrepareLibrary(Library& library, std::vector<std::byte>& bytes, int cards = 1,
                           int channels = 4) {
  bytes.assign(block::SharedBlockSize(cards), std::byte{0});
  const std::vector<SharedBlock::BoardSetup> boards(
      static_cast<std::size_t>(cards),
      SharedBlock::BoardSetup{block::kBoxBoardType, static_cast<std::uint8_t>(channels), 0, 0});
  library.block.emplace(std::span<std::byte>(bytes));
  library.block->InitSharedBlock(1, boards);
  library.ports = {cards, channels};
  library.cardSignal = std::make_unique<Event>();
  for (PortEntry& entry : library.portTable) SetTimerStartPeriods(entry);
}

struct SimulatedLibrary {
  explicit SimulatedLibrary(int cards = 1, int channels = 4) : loop(runtime.CreateMessageLoop()) {
    PrepareLibrary(library, bytes, cards, channels);
    library.runtime = &runtime;
    heartbeat = runtime.StartPeriodicPart("card heartbeat", 2ms, [this] {
      for (int card = 0; card < library.ports.cardCount; ++card)
        library.block->AdvanceHeartbeat(card);
    });
  }

  ~SimulatedLibrary() {
    StopEventReader(library, runtime);
    StopPeriodicTimer(library, *loop);
  }

  // What start-up does for the reader and the timer (the NotifyWindow must be in place).
  void Start(bool withTimer = true) {
    {
      std::lock_guard lock(library.libraryLock);
      library.libraryRunning = true;
    }
    if (!StartEventReader(library, runtime)) throw std::runtime_error("reader did not start");
    if (withTimer) StartPeriodicTimer(library, *loop);
  }

  // The card side reports `code` on `port`'s channel and signals the host.
  void CardEvent(int port, CardEventCode code, std::uint16_t data = 0) {
    const PortAddress at = library.ports.ResolvePort(port);
    if (!library.block->PutCardEvent(at.card, at.channel, {0, CodeWord(code), data})) {
      throw std::runtime_error("event FIFO full");
    }
    library.cardSignal->Set();
  }
  void Digits(int port, const std::string& digits) {
    for (const char c : digits) {
      CardEvent(port, CardEventCode::kDigit, *DigitCode(c));
      runtime.AdvanceBy(1ms);  // one pass each
    }
  }

  PortEntry& Port(int port) { return *library.Port(port); }
  // The periodic timer's ticks since the start of the (virtual) clock.
  std::int64_t Ticks() const { return runtime.Now() / kTickInterval; }
  std::int64_t Ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(runtime.Now()).count();
  }

  SimulatedRuntime runtime;
  std::unique_ptr<MessageLoop> loop;
  std::vector<std::byte> bytes;
  Library library;
  PartId heartbeat{};
};

// A stand-in for the NotifyWindow that keeps every PortMessage it is given, with the tick of
// the periodic timer at which it came.
struct Posted {
  std::uint16_t code = 0;
  int port = 0;
  std::int32_t value = 0;
  friend bool operator==(const Posted&, const Posted&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Posted& p) {
    return os << "{" << p.code << " port " << p.port << " value " << p.value << "}";
  }
};

class PostedMessages final : public MessageTarget {
 public:
  explicit PostedMessages(SimulatedLibrary& sim) : sim_(sim), id_(sim.loop->RegisterTarget(*this)) {
    sim.library.loop = sim.loop.get();
    sim.library.notifyWindow = id_;
  }
  ~PostedMessages() override { sim_.loop->UnregisterTarget(id_); }

  void HandleMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override {
    if (msg != kPortMessage) return;
    messages_.push_back(
        {PortMessageCodeOf(wParam), PortMessagePortOf(wParam), static_cast<std::int32_t>(lParam)});
    ticks_.push_back(sim_.Ticks());
  }

  // Delivers what is queued, then hands over (and forgets) everything received so far.
  std::vector<Posted> Take() {
    sim_.loop->PumpPending();
    ticks_.clear();
    return std::exchange(messages_, {});
  }
  // The ticks at which the messages now held came (without pumping).
  std::vector<std::int64_t> TakeTicks() {
    messages_.clear();
    return std::exchange(ticks_, {});
  }

 private:
  SimulatedLibrary& sim_;
  TargetId id_;
  std::vector<Posted> messages_;
  std::vector<std::int64_t> ticks_;
};

}  // namespace tellan::test
