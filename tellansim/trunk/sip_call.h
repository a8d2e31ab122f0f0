#pragma once
// SipCall: one call of the SIP trunk as the exchange sees it, an OutsideLine (outside_line.h).
//
// Two threads meet here. The exchange's step (Hear, Speak, EarlyMedia, Answered, Ended) and the
// trunk's loop thread (what RTP brings in, what goes out as RTP, the news of the SIP side) share
// only the sound and the flags below, under one lock held for a few copies. News for the SIP
// side (the port answered, the call ended here) goes to the trunk's loop as a posted job
// (`post`), never a call into the SIP stack from the exchange's thread.
//
// The SIP and RTP handles (`Sip`) belong to the loop thread alone.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "tellansim/exchange/outside_line.h"
#include "tellansim/signals/digit_signals.h"
#include "tellansim/trunk/jitter_buffer.h"
#include "tellansim/trunk/playout_delay.h"

struct sipsess;
struct sdp_session;
struct sdp_media;
struct rtp_sock;
struct telev;

namespace tellan::sim {

class SipCall : public OutsideLine {
 public:
  enum class Side : std::uint8_t { kIncoming, kOutgoing };
  using Post = std::function<void(std::function<void()>)>;
  using Clock = std::chrono::steady_clock;

  // `jitterDepth`: the samples the jitter buffer gathers before it plays (JitterBuffer).
  SipCall(Side side, Post post, std::size_t jitterDepth = JitterBuffer::kDefaultDepth)
      : side_(side), post_(std::move(post)), jitter_(jitterDepth) {}

  // ---- The exchange's side ----
  void Answered() override;
  void Ended() override;
  void Hear(const StepBlock& fromPort) override;
  void Speak(StepBlock& toPort) override;
  bool EarlyMedia(StepBlock& toPort) override;

  // ---- The loop thread's side ----
  // Sound of one RTP packet, decoded, with its sequence number and when it came.
  void Received(std::uint16_t sequence, std::span<const std::int16_t> samples,
                Clock::time_point arrived);
  // An RFC 4733 event started: the digit goes into the line's sound as a DTMF tone.
  void KeyDigit(char digit);
  // Takes whole packets of `packetSamples` of what the port said.
  bool TakePacket(std::vector<std::int16_t>& packet, std::size_t packetSamples);
  // Sound flows from now on (connected, or early media on an outgoing call).
  void StartMedia(bool early);
  JitterBuffer::Counts Tally() const;
  PlayoutDelays Delays() const;

  Side side() const { return side_; }
  // What the loop set the exchange's news to do.
  std::function<void()> onAnswered;
  std::function<void()> onEnded;

  // SIP and RTP state, loop thread only.
  struct Sip {
    ::sipsess* session = nullptr;
    ::sdp_session* sdp = nullptr;
    ::sdp_media* media = nullptr;
    struct ::rtp_sock* rtp = nullptr;
    int rtpFd = -1;  // its socket, read at the loop's tick
    ::telev* events = nullptr;
    int payloadType = -1;   // PCMU 0 or PCMA 8 once negotiated
    int eventType = -1;     // telephone-event's payload type, if the far end has it
    bool answered = false;  // 200 sent or received
    bool over = false;      // ended; handles freed
    bool sawEventStart = false;
    std::uint32_t timestamp = 0;
    std::uint16_t sequenceOut = 0;
    bool firstPacket = true;
    Clock::time_point lastRtp{};
    std::uint64_t strangers = 0;  // packets from an address other than the far end's
    std::uint64_t malformed = 0;  // packets whose payload was not a packet of sound
  } sip;

 private:
  const Side side_;
  const Post post_;
  mutable std::mutex mutex_;
  JitterBuffer jitter_;
  // Packets in the jitter buffer not yet heard: where their sound starts (JitterBuffer::End)
  // and when they came.
  struct Arrival {
    std::uint64_t start;
    Clock::time_point when;
  };
  std::deque<Arrival> arrivals_;
  PlayoutDelays delays_;
  DigitKeyer keyer_;
  std::vector<std::int16_t> toFar_;  // what the port said, waiting to go out
  bool media_ = false;
  bool early_ = false;
  bool ended_ = false;
};

}  // namespace tellan::sim
