/*
 * Builds one engine per board, gathers all their lines into one exchange and drives both from a
 * single periodic part. Lines are numbered in bus order, while library ports follow the index the
 * library gives each board, so the two are translated at each lookup. Each tick runs a batch of
 * steps and then picks the size of the next batch from how quiet the engines were.
 */
#include "tellansim/kit/card_side.h"

#include <stdexcept>
#include <string>

namespace tellan::sim {

CardSide::CardSide(SimWorld& world, std::shared_ptr<Runtime> runtime, CardSideOptions options)
    : world_(world), runtime_(std::move(runtime)) {
  if (!runtime_) throw std::invalid_argument("CardSide needs a runtime");
  std::vector<VirtualLine*> lines;
  // Runs parallel to lines: entry i tells where lines[i] sits, which lets portOfLine work from the
  // line number alone.
  std::vector<std::pair<std::size_t, int>> places;  // board and channel of each line
  for (std::size_t b = 0; b < world_.BoardCount(); ++b) {
    CardEngine::Board board;
    board.boardType = BoardTypeOfDevice(world_.Board(b).deviceId);
    board.link = [&world = world_, b] { return world.Link(b); };
    board.raiseInterrupt = [&world = world_, b] { return world.RaiseInterrupt(b); };
    engines_.push_back(std::make_unique<CardEngine>(std::move(board), options.farEnd));
    for (int ch = 0; ch < engines_.back()->ChannelCount(); ++ch) {
      VirtualLine& line = engines_.back()->Line(ch);
      line.SetMode(options.lines);
      line.SetCaptureLimit(options.captureLimit);
      lines.push_back(&line);
      places.emplace_back(b, ch);
    }
  }
  // A line serves the port of the board index the library gave its board.
  auto portOfLine = [&world = world_, places, this](std::size_t line) {
    // The index is read on each call because the library assigns it later; until then the port is
    // 0. With four channels, index 1 and channel 2 give 1 * 4 + 2 + 1 = port 7.
    const auto [board, channel] = places.at(line);
    const int index = world.Link(board).cardIndex;
    return index < 0 ? 0 : index * engines_[board]->ChannelCount() + channel + 1;
  };
  exchange_ =
      std::make_unique<VirtualExchange>(std::move(lines), std::move(portOfLine), options.exchange);
  if (options.sip) trunk_ = std::make_unique<SipTrunk>(*exchange_, *options.sip);
  quietStride_ = runtime_->WakingCosts() ? kQuietStride : 1;
  busyStride_ = runtime_->WakingCosts() ? kBusyStride : 1;
  part_ = runtime_->StartStridedPart("card side", kCardStepPeriod, [this] {
    // stride_ still holds what the previous tick returned, so the steps run here make up for the
    // periods waited. The first tick runs one.
    for (int step = 0; step < stride_; ++step) {
      for (const auto& engine : engines_) {
        if (step == 0) {
          engine->Step();
        } else {
          engine->RepeatStep();
        }
      }
      exchange_->Step();
    }
    bool quiet = quietStride_ > 1;
    // One engine with work keeps the whole card side at the busy stride.
    for (const auto& engine : engines_) quiet = quiet && engine->Quiet();
    stride_ = quiet ? quietStride_ : busyStride_;
    return stride_;
  });
}

// The tick uses the engines and the exchange, so it is stopped before any member is destroyed.
CardSide::~CardSide() { runtime_->StopPart(part_); }

CardEngine& CardSide::Engine(std::size_t board) { return *engines_.at(board); }

void CardSide::SetLineMode(LineMode mode) {
  for (const auto& engine : engines_) {
    for (int ch = 0; ch < engine->ChannelCount(); ++ch) engine->Line(ch).SetMode(mode);
  }
}

std::optional<CardSide::PortPlace> CardSide::Port(int port) {
  if (port < 1) return std::nullopt;
  for (std::size_t b = 0; b < engines_.size(); ++b) {
    const int index = world_.Link(b).cardIndex;
    const int channels = engines_[b]->ChannelCount();
    // Reverses portOfLine: port 7 on four-channel boards needs index 6 / 4 = 1 and gets channel 6
    // % 4 = 2.
    if (index < 0 || index != (port - 1) / channels) continue;
    const int channel = (port - 1) % channels;
    return PortPlace{b, channel, engines_[b].get(), &engines_[b]->Line(channel)};
  }
  return std::nullopt;
}

std::unique_ptr<SimDriverKit> MakeSimulatedDriverKit(std::shared_ptr<Runtime> runtime,
                                                     const Installation& installation,
                                                     CardSideOptions options) {
  auto world = std::make_shared<SimWorld>(installation);
  world->AttachCardSide(std::move(runtime), options);
  return std::make_unique<SimDriverKit>(std::move(world));
}

}  // namespace tellan::sim
