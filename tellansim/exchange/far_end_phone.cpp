/*
 * Produces the sound of a connected far end, either a fax tone or a stretch of speech. The
 * constructor settles which, and Step then mixes in the next samples and tells by its result
 * whether the phone is still on the line.
 */
#include "tellansim/exchange/far_end_phone.h"

#include <algorithm>
#include <spandsp.h>

#include "tellansim/exchange/speech_like_sound.h"
#include "tellansim/signals/dsp_levels.h"

namespace tellan::sim {

namespace {

constexpr std::size_t kGreetingSamples = 2 * 8000;
constexpr int kFaxToneDbm0 = -10;

}  // namespace

PhoneVoice::PhoneVoice(const PhoneBehaviour& behaviour, bool called, std::uint64_t seed) {
  if (behaviour.kind == PhoneBehaviour::Kind::kFax) {
    // CED once when it answers; CNG over and over when it calls.
    faxDescriptor_.reset(
        called ? tone_gen_descriptor_init(nullptr, 2100, kFaxToneDbm0, 0, 0, 3000, 0, 0, 0, 0)
               : tone_gen_descriptor_init(nullptr, 1100, kFaxToneDbm0, 0, 0, 500, 3000, 0, 0, 1));
    faxTone_.reset(tone_gen_init(nullptr, faxDescriptor_.get()));
    // Leaves hangUp_ false and speech_ empty; a fax stays on the line even after its tone ends.
    return;
  }
  speech_ = behaviour.speech;
  if (speech_.empty() && called) speech_ = SpeechLikeSound::Make(kGreetingSamples, seed);
  hangUp_ = behaviour.hangUpAfterSpeech;
}

PhoneVoice::~PhoneVoice() = default;
PhoneVoice::PhoneVoice(PhoneVoice&&) noexcept = default;
PhoneVoice& PhoneVoice::operator=(PhoneVoice&&) noexcept = default;

bool PhoneVoice::Step(std::span<std::int16_t> out) {
  if (faxTone_) {
    scratch_.assign(out.size(), 0);
    tone_gen(faxTone_.get(), scratch_.data(), static_cast<int>(scratch_.size()));
    MixInto(out, scratch_);
    return true;
  }
  // at_ never passes the end of the speech, so the subtraction cannot wrap; at the end n is 0.
  const std::size_t n = std::min(out.size(), speech_.size() - at_);
  MixInto(out, std::span(speech_).subspan(at_, n));
  at_ += n;
  if (at_ < speech_.size() || !hangUp_) return true;
  // Counting starts in the step that finishes the speech: 4000 samples in steps of 16 give false
  // on the 250th.
  hangUpDelay_ -= static_cast<int>(out.size());
  return hangUpDelay_ > 0;
}

}  // namespace tellan::sim
