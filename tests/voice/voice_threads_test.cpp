// Real threads: the event reader streams a play and drains a recording while the control's thread
// starts, pauses and stops them; the sanitizer build checks that the locks guard the files, the
// state words and the counts the two threads share. A file that stalls holds up no other port.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "tellanlib200/audiofiles/recording_header.h"
#include "tellanlib200/automation/safe_array.h"
#include "tellanlib200/automation/variant.h"
#include "tellanlib200/channel/sample_queue.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tests/voice/voice_fixture.h"

namespace tellan::test {
namespace {

// A record file on a disk that stalls: its writes wait until the test lets them go. What it is
// given is kept in memory, after the 46 bytes of the start header RecordFile wrote; every call
// notes whether its thread held libraryLock.
class StallingFile {
 public:
  explicit StallingFile(Library& library) : library_(library) {}

  File Open() {
    const cookie_io_functions_t calls{nullptr, &StallingFile::Write, &StallingFile::Seek,
                                      &StallingFile::Close};
    return File::FromStream(fopencookie(this, "w", calls));
  }
  // Waits until a write has stalled; false after a limit no build reaches.
  bool WaitStalled() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [this] { return stalled_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool Stalled() {
    std::lock_guard lock(mutex_);
    return stalled_ && !released_;
  }
  Bytes Contents() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  int CallsUnderLibraryLock() const { return underLock_; }

 private:
  static ssize_t Write(void* cookie, const char* data, std::size_t size) {
    auto& self = *static_cast<StallingFile*>(cookie);
    self.Note();
    std::unique_lock lock(self.mutex_);
    self.stalled_ = true;
    self.changed_.notify_all();
    self.changed_.wait(lock, [&self] { return self.released_; });
    if (self.bytes_.size() < self.at_ + size) self.bytes_.resize(self.at_ + size);
    std::copy_n(data, size, self.bytes_.begin() + static_cast<std::ptrdiff_t>(self.at_));
    self.at_ += size;
    return static_cast<ssize_t>(size);
  }
  static int Seek(void* cookie, off64_t* offset, int whence) {
    auto& self = *static_cast<StallingFile*>(cookie);
    self.Note();
    std::lock_guard lock(self.mutex_);
    const off64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<off64_t>(self.at_)
                                              : static_cast<off64_t>(self.bytes_.size());
    if (base + *offset < 0) return -1;
    self.at_ = static_cast<std::size_t>(base + *offset);
    *offset = static_cast<off64_t>(self.at_);
    return 0;
  }
  static int Close(void* cookie) {
    static_cast<StallingFile*>(cookie)->Note();
    return 0;
  }
  void Note() {
    if (library_.libraryLock.HeldByThisThread()) ++underLock_;
  }

  Library& library_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stalled_ = false;
  bool released_ = false;
  Bytes bytes_ = Bytes(46);
  std::size_t at_ = 46;
  std::atomic<int> underLock_{0};
};

class VoiceThreads : public VoiceTest {
 protected:
  void SetUp() override { Start(1, kBoxBoard, std::make_shared<RealRuntime>()); }

