/*
 * Runs one card engine per board as a periodic part of the runtime, and maps port numbers to a
 * board and channel. The engines reach the world through callbacks that hold it by reference, so
 * it must outlive them.
 */
#include "tellansim/card_side.h"

#include <stdexcept>
#include <string>

namespace tellan::sim {

CardSide::CardSide(SimWorld& world, std::shared_ptr<Runtime> runtime, FarEndTiming timing)
    : world_(world), runtime_(std::move(runtime)) {
  if (!runtime_) throw std::invalid_argument("CardSide needs a runtime");
  for (std::size_t b = 0; b < world_.BoardCount(); ++b) {
    CardEngine::Board board;
    board.boardType = BoardTypeOfDevice(world_.Board(b).deviceId);
    board.link = [&world = world_, b] { return world.Link(b); };
    board.raiseInterrupt = [&world = world_, b] { return world.RaiseInterrupt(b); };
    engines_.push_back(std::make_unique<CardEngine>(std::move(board), timing));
  }
  for (std::size_t b = 0; b < engines_.size(); ++b) {
    // The bare pointer stays good because engines_ owns each engine on the heap. Parts start only
    // once all engines are built.
    CardEngine* engine = engines_[b].get();
    parts_.push_back(runtime_->StartPeriodicPart("card engine " + std::to_string(b), kCardStepPeriod,
                                                 [engine] { engine->Step(); }));
  }
}

CardSide::~CardSide() {
  // The periodic steps use bare engine pointers, so they are stopped here, before the members are
  // destroyed.
  for (PartId part : parts_) runtime_->StopPart(part);
}

CardEngine& CardSide::Engine(std::size_t board) { return *engines_.at(board); }

std::optional<CardSide::PortPlace> CardSide::Port(int port) {
  if (port < 1) return std::nullopt;
  for (std::size_t b = 0; b < engines_.size(); ++b) {
    const int index = world_.Link(b).cardIndex;
    const int channels = engines_[b]->ChannelCount();
    // Ports count from 1 in card index order: with 16 channels a board, port 18 is channel 1 of
    // card index 1. A board with a negative index has no ports.
    if (index < 0 || index != (port - 1) / channels) continue;
    const int channel = (port - 1) % channels;
    return PortPlace{b, channel, engines_[b].get(), &engines_[b]->Line(channel)};
  }
  return std::nullopt;
}

std::unique_ptr<SimDriverKit> MakeSimulatedDriverKit(std::shared_ptr<Runtime> runtime,
                                                     const Installation& installation) {
  auto world = std::make_shared<SimWorld>(installation);
  world->AttachCardSide(std::move(runtime));
  return std::make_unique<SimDriverKit>(std::move(world));
}

}  // namespace tellan::sim
