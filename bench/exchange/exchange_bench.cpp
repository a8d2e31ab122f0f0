// What the simulated card side's signal processing costs: ten box boards (40 channels) every one
// of which plays and records, stepped as the card side steps them, with the exchange behind
// them. Five loads, each for the same seconds of sound:
//
//   scripted           lines in scripted mode: no detector listens (the engines' own work)
//   quiet line         exchange mode, the far ends silent: the digit receivers rest
//   speech             exchange mode, speech-like sound from every far end: the digit
//                      receivers work all the time, every other switch off
//   speech, all on     the same with call progress, answer and pulse detection on everywhere
//   tones, all on      ring-back from every far end, every switch on
//
// For each: CPU time per channel-second of sound, and the share of one core that 40 channels
// take in real time. The host's side (queueing play entries, draining record entries) is part
// of every load, so the difference from "scripted" is what the DSP costs.
//
//   bench_exchange [seconds]    (default 4 s of sound; the median of 3 runs is reported)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <time.h>
#include <vector>

#include "tellanlib200/channel/command_codes.h"
#include "tellanlib200/channel/shared_block.h"
#include "tellansim/card/card_engine.h"
#include "tellansim/exchange/exchange_tones.h"
#include "tellansim/exchange/speech_like_sound.h"
#include "tellansim/exchange/virtual_exchange.h"

namespace {

using namespace tellan;
using namespace tellan::sim;

constexpr int kBoards = 10;
constexpr int kChannels = 4;

double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

enum class Far { kSilence, kSpeech, kRingBack };

struct Load {
  const char* name;
  LineMode mode;
  Far far;
  bool allSwitches;
};

class Rig {
 public:
  explicit Rig(const Load& load) : load_(load) {
    buffer_ = std::make_shared<DmaBuffer>(block::SharedBlockSize(kBoards), 0x1000);
    block_.emplace(std::as_writable_bytes(buffer_->bytes()));
    std::vector<SharedBlock::BoardSetup> setups(kBoards, {block::kBoxBoardType, kChannels, 0, 0});
    block_->InitSharedBlock(7, setups);
    std::vector<VirtualLine*> lines;
    for (int b = 0; b < kBoards; ++b) {
      CardEngine::Board board;
      board.link = [this, b] { return CardLink{true, 1, b, buffer_, nullptr, false}; };
      board.raiseInterrupt = [] { return true; };
      engines_.push_back(std::make_unique<CardEngine>(std::move(board)));
      for (int ch = 0; ch < kChannels; ++ch) {
        VirtualLine& line = engines_.back()->Line(ch);
        line.SetMode(load.mode);
        lines.push_back(&line);
        block_->PutCommand(b, ch, CodeWord(CommandCode::kStartPlay), {});
        block_->SetRecordState(b, ch, RecordState::kRecording);
        if (load.allSwitches) {
          block_->PutCommand(b, ch, CodeWord(CommandCode::kEnableCallProgress),
                             std::vector<std::uint16_t>{1500});
          block_->PutCommand(b, ch, CodeWord(CommandCode::kEnableAnswerDetection),
                             std::vector<std::uint16_t>{88, 4});
          block_->PutCommand(b, ch, CodeWord(CommandCode::kEnablePulseDetection), {});
        }
      }
    }
    exchange_ = std::make_unique<VirtualExchange>(
        lines, [](std::size_t i) { return static_cast<int>(i) + 1; });
    if (load.far == Far::kSpeech) {
      sound_ = SpeechLikeSound::Make(8000 * 4, 3, -16.0);
    } else if (load.far == Far::kRingBack) {
      sound_.assign(8000 * 5, 0);
      ToneSource tone;
      tone.Start(ExchangeTone::kRingBack);
      tone.AddTo(sound_);
    }
    for (int i = 0; i < 16; ++i)
      entry_[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 100);
  }

  // One card-side step and the host's share of it.
  void Step() {
    for (int b = 0; b < kBoards; ++b) {
      for (int ch = 0; ch < kChannels; ++ch) {
        block_->PutPlayEntry(b, ch, entry_);
        VirtualLine& line = engines_[static_cast<std::size_t>(b)]->Line(ch);
        if (!sound_.empty() && line.SoundWaiting() < 160) line.Send(sound_);
      }
    }
    for (auto& engine : engines_) engine->Step();
    exchange_->Step();
    for (int b = 0; b < kBoards; ++b) {
      for (int ch = 0; ch < kChannels; ++ch) {
        while (block_->ReadCardEvent(b, ch)) {
        }
        RecordEntry record;
        while (block_->GetRecordEntry(b, ch, record)) {
        }
        engines_[static_cast<std::size_t>(b)]->Line(ch).TakeReceived();
      }
    }
  }

 private:
  Load load_;
  std::shared_ptr<DmaBuffer> buffer_;
  std::optional<SharedBlock> block_;
  std::vector<std::unique_ptr<CardEngine>> engines_;
  std::unique_ptr<VirtualExchange> exchange_;
  std::vector<std::int16_t> sound_;
  PlayEntry entry_{};
};

double Measure(const Load& load, double seconds) {
  Rig rig(load);
  const int steps = static_cast<int>(seconds * 500);
  for (int i = 0; i < 50; ++i) rig.Step();  // settle: commands taken, rings primed
  const double start = ProcessCpu();
  for (int i = 0; i < steps; ++i) rig.Step();
  return ProcessCpu() - start;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: bench_exchange [seconds]\n");
    return 2;
  }
  const Load loads[] = {
      {"scripted", LineMode::kScripted, Far::kSpeech, false},
      {"quiet line", LineMode::kExchange, Far::kSilence, false},
      {"speech", LineMode::kExchange, Far::kSpeech, false},
      {"speech, all on", LineMode::kExchange, Far::kSpeech, true},
      {"tones, all on", LineMode::kExchange, Far::kRingBack, true},
  };
  std::printf("%d channels, %.1f s of sound each, playing and recording\n", kBoards * kChannels,
              seconds);
  std::printf("%-18s %16s %18s\n", "load", "us/channel-s", "40 channels, core");
  for (const Load& load : loads) {
    std::vector<double> runs;
    for (int r = 0; r < 3; ++r) runs.push_back(Measure(load, seconds));
    std::sort(runs.begin(), runs.end());
    const double cpu = runs[1];
    const double perChannelSecond = cpu / (kBoards * kChannels * seconds);
    std::printf("%-18s %16.1f %17.2f%%\n", load.name, perChannelSecond * 1e6,
                100.0 * cpu / seconds);
  }
  return 0;
}