  // Waits on the control's thread without pumping its messages, so nothing posted is handled
  // meanwhile; false when `done` still fails after a limit no build reaches.
  static bool WaitUnpumped(const std::function<bool()>& done) {
    for (int i = 0; i < 20000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return done();
  }
  bool Locked(const std::function<bool()>& test) {
    std::lock_guard lock(library().libraryLock);
    return test();
  }
  // Whether `sound`, expanded, reached the far end whole, in order (silence only where the host
  // fell behind).
  static bool HeardWhole(const Samples& heard, const Bytes& mulaw) {
    const Samples sound = WholeEntries(Expand(mulaw));
    std::size_t matched = 0;
    for (std::size_t i = 0; i < heard.size() && matched < sound.size(); ++i) {
      if (heard[i] == sound[matched]) ++matched;
    }
    return matched == sound.size();
  }
  // Pumps until `stops` plays of port 2 have reported their stop, and a little longer; the play
  // events since the last Events().
  Lines EventsAfterStops(int stops) {
    for (int i = 0; i < 3000; ++i) {
      int n = 0;
      for (const std::string& line : log.lines) n += line.rfind("OnPlayStop(2,", 0) == 0;
      if (n >= stops) break;
      Run(10ms);
    }
    Run(100ms);
    Lines plays;
    for (const std::string& line : Events()) {
      if (line.rfind("OnPlay", 0) == 0) plays.push_back(line);
    }
    return plays;
  }
};

TEST_F(VoiceThreads, PlayAndRecordRunBesideTheControlThread) {
  const Bytes mulaw = MuLawSound(4000);  // half a second
  {
    std::lock_guard lock(library().libraryLock);
    Entry(2).record.format = ffWave;
  }
  FarEnd(2).Send(TestSignal(8000));
  ASSERT_EQ(ctrl->RecordFile(2, dir / "real.wav", ""), 0);
  ASSERT_EQ(ctrl->PlayFile(2, File("real.sig", SigFile(mulaw)), "", 0), 0);
  // Waits for the play's stop, however slow the build (a sanitizer's is many times slower); the
  // half second of sound normally ends within a second.
  for (int i = 0; i < 3000 && !LogHas("OnPlayStop(2,"); ++i) {
    Run(10ms);
    ctrl->IsPlaying(2);
    EXPECT_EQ(ctrl->RecordPause(2, i % 7 == 3), i % 7 == 3 ? 0 : 1);
  }
  ASSERT_TRUE(LogHas("OnPlayStop(2,"));
  ASSERT_EQ(ctrl->StopRecordFile(2), 0);
  const Lines events = Events();
  EXPECT_EQ(events.front(), "OnRecordStart(2)");
  EXPECT_NE(std::find(events.begin(), events.end(), "OnPlayStart(2)"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "OnPlayStop(2,0)"), events.end());
  EXPECT_EQ(events.back(), "OnRecordStop(2,0)");

  // What the far end heard is the file's sound (silence only where the host fell behind).
  const Samples heard = FarEnd(2).Received();
  const Samples sound = Expand(mulaw);
  std::size_t matched = 0;
  for (std::size_t i = 0; i < heard.size() && matched < sound.size(); ++i) {
    if (heard[i] == sound[matched]) ++matched;
  }
  EXPECT_EQ(matched, sound.size());
  const Bytes file = ReadAll(dir / "real.wav");
  ASSERT_GE(file.size(), 46u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 46),
            RecordingHeaderImage(static_cast<std::uint32_t>(file.size() - 46), ffWave));
}

// A file that stalls on one port holds up neither the control's thread nor the other ports:
// the reader writes files without libraryLock.
TEST_F(VoiceThreads, AStalledRecordFileHoldsUpNoOtherPort) {
  // Port 1 records onto a disk that stalls at the first write that reaches it.
  StallingFile stalling(library());
  {
    std::lock_guard lock(library().libraryLock);
    Entry(1).record.format = ffWave;
  }
  ASSERT_EQ(ctrl->RecordFile(1, dir / "stalls.wav", ""), 0);
  {
    std::lock_guard lock(Files(1).lock);
    Files(1).record = stalling.Open();
  }
  // Fails the test instead of hanging it when the stall holds up the control's thread.
  std::atomic<bool> heldUp{false};
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 20000 && !done; ++i) std::this_thread::sleep_for(1ms);
    if (!done) {
      heldUp = true;
      stalling.Release();
    }
  });
  ASSERT_TRUE(stalling.WaitStalled());

  // Meanwhile the methods answer, the periodic timer counts the other ports' time-outs and the
  // dispatcher fires their events.
  EXPECT_TRUE(ctrl->IsRecording(1));
  ASSERT_EQ(ctrl->GetDigits(2, 4, "#", 400, 0), 0);
  ASSERT_EQ(ctrl->GetDigits(3, 4, "#", 400, 0), 0);
  for (int i = 0; i < 3000 && !LogHas("OnDigitsReceived(3,"); ++i) Run(10ms);
  const bool stillStalled = stalling.Stalled();
  done = true;
  watchdog.join();
  EXPECT_FALSE(heldUp) << "the stalled file held up the control's thread";
  EXPECT_TRUE(stillStalled);
  EXPECT_TRUE(LogHas("OnDigitsReceived(2," + std::to_string(edDigitTimeOut) + ")"));
  EXPECT_TRUE(LogHas("OnDigitsReceived(3," + std::to_string(edDigitTimeOut) + ")"));

  // Let go, the recording goes on and ends as any other: the sound, then its header.
  stalling.Release();
  Run(300ms);
  ASSERT_EQ(ctrl->StopRecordFile(1), 0);
  const std::uint32_t sound = RecordedBytes(1);
  const Bytes file = stalling.Contents();
  ASSERT_EQ(file.size(), 46u + sound);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 46), RecordingHeaderImage(sound, ffWave));
  EXPECT_GT(sound, 4000u);
  EXPECT_EQ(stalling.CallsUnderLibraryLock(), 0) << "a file call under libraryLock";
}

