#pragma once
// A test acting as the host of one card engine: a shared block in a test buffer, the engine
// stepping every 2 ms on a simulated runtime, and every card event read right after the step
// that wrote it, stamped with the card time it was seen at.
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/command_codes.h"
#include "tellanlib200/channel/shared_block.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellansim/card/card_engine.h"

namespace tellan::sim::test {

using std::chrono::milliseconds;

struct SeenEvent {
  milliseconds at;
  int channel;
  EventEntry event;
};

class CardHost {
 public:
  // One board of `boardType` at index 0, its lines in `mode`.
  explicit CardHost(int boardType = block::kBoxBoardType, LineMode mode = LineMode::kExchange) {
    buffer_ = std::make_shared<DmaBuffer>(block::SharedBlockSize(1), 0x1000);
    block_.emplace(std::as_writable_bytes(buffer_->bytes()));
    const std::uint8_t channels = boardType == block::kBoxBoardType ? 4 : 1;
    const SharedBlock::BoardSetup setup{static_cast<std::uint8_t>(boardType), channels, 0, 0};
    block_->InitSharedBlock(7, std::span(&setup, 1));
    CardEngine::Board board;
    board.boardType = boardType;
    board.link = [this] { return CardLink{true, 1, 0, buffer_, nullptr, false}; };
    board.raiseInterrupt = [] { return true; };
    engine_ = std::make_unique<CardEngine>(std::move(board));
    for (int ch = 0; ch < engine_->ChannelCount(); ++ch) engine_->Line(ch).SetMode(mode);
    part_ = runtime_.StartPeriodicPart("card", std::chrono::milliseconds(2), [this] {
      engine_->Step();
      if (afterStep) afterStep();
    });
  }
  ~CardHost() { runtime_.StopPart(part_); }

  void Send(int channel, CommandCode code, std::vector<std::uint16_t> data = {}) {
    block_->PutCommand(0, channel, CodeWord(code), data);
  }

  milliseconds Now() const { return std::chrono::duration_cast<milliseconds>(runtime_.Now()); }

  void Run(milliseconds duration) {
    const milliseconds end = Now() + duration;
    while (Now() < end) {
      runtime_.AdvanceBy(std::chrono::milliseconds(2));
      for (int ch = 0; ch < engine_->ChannelCount(); ++ch) {
        while (const auto e = block_->ReadCardEvent(0, ch)) seen.push_back({Now(), ch, *e});
      }
    }
  }

  // The events of `code` seen so far on `channel`.
  std::vector<SeenEvent> Seen(CardEventCode code, int channel = 0) const {
    std::vector<SeenEvent> out;
    for (const SeenEvent& s : seen) {
      if (s.event.code == CodeWord(code) && s.channel == channel) out.push_back(s);
    }
    return out;
  }
  // The data words of the events of `code` on `channel`.
  std::vector<std::uint16_t> Data(CardEventCode code, int channel = 0) const {
    std::vector<std::uint16_t> out;
    for (const SeenEvent& s : Seen(code, channel)) out.push_back(s.event.data);
    return out;
  }

  CardEngine& Engine() { return *engine_; }
  VirtualLine& Line(int channel = 0) { return engine_->Line(channel); }
  SharedBlock& Block() { return *block_; }

  std::vector<SeenEvent> seen;
  std::function<void()> afterStep;  // runs after every card step

 private:
  SimulatedRuntime runtime_;
  std::shared_ptr<DmaBuffer> buffer_;
  std::optional<SharedBlock> block_;
  std::unique_ptr<CardEngine> engine_;
  PartId part_ = PartId::kNone;
};

}  // namespace tellan::sim::test
