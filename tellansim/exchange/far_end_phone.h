#pragma once
// The far ends the exchange serves besides the ports: telephones with a number and a scripted
// behaviour, called by the ports, and outside callers that ring a port.
//
// A called phone
//   - answers at the end of its answerAfterRings-th ring (500 ms into the pause) and says its
//     speech (a WAV's samples; none given: two seconds of speech-like sound), then stays on the
//     line silent, or hangs up when hangUpAfterSpeech is set;
//   - is busy: the caller hears busy tone;
//   - never answers: the caller hears ring-back until it gives up;
//   - is a fax machine: answers like a phone with the answering fax's CED, 2100 Hz for 3 s.
// An outside caller, once the port answers, says its speech if it has one (silence otherwise; the
// far end of the port can still send sound and key digits), or, when it is a fax machine, sends
// the calling fax's CNG, 1100 Hz for 0.5 s every 3.5 s.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tellansim/signals/spandsp_states.h"

namespace tellan::sim {

struct PhoneBehaviour {
  enum class Kind : std::uint8_t { kAnswers, kBusy, kNeverAnswers, kFax };
  Kind kind = Kind::kAnswers;
  int answerAfterRings = 1;
  std::vector<std::int16_t> speech;
  bool hangUpAfterSpeech = false;
  std::string speechName;  // where the speech came from, for listings ("" none)
};

// What a phone sends once its call is connected.
class PhoneVoice {
 public:
  // `called`: the phone was called (else it is the outside caller). `seed` varies the default
  // greeting from phone to phone.
  PhoneVoice(const PhoneBehaviour& behaviour, bool called, std::uint64_t seed);
  ~PhoneVoice();
  PhoneVoice(PhoneVoice&&) noexcept;
  PhoneVoice& operator=(PhoneVoice&&) noexcept;

  // Adds the phone's next samples to `out`. False once the phone has hung up.
  bool Step(std::span<std::int16_t> out);

 private:
  std::vector<std::int16_t> speech_;
  std::size_t at_ = 0;
  bool hangUp_ = false;
  int hangUpDelay_ = 500 * 8;
  SpanDspPtr<tone_gen_descriptor_s> faxDescriptor_;
  SpanDspPtr<tone_gen_state_s> faxTone_;
  std::vector<std::int16_t> scratch_;
};

}  // namespace tellan::sim
