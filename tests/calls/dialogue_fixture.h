#pragma once
// Test fixture for menus, prompts and idle answering: the voice tests' control on one simulated
// box board (ports 1-4), with recorded phrases of a given length, a far end that rings and
// presses digits, and the events with the milliseconds at which they came.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "tellanlib200/control/library_process.h"
#include "tests/voice/voice_fixture.h"

namespace tellan::test {

class DialogueTest : public VoiceTest {
 protected:
  // A mu-law WAV file of `ms` milliseconds of sound.
  std::string Phrase(const std::string& name, int ms) {
    return File(name, MuLawWavFile(MuLawSound(static_cast<std::size_t>(ms) * 8)));
  }

  PortSequences& Sequences() { return Process().sequences; }

  bool Collecting(int port) {
    std::lock_guard lock(library().libraryLock);
    return Entry(port).digits.collection.Is(DigitCollection::kCollecting);
  }

  // Waits until the far end has sent everything queued and the library has taken it in.
  void FarEndDone(int port) {
    ASSERT_TRUE(RunUntil([&] { return FarEnd(port).SignalsIdle(); }));
    Run(60ms);
  }
  // Waits until a digit collection waits on the port, then presses `digits` and lets them go.
  void Answer(int port, const std::string& digits) {
    ASSERT_TRUE(RunUntil([&] { return Collecting(port); })) << "before " << digits;
    ASSERT_TRUE(FarEnd(port).Digits(digits));
    FarEndDone(port);
  }

  // The time-stamped event lines that start with `prefix`, as the milliseconds they came at.
  std::vector<long> TimesOf(const std::string& prefix) {
    std::vector<long> times;
    for (const std::string& line : log.lines) {
      if (line.rfind(prefix, 0) == 0)
        times.push_back(std::atol(line.c_str() + line.rfind('@') + 1));
    }
    return times;
  }
};

}  // namespace tellan::test
