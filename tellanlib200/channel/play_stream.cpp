#include "tellanlib200/channel/play_stream.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/channel/command_queue.h"
#include "tellanlib200/channel/tx_enums.h"

namespace tellan {
namespace {

constexpr std::size_t kMuLawChunkBytes = 1600;
constexpr std::size_t kLinearChunkSamples = 1600;
constexpr std::size_t kGsmFrameBytes = sizeof(GsmFrame);
constexpr int kEntrySamples = block::kPlayEntrySamples;
constexpr int kGsmFrameEntries = static_cast<int>(sizeof(GsmBlock) / sizeof(PlayEntry));
// An entry whose first sixteen bytes are 0xFE ends the card's play.
constexpr std::int16_t kStopMarkerWord = static_cast<std::int16_t>(0xFEFE);
constexpr int kStopMarkerWords = 8;

static_assert(PlayChunk::kBytes >= 2 * kLinearChunkSamples &&
              PlayChunk::kBytes >= kMuLawChunkBytes);
static_assert(kGsmFrameEntries == 10);

// Reads the play's next chunk and returns n: mu-law bytes or linear samples read, 0 at the end
// of the file (a read error counts as the end).
//
// Every format waits for more than 20 free places (BeginPlayStep), as GSM frames do: the read may
// find the end of the file, and the closing silence must then fit. A long file keeps the ring
// full, so without this its closing silence would be dropped.
std::int32_t ReadChunk(PortFiles& files) TELLAN_REQUIRES(files.lock) {
  std::span<std::uint8_t> bytes(files.chunk.bytes);
  switch (files.playFormat) {
    case ffWavePCM:
      return static_cast<std::int32_t>(files.play.Read(bytes.first(2 * kLinearChunkSamples)) / 2);
    case ffGsm610: {
      // A frame cut short by the end of the file is no frame: the play ends before it.
      return files.play.Read(bytes.first(kGsmFrameBytes)) == kGsmFrameBytes
                 ? static_cast<std::int32_t>(kGsmFrameBytes)
                 : 0;
    }
    default:  // ffWave, ffSig
      return static_cast<std::int32_t>(files.play.Read(bytes.first(kMuLawChunkBytes)));
  }
}

bool QueueStartPlay(Library& library, int card, int channel) {
  return EnqueueCommand(library.libraryLock, *library.block, card, channel,
                        CommandCode::kStartPlay);
}

// Two entries that end the card's play, made of the entry last built with its first
// `markedWords` words overwritten.
void PutStopMarkers(SharedBlock& block, int card, int channel, PlayEntry& entry, int markedWords) {
  std::fill_n(entry.begin(), markedWords, kStopMarkerWord);
  block.PutPlayEntry(card, channel, entry);
  block.PutPlayEntry(card, channel, entry);
}

// The end of the file: start the card (a short file has not started it yet), let the sound end
// in silence, and wait for the card to have played it all. The file is done with: the reader
// closes it once libraryLock is released.
void EndOfFile(Library& library, PortEntry& entry, int card, int channel) {
  QueueStartPlay(library, card, channel);
  const PlayEntry silence{};
  for (int i = 0; i < kClosingSilenceEntries; ++i) {
    library.block->PutPlayEntry(card, channel, silence);
  }
  entry.play.fileId.reset();
  library.block->SetPlayState(card, channel, PlayState::kEndOfFile);
}

void BuildEntry(const PortEntry& entry, const PlayChunk& chunk, int pos, PlayEntry& out) {
  const std::uint8_t* from = chunk.bytes.data();
  if (entry.play.activeFormat == ffWavePCM) {
    // The file's little-endian samples are the ring's (the block is little-endian too).
    std::memcpy(out.data(), from + sizeof(PlayEntry) * static_cast<std::size_t>(pos),
                sizeof(PlayEntry));
  } else {
    from += static_cast<std::size_t>(kEntrySamples) * static_cast<std::size_t>(pos);
    for (int k = 0; k < kEntrySamples; ++k) out[k] = MuLawTable[from[k]];
  }
}

// Queues the entries of a mu-law or linear chunk from its saved position. Samples of the chunk
// that do not fill a whole entry are dropped.
void QueueSampleChunk(Library& library, PortEntry& entry, PlayChunk& chunk, int card, int channel,
                      int fill0) {
  SharedBlock& block = *library.block;
  const int entries = chunk.length / kEntrySamples;
  bool first = true;
  PlayEntry built{};
  int pos = chunk.position;
  for (; pos < entries; ++pos) {
    BuildEntry(entry, chunk, pos, built);
    if (!block.PutPlayEntry(card, channel, built)) {
      block.SetPlayState(card, channel, PlayState::kRingWasFull);
      chunk.position = pos;
      break;
    }
    // 100 ms were already waiting when the pass began: the card may (again) be told to play.
    if (fill0 >= kStartPlayFill && first) {
      first = false;
      QueueStartPlay(library, card, channel);
    }
    if (entry.play.stopRequest != 0) {
      entry.play.stopRequest = 0;
      PutStopMarkers(block, card, channel, built, kStopMarkerWords);
      break;
    }
  }
  if (pos >= entries && block.GetPlayState(card, channel) != PlayState::kEndOfFile) {
    block.SetPlayState(card, channel, PlayState::kChunkQueued);
  }
}

// Decodes the frame just read into ten entries; the card is told to play with the first one.
// Returns false when the frame's last entry did not fit.
bool QueueGsmFrame(Library& library, PortEntry& entry, const PlayChunk& chunk, int card,
                   int channel) {
  SharedBlock& block = *library.block;
  GsmFrame frame;
  std::copy_n(chunk.bytes.begin(), frame.size(), frame.begin());
  GsmBlock samples{};
  // A frame without the codec's signature decodes to nothing: it plays as 20 ms of silence.
  if (!entry.play.decoder || !entry.play.decoder->Decode(frame, samples)) samples.fill(0);

  bool first = true;
  bool put = true;
  PlayEntry built{};
  for (int k = 0; k < kGsmFrameEntries; ++k) {
    std::copy_n(samples.begin() + k * kEntrySamples, kEntrySamples, built.begin());
    put = block.PutPlayEntry(card, channel, built);
    if (put && first) {
      first = false;
      QueueStartPlay(library, card, channel);
      block.SetPlayState(card, channel, PlayState::kChunkQueued);
    }
    if (entry.play.stopRequest != 0) {
      entry.play.stopRequest = 0;
      PutStopMarkers(block, card, channel, built, kEntrySamples);
      break;
    }
  }
  return put;
}

}  // namespace

PlayStep BeginPlayStep(Library& library, PortEntry& entry, int card, int channel) {
  PlayStep step;
  if (!library.block || entry.samples.toCard != 0) return step;
  const SharedBlock& block = *library.block;
  const PlayState state = block.GetPlayState(card, channel);
  if (state == PlayState::kNone) return step;
  step.active = true;
  step.fill0 = block.PlayRingFill(card, channel);
  step.wantsChunk = state == PlayState::kChunkQueued || state == PlayState::kStarted;
  step.readChunk = step.wantsChunk && block::kPlayEntries - step.fill0 > kChunkReadRoom;
  return step;
}

void ReadPlayChunk(PortFiles& files, const PlayStep& step) {
  if (step.readChunk) files.chunk.length = ReadChunk(files);
}

bool EndPlayStep(Library& library, PortEntry& entry, PortFiles& files, int card, int channel,
                 const PlayStep& step) {
  if (!step.active || !library.block || entry.samples.toCard != 0) return true;
  SharedBlock& block = *library.block;
  // Ended while the file was read (StopPlayFile, a sample stream taking the channel): what was
  // read belongs to no play.
  if (block.GetPlayState(card, channel) == PlayState::kNone) return true;

  PlayChunk& chunk = files.chunk;
  if (step.wantsChunk) {
    if (!step.readChunk) chunk.length = -1;  // no room for a chunk yet
    if (chunk.length == 0) {
      EndOfFile(library, entry, card, channel);
    } else {
      chunk.position = 0;
    }
  }

  bool boardGoesOn = true;
  if (block.GetPlayState(card, channel) != PlayState::kNone) {
    if (entry.play.activeFormat == ffGsm610) {
      if (chunk.length > 0) boardGoesOn = QueueGsmFrame(library, entry, chunk, card, channel);
    } else {
      QueueSampleChunk(library, entry, chunk, card, channel, step.fill0);
    }
  }
  return boardGoesOn;
}

bool PlayStreamHasWork(const SharedBlock& block, const PortEntry& entry, int card, int channel) {
  if (entry.samples.toCard != 0) return false;
  const int fill = block.PlayRingFill(card, channel);
  switch (block.GetPlayState(card, channel)) {
    case PlayState::kStarted:
    case PlayState::kChunkQueued:
      return block::kPlayEntries - fill > kChunkReadRoom;  // as BeginPlayStep counts
    case PlayState::kRingWasFull:
      return fill < block::kPlayEntries - 1;  // one place of a ring always stays empty
    default: return false;
  }
}

}  // namespace tellan
