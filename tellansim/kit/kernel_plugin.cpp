/*
 * Runs one session's message protocol: Call logs the message, splits its data word and dispatches
 * on the number. Conference messages change the table first and then pass through Conferences, so
 * the mixer is given the new state. State copies the session's fields into a snapshot.
 */
#include "tellansim/kit/kernel_plugin.h"

#include "tellanlib200/platform/event.h"

namespace tellan::sim {

namespace {
constexpr std::size_t kMessagesKept = 256;
}

std::uint32_t KptlibSession::Call(std::uint32_t message, std::uint32_t data, Event* signal) {
  if (message != kPlugInInterrupt) {
    // Interrupt messages stay out of the log, so frequent interrupts cannot push out the rest. One
    // push per call means one pop is enough.
    messages_.push_back(message);
    if (messages_.size() > kMessagesKept) messages_.pop_front();
  }
  // For data 0x00020005, high is 2 and low is 5.
  const std::uint32_t high = data >> 16;
  const std::uint32_t low = data & 0xFFFF;
  switch (message) {
    case kPlugInScratch1:
    case kPlugInScratch2: return 0;
    case kPlugInBlock:
      // The address is recorded even when it resolves to nothing, and a failed lookup also drops
      // the block held before.
      blockKernelAddress_ = data;
      block_ = resolver_(data);
      return block_ ? 0 : kMsgNotUnderstood;
    case kPlugInSignal: signal_ = signal; return signal_ ? 0 : kMsgNotUnderstood;
    case kPlugInInterrupt:
      // The board needs service: wake the library's event reader.
      ++interruptWork_[data];
      if (signal_ != nullptr) signal_->Set();
      return 0;
    case kPlugInCreateConference: return Conferences(conferences_.Create(data));
    case kPlugInDeleteConference: return Conferences(conferences_.Delete(data));
    case kPlugInAddPort: return Conferences(conferences_.Add(high, low));
    case kPlugInRemovePort: return Conferences(conferences_.Remove(high, low));
    case kPlugInConferenceOfPort: return conferences_.HandleOf(data);
    case kPlugInEnablePort: return Conferences(conferences_.Enable(data));
    case kPlugInDisablePort: return Conferences(conferences_.Disable(data));
    case kPlugInEchoCancelOff: echoCancel_ = false; return 0;
    case kPlugInEchoCancelOn: echoCancel_ = true; return 0;
    default: return kMsgNotUnderstood;
  }
}

std::uint32_t KptlibSession::Conferences(std::uint32_t result) {
  // The argument was evaluated before this call, so the table has already changed.
  mixer_->SetMembers(conferences_);
  return result;
}

void KptlibSession::ForgetBlock(const DmaBuffer* buffer) {
  // Compares identity, so unlocking some other buffer leaves this session's block alone.
  if (block_.get() == buffer) block_.reset();
}

PlugInState KptlibSession::State() const {
  PlugInState state;
  state.handle = handle_;
  state.messages.assign(messages_.begin(), messages_.end());
  state.blockKernelAddress = blockKernelAddress_;
  state.hasBlock = block_ != nullptr;
  state.cardSignal = signal_;
  state.interruptWork = interruptWork_;
  state.echoCancel = echoCancel_;
  state.conferences = conferences_.conferences();
  for (std::uint32_t port = 1; port <= kConferencePorts; ++port) {
    if (conferences_.IsEnabled(port)) state.mixingPorts.push_back(port);
  }
  return state;
}

}  // namespace tellan::sim
