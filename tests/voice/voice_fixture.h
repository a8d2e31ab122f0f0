#pragma once
// Test fixture for playing and recording: the line tests' control on simulated box boards, with
// sound and file builders for the four codings and the card's view of a port's channel.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/audiofiles/wave_header.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellansim/kit/card_side.h"
#include "tests/audiofiles/test_files.h"
#include "tests/line/line_fixture.h"

namespace tellan::test {

using namespace std::chrono_literals;
using Samples = std::vector<std::int16_t>;

// ---- Sound and files ----

inline Bytes HeaderBytes(std::span<const std::uint8_t> header) {
  return Bytes(header.begin(), header.end());
}
// Mu-law bytes that run through most codes.
inline Bytes MuLawSound(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 37 + i / 256);
  return out;
}
inline Samples Expand(const Bytes& mulaw) {
  Samples out;
  for (std::uint8_t b : mulaw) out.push_back(MuLawTable[b]);
  return out;
}
inline Bytes Compress(const Samples& samples) {
  Bytes out;
  for (std::int16_t s : samples) out.push_back(MuLawEncode(s));
  return out;
}
inline Samples Silence(std::size_t n) { return Samples(n, 0); }
inline Samples Concat(Samples a, const Samples& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// What the card plays of some samples: whole 16-sample entries only.
inline Samples WholeEntries(Samples s) {
  s.resize(s.size() / 16 * 16);
  return s;
}

inline Bytes SigFile(const Bytes& mulaw) {
  return Cat({HeaderBytes(MakeSigHeader(static_cast<std::uint32_t>(mulaw.size()))), mulaw});
}
inline Bytes MuLawWavFile(const Bytes& mulaw) {
  return Cat(
      {HeaderBytes(MakeWaveHeader(WaveSamples::kMuLaw, static_cast<std::uint32_t>(mulaw.size()))),
       mulaw});
}
inline Bytes PcmWavFile(const Samples& samples) {
  const Bytes data = SamplesLE(samples);
  return Cat(
      {HeaderBytes(MakeWaveHeader(WaveSamples::kLinear, static_cast<std::uint32_t>(data.size()))),
       data});
}
// GSM 06.10 frames of whole 160-sample blocks, from a fresh encoder.
inline Bytes GsmFrames(const Samples& samples) {
  GsmCodec codec = *GsmCodec::Create();
  Bytes out;
  for (std::size_t i = 0; i + 160 <= samples.size(); i += 160) {
    GsmBlock block;
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(i), 160, block.begin());
    GsmFrame frame;
    codec.Encode(block, frame);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}
// What a fresh decoder makes of frames.
inline Samples GsmDecoded(const Bytes& frames) {
  GsmCodec codec = *GsmCodec::Create();
  Samples out;
  for (std::size_t i = 0; i + 33 <= frames.size(); i += 33) {
    GsmFrame frame;
    std::copy_n(frames.begin() + static_cast<std::ptrdiff_t>(i), 33, frame.begin());
    GsmBlock block{};
    codec.Decode(frame, block);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}
inline Bytes GsmFile(const Bytes& frames) {
  const auto n = static_cast<std::uint32_t>(frames.size());
  return Cat({HeaderBytes(MakeGsmHeader(kGsmFmtSizeConverted, n / 2 + 38, n / 2)), frames});
}

// Sound bytes of `samples` as a recording in `format` (TxEnumFileFormat) stores them, and the
// bytes before them.
inline Bytes Stored(const Samples& samples, std::int16_t format) {
  switch (format) {
    case ffWavePCM: return SamplesLE(samples);
    case ffGsm610: return GsmFrames(samples);
    default: return Compress(samples);
  }
}
inline std::size_t RecordingHeaderSize(std::int16_t format) {
  return format == ffGsm610 ? 302 : 46;
}

// ---- The fixture ----

// The line tests' control on simulated box boards (one unless a test starts more), with what
// plays and records need: the card's view of a channel, the block's words, running until
// something has happened, and files in a private folder.
class VoiceTest : public LineTest {
 protected:
  void SetUp() override { Start(1); }

  Library& library() { return Process().library; }
  SharedBlock& Block() { return *library().block; }
  sim::ChannelSnapshot Card(int port) {
    const auto place = world->cardSide()->Port(port);
    return place->engine->Channel(place->channel);
  }
  PortAddress At(int port) { return library().ports.ResolvePort(port); }
  PlayState PlayStateOf(int port) { return Block().GetPlayState(At(port).card, At(port).channel); }
  // How many 0x100 (start play) commands the card has taken on the port's channel.
  int StartCommands(int port) {
    int n = 0;
    for (const sim::ReceivedCommand& c : Card(port).lastCommands) n += c.code == 0x100;
    return n;
  }
  // Entries the host has queued on the port's play ring since the card's start (those it has
  // played and those waiting).
  int EntriesQueued(int port) {
    return Block().PlayRingFill(At(port).card, At(port).channel) +
           static_cast<int>(Card(port).entriesPlayed);
  }
  std::uint32_t RecordedBytes(int port) {
    std::lock_guard lock(Files(port).lock);
    return Files(port).recordBytes;
  }
  // The files of the port's play and recording, and whether they are open.
  PortFiles& Files(int port) { return *library().Files(port); }
  bool PlayFileOpen(int port) {
    std::lock_guard lock(Files(port).lock);
    return Files(port).play.IsOpen();
  }
  bool RecordFileOpen(int port) {
    std::lock_guard lock(Files(port).lock);
    return Files(port).record.IsOpen();
  }

  // Runs in steps of `step` until `done` holds; false when `limit` passed first.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s,
                std::chrono::milliseconds step = 1ms) {
    for (auto t = 0ms; t < limit; t += step) {
      if (done()) return true;
      Run(step);
    }
    return done();
  }
  // Whether an event line starting with `prefix` has been logged since the last Events().
  bool LogHas(const std::string& prefix) {
    for (const std::string& line : log.lines) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  std::string File(const std::string& name, const Bytes& bytes) {
    const std::string path = dir / name;
    WriteAll(path, bytes);
    return path;
  }

  TempDir dir;
};

}  // namespace tellan::test
