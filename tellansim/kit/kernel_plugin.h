#pragma once
// The kernel plug-in "KPTLIB": one session per open. It receives the shared block (message 0)
// and the cardSignal event (13), does each board's interrupt work (555: set cardSignal), keeps
// the conference table (4-10) with the conferences' sound (conference_mixer.h) and the
// echo-cancellation switch (11, 12), which the card engines of its boards follow (CardLink).
// Messages 1 and 2 are accepted and do nothing.
// Not thread-safe: SimWorld serialises every call.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "tellanlib200/board/plugin_messages.h"
#include "tellansim/card/conference_mixer.h"
#include "tellansim/card/conference_table.h"
#include "tellansim/card/dma_buffer.h"

namespace tellan {
class Event;
}

namespace tellan::sim {

// Result of a message the plug-in does not know, and of 0 / 13 when their data names nothing.
inline constexpr std::uint32_t kMsgNotUnderstood = 0xFFFFFFFF;

// What a session holds, for tests and the card engines.
struct PlugInState {
  std::uint32_t handle = 0;
  std::vector<std::uint32_t> messages;   // every message but 555, oldest first (last 256)
  std::uint32_t blockKernelAddress = 0;  // data of the last message 0
  bool hasBlock = false;                 // it named a locked DMA buffer
  Event* cardSignal = nullptr;           // from message 13
  std::map<std::uint32_t, std::uint64_t> interruptWork;  // message 555 calls per board index
  bool echoCancel = false;
  std::vector<Conference> conferences;
  std::vector<std::uint32_t> mixingPorts;  // ports enabled in their conference
};

class KptlibSession {
 public:
  // Maps a kernel address to the locked DMA buffer it names (null when none).
  using BlockResolver = std::function<std::shared_ptr<DmaBuffer>(std::uint32_t kernelAddress)>;

  KptlibSession(std::uint32_t handle, BlockResolver resolver)
      : handle_(handle), resolver_(std::move(resolver)) {}

  // Runs one message and returns its result word.
  std::uint32_t Call(std::uint32_t message, std::uint32_t data, Event* signal);
  // The buffer was unlocked: the plug-in stops using it.
  void ForgetBlock(const DmaBuffer* buffer);

  const std::shared_ptr<DmaBuffer>& block() const { return block_; }
  const std::shared_ptr<ConferenceMixer>& mixer() const { return mixer_; }
  bool echoCancel() const { return echoCancel_; }
  PlugInState State() const;

 private:
  // After a conference message: the mixer follows the table. Returns `result`.
  std::uint32_t Conferences(std::uint32_t result);

  std::uint32_t handle_;
  BlockResolver resolver_;
  std::deque<std::uint32_t> messages_;
  std::uint32_t blockKernelAddress_ = 0;
  std::shared_ptr<DmaBuffer> block_;
  Event* signal_ = nullptr;
  std::map<std::uint32_t, std::uint64_t> interruptWork_;
  bool echoCancel_ = false;
  ConferenceTable conferences_;
  std::shared_ptr<ConferenceMixer> mixer_ = std::make_shared<ConferenceMixer>();
};

}  // namespace tellan::sim