// The card has played a file to its end and the event reader has posted the play's stop, which
// the control's thread has not handled yet: StopPlayFile finds the play over on this side and
// reports nothing more; a terminating digit ends it as one during the play would, so its one
// stop reports the digit. The window is held open by not pumping.
TEST_F(VoiceThreads, AStopOrADigitAfterTheEndOfAPlayBeforeItsStopIsHandledReportsOneStop) {
  const std::string shortFile = File("short.sig", SigFile(MuLawSound(320)));
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(ctrl->PlayFile(2, shortFile, "#", 0), 0);
    ASSERT_TRUE(
        WaitUnpumped([&] { return Locked([&] { return PlayStateOf(2) == PlayState::kNone; }); }));
    EXPECT_EQ(ctrl->StopPlayFile(2), 1);
    const bool digit = round % 2 == 1;
    if (digit) {
      FarEnd(2).Digits("#");
      ASSERT_TRUE(
          WaitUnpumped([&] { return Locked([&] { return !Entry(2).digits.buffer.empty(); }); }));
    }
    EXPECT_TRUE(ctrl->IsPlaying(2)) << "until its stop is handled";
    EXPECT_EQ(EventsAfterStops(1),
              (Lines{"OnPlayStart(2)", digit ? "OnPlayStop(2,1)" : "OnPlayStop(2,0)"}));
    EXPECT_FALSE(ctrl->IsPlaying(2));
    ctrl->ClearDigits(2);
    Events();
  }
}

// The card writes its end of a play (card event 0x26) in the step in which the host stops the
// play: the event, read afterwards, concerns a play that has reported its stop already, and must
// neither report it again nor end the play started since. A thread of the test holds the port's
// files, so the event reader passes the channel over (its event waits) while the card writes the
// event and the play is stopped; in odd rounds the next play starts as soon as the files are let
// go. (Holding libraryLock instead would take the port's files after it, against the library's
// lock order: the reader takes them first.)
// A port's files held by a thread of their own until the object goes.
class FilesHeld {
 public:
  explicit FilesHeld(PortFiles& files)
      : holder_([this, &files] {
          files.lock.lock();
          std::unique_lock lock(mutex_);
          held_ = true;
          changed_.notify_all();
          changed_.wait(lock, [this] { return released_; });
          files.lock.unlock();
        }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  ~FilesHeld() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    holder_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  std::thread holder_;  // last: it starts once the rest is made
};

TEST_F(VoiceThreads, TheCardsEndOfAPlayStoppedMeanwhileEndsNothing) {
  const std::string shortFile = File("short.sig", SigFile(MuLawSound(320)));
  const Bytes nextSound = MuLawSound(2400);
  const std::string nextFile = File("next.sig", SigFile(nextSound));
  const PortAddress at = At(2);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const bool next = round % 2 == 1;
    FarEnd(2).TakeReceived();
    ASSERT_EQ(ctrl->PlayFile(2, shortFile, "", 0), 0);
    ASSERT_TRUE(WaitUnpumped(
        [&] { return Locked([&] { return PlayStateOf(2) == PlayState::kEndOfFile; }); }));
    {
      FilesHeld held(*library().Files(2));
      ASSERT_TRUE(WaitUnpumped([&] {
        return Locked(
            [&] { return !Card(2).playing && Block().WaitingEvents(at.card, at.channel) > 0; });
      }));
      EXPECT_EQ(ctrl->StopPlayFile(2), 0);
    }
    if (next) {
      EXPECT_EQ(ctrl->PlayFile(2, nextFile, "", 0), 0);
    }
    const Lines expected =
        next ? Lines{"OnPlayStart(2)", "OnPlayStop(2,3)", "OnPlayStart(2)", "OnPlayStop(2,0)"}
             : Lines{"OnPlayStart(2)", "OnPlayStop(2,3)"};
    EXPECT_EQ(EventsAfterStops(next ? 2 : 1), expected);
    if (next) {
      EXPECT_TRUE(HeardWhole(FarEnd(2).TakeReceived(), nextSound));
    }
    EXPECT_FALSE(ctrl->IsPlaying(2));
    EXPECT_FALSE(PlayFileOpen(2));
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Forty ports on the real threads: the reader keeps every play ring fed, so the card never runs
// dry while a file (mu-law, linear or GSM) has sound left, nor while the application keeps a
// stream of samples queued; every recording beside them loses no entry.
class ManyPortsThreads : public VoiceTest {
 protected:
  void SetUp() override { Start(10, kBoxBoard, std::make_shared<RealRuntime>()); }

  std::int16_t PutBlock(int port, std::int16_t tag) {
    std::vector<std::int16_t> values(161, 300);
    values[0] = tag;
    Variant array(SafeArray::Vector(values));
    return ctrl->PutSamples(static_cast<std::int16_t>(port), &array);
  }
};

TEST_F(ManyPortsThreads, TheCardNeverRunsDryWhileFortyPortsStream) {
  ASSERT_EQ(ctrl->GetPortsCount(), 40);
  constexpr std::size_t kSound = 3 * 8000;
  const Bytes mulaw = MuLawSound(kSound);
  const Samples linear = TestSignal(kSound);
  const std::string files[] = {File("s.sig", SigFile(mulaw)), File("s.wav", PcmWavFile(linear)),
                               File("s.gsm", GsmFile(GsmFrames(linear)))};
  // Ports 37-40 stream samples; the others play a file and record their far end.
  constexpr int kFilePorts = 36;
  for (int port = 1; port <= 40; ++port) {
    FarEnd(port).Send(TestSignal(5 * 8000, 3000));
    if (port > kFilePorts) {
      ASSERT_EQ(ctrl->EnableSampleToCard(static_cast<std::int16_t>(port)), 0);
      continue;
    }
    {
      std::lock_guard lock(library().libraryLock);
      Entry(port).record.format = ffWave;
    }
    ASSERT_EQ(ctrl->RecordFile(static_cast<std::int16_t>(port),
                               dir / ("r" + std::to_string(port) + ".wav"), ""),
              0);
    ASSERT_EQ(ctrl->PlayFile(static_cast<std::int16_t>(port), files[port % 3], "", 0), 0);
  }
  // The application keeps its streams' queues topped up, as a caller of PutSamples would. Only
  // the card running dry while blocks still waited in the queue is the library's doing: when a
  // top-up finds the queue empty, the test's own producer was late (a loaded machine can hold
  // the control's thread back for longer than the queue lasts), and what the card missed
  // meanwhile is not counted.
  std::vector<std::uint64_t> lastUnderruns(41);
  std::vector<std::uint64_t> libraryUnderruns(41);
  std::vector<int> producerLate(41);
  auto fill = [&](int port) {
    std::size_t n = 0;
    while (PutBlock(port, 0x80) == 0) ++n;
    return n;
  };
  auto topUp = [&] {
    for (int port = kFilePorts + 1; port <= 40; ++port) {
      const std::uint64_t underruns = Card(port).playUnderruns;
      const bool ranEmpty = fill(port) >= static_cast<std::size_t>(SampleQueue::kBlocks);
      if (ranEmpty) {
        ++producerLate[port];
      } else {
        libraryUnderruns[port] += underruns - lastUnderruns[port];
      }
      lastUnderruns[port] = underruns;
    }
  };
  for (int port = kFilePorts + 1; port <= 40; ++port) fill(port);
  Run(200ms);  // every stream has begun
  for (int port = kFilePorts + 1; port <= 40; ++port) {
    fill(port);
    lastUnderruns[port] = Card(port).playUnderruns;
  }
  // Until every file's stop, however slow the build (three seconds of sound normally end
  // within four).
  auto allStopped = [&] {
    for (int port = 1; port <= kFilePorts; ++port) {
      if (!LogHas("OnPlayStop(" + std::to_string(port) + ",")) return false;
    }
    return true;
  };
  for (int i = 0; i < 6000 && !allStopped(); ++i) {
    Run(10ms);
    topUp();
  }
  ASSERT_TRUE(allStopped());
  for (int port = 1; port <= 40; ++port) {
    SCOPED_TRACE(port);
    const sim::ChannelSnapshot card = Card(port);
    if (port > kFilePorts) {
      // The card's protocol keeps at most 38 ms of a stream in the ring (a block of 20 ms when
      // it holds less than 10 entries): a sanitizer's build, many times slower, may be late.
      if (!kSanitized) {
        EXPECT_EQ(libraryUnderruns[port], 0u)
            << "the stream ran dry with blocks waiting (the producer was late "
            << producerLate[port] << " times)";
      }
      EXPECT_EQ(ctrl->DisableSampleToCard(static_cast<std::int16_t>(port)), 0);
      continue;
    }
    EXPECT_EQ(card.playUnderruns, 0u);
    EXPECT_EQ(card.recordEntriesLost, 0u);
    ASSERT_EQ(ctrl->StopRecordFile(static_cast<std::int16_t>(port)), 0);
  }
}

}  // namespace
}  // namespace tellan::test
