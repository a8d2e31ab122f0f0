// Playing files end to end on simulated box boards: each coding reaches the far end sample for
// sample, the play is queued and started pass by pass as the card expects, and it ends by the
// card's drain, StopPlayFile, a terminating digit or a forced new play, each with its events.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "tellanlib200/channel/tx_enums.h"
#include "tests/voice/voice_fixture.h"

namespace tellan::test {
namespace {

using PlayFileTest = VoiceTest;

TEST_F(PlayFileTest, EachCodingPlaysExactlyItsSoundAndStopsAfterTheCardHasPlayedIt) {
  const Bytes mulaw = MuLawSound(4000);
  const Samples linear = TestSignal(4000);
  const Bytes frames = GsmFrames(TestSignal(4000, 6000));
  struct Row {
    std::string name;
    Bytes file;
    Samples sound;  // what the far end must hear, before the closing silence
  };
  const Row rows[] = {
      {"sound.sig", SigFile(mulaw), WholeEntries(Expand(mulaw))},
      // A WAVE file's sound is taken from byte 92, whatever its header's length (46 here).
      {"sound.wav", MuLawWavFile(mulaw),
       WholeEntries(Expand(Bytes(mulaw.begin() + 46, mulaw.end())))},
      {"linear.WAV", PcmWavFile(linear), WholeEntries(Samples(linear.begin() + 23, linear.end()))},
      {"speech.gsm", GsmFile(frames), GsmDecoded(frames)},
  };
  // The four play at once, one per channel of the board.
  for (int port = 1; port <= 4; ++port) {
    std::lock_guard lock(library().libraryLock);
    Entry(port).play.format = ffSig;  // every file is told by its name and header
  }
  for (int port = 1; port <= 4; ++port) {
    ASSERT_EQ(ctrl->PlayFile(port, File(rows[port - 1].name, rows[port - 1].file), "", 0), 0);
    EXPECT_TRUE(ctrl->IsPlaying(port));
  }
  for (int port = 1; port <= 4; ++port) {
    const Row& row = rows[port - 1];
    SCOPED_TRACE(row.name);
    const std::string stop = "OnPlayStop(" + std::to_string(port) + ",0)";
    ASSERT_TRUE(RunUntil([&] { return LogHas(stop); }));
    // The stop comes once the card has played everything, the closing silence included.
    EXPECT_EQ(FarEnd(port).Received(), Concat(row.sound, Silence(20 * 16)));
    EXPECT_EQ(Card(port).playUnderruns, 0u);
    EXPECT_FALSE(ctrl->IsPlaying(port));
    EXPECT_EQ(PlayStateOf(port), PlayState::kNone);
    EXPECT_FALSE(PlayFileOpen(port));
    EXPECT_EQ(Entry(port).play.format, ffSig) << "the kind found applies to the play only";
  }
  std::vector<std::string> events = Events();
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events,
            (std::vector<std::string>{"OnPlayStart(1)", "OnPlayStart(2)", "OnPlayStart(3)",
                                      "OnPlayStart(4)", "OnPlayStop(1,0)", "OnPlayStop(2,0)",
                                      "OnPlayStop(3,0)", "OnPlayStop(4,0)"}));
  EXPECT_FALSE(Entry(4).play.decoder.has_value()) << "released with the play's stop";
}

TEST_F(PlayFileTest, AMuLawFileIsQueuedAChunkAPassAndTheCardStartedAsSoonAs100msWait) {
  struct Row {
    std::size_t bytes;
    int firstPass;   // entries queued by the first pass
    int secondPass;  // entries queued after the second pass (the closing silence included)
    int starts;      // 0x100 commands over the whole play
  };
  // 1000 bytes: 62 entries (the last 8 bytes make no entry); the second pass finds the end and
  // starts the card there. 4800 bytes: a second pass queues 100 more entries and the first start,
  // the third another start with its chunk, the end of the file the last one.
  for (const Row row : {Row{1000, 62, 82, 1}, Row{4800, 100, 200, 3}}) {
    SCOPED_TRACE(row.bytes);
    const Bytes mulaw = MuLawSound(row.bytes);
    const int port = 2;
    auto startsQueued = [&] {
      return StartCommands(port) + Block().WaitingCommands(At(port).card, At(port).channel);
    };
    const int startsBefore = startsQueued();
    const int playedBefore = static_cast<int>(Card(port).entriesPlayed);
    auto entriesQueued = [&] { return EntriesQueued(port) - playedBefore; };
    ASSERT_EQ(ctrl->PlayFile(port, File("chunks.sig", SigFile(mulaw)), "", 0), 0);
    EXPECT_EQ(PlayStateOf(port), PlayState::kStarted);

    // The reader makes one pass per millisecond while a file plays: half a millisecond at a
    // time holds at most one pass.
    for (int i = 0; i < 10 && PlayStateOf(port) == PlayState::kStarted; ++i) {
      simulated->AdvanceBy(500us);
    }
    EXPECT_EQ(PlayStateOf(port), PlayState::kChunkQueued);
    EXPECT_EQ(entriesQueued(), row.firstPass);
    EXPECT_EQ(startsQueued() - startsBefore, 0);

    simulated->AdvanceBy(1ms);
    EXPECT_EQ(entriesQueued(), row.secondPass);
    EXPECT_EQ(startsQueued() - startsBefore, 1);

    ASSERT_TRUE(RunUntil([&] { return LogHas("OnPlayStop(2,0)"); }));
    EXPECT_EQ(startsQueued() - startsBefore, row.starts);
    EXPECT_EQ(FarEnd(port).TakeReceived(), Concat(WholeEntries(Expand(mulaw)), Silence(20 * 16)));
    log.Take();
  }
}

TEST_F(PlayFileTest, StopPlayFileEndsThePlayAtOnceAndReportsStoppedOnceHandled) {
  const Bytes mulaw = MuLawSound(5 * 8000);
  ASSERT_EQ(ctrl->PlayFile(3, File("long.sig", SigFile(mulaw)), "", 0), 0);
  Run(300ms);
  EXPECT_EQ(ctrl->StopPlayFile(3), 0);
  EXPECT_TRUE(ctrl->IsPlaying(3)) << "until the stop is handled";
  EXPECT_EQ(PlayStateOf(3), PlayState::kNone);
  EXPECT_FALSE(PlayFileOpen(3));
  Run(50ms);
  EXPECT_EQ(Events(), (std::vector<std::string>{"OnPlayStart(3)", "OnPlayStop(3,3)"}));
  EXPECT_FALSE(ctrl->IsPlaying(3));
  EXPECT_FALSE(Card(3).playing);

  // The far end heard the start of the file, and nothing once the card was told to stop.
  const Samples heard = FarEnd(3).Received();
  const Samples sound = Expand(mulaw);
  ASSERT_GT(heard.size(), 0u);
  ASSERT_LT(heard.size(), sound.size());
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), sound.begin()));
  Run(500ms);
  EXPECT_EQ(FarEnd(3).ReceivedCount(), heard.size());
  EXPECT_EQ(Events(), std::vector<std::string>{});

  EXPECT_EQ(ctrl->StopPlayFile(3), 1);
  EXPECT_EQ(ctrl->StopPlayFile(0), 3);
  EXPECT_FALSE(ctrl->IsPlaying(0));
  EXPECT_FALSE(ctrl->IsPlaying(99));
}

TEST_F(PlayFileTest, ATerminatingDigitStopsThePlayAndIsReportedAsADigitOverTheMessage) {
  struct Row {
    const char* termDigits;
    const char* digits;
    std::vector<std::string> events;
    const char* digitBuffer;
  };
  const Row rows[] = {
      {"#*",
       "5#",
       {"OnPlayStart(1)", "OnDigitDetected(1,'5')", "OnDigitDetected(1,'#')", "OnPlayStop(1,1)",
        "OnDigitsReceived(1,6)"},
       "5#"},
      {"@",
       "7",
       {"OnPlayStart(1)", "OnDigitDetected(1,'7')", "OnPlayStop(1,1)", "OnDigitsReceived(1,6)"},
       "7"},
      // No terminating digits: digits do not touch the play, which ends normally.
      {"", "#", {"OnPlayStart(1)", "OnDigitDetected(1,'#')", "OnPlayStop(1,0)"}, "#"},
  };
  const Bytes mulaw = MuLawSound(8000);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.termDigits);
    {
      std::lock_guard lock(library().libraryLock);
      Entry(1).digits.buffer = "9";  // AutoClearDigits empties it when the play starts
    }
    ASSERT_EQ(ctrl->PlayFile(1, File("menu.sig", SigFile(mulaw)), row.termDigits, 0), 0);
    FarEnd(1).Digits(row.digits);
    ASSERT_TRUE(RunUntil([&] { return LogHas("OnPlayStop(1,"); }));
    Run(100ms);
    EXPECT_EQ(Events(), row.events);
    EXPECT_FALSE(ctrl->IsPlaying(1));
    EXPECT_FALSE(PlayFileOpen(1));
    std::lock_guard lock(library().libraryLock);
    EXPECT_EQ(Entry(1).digits.buffer, row.digitBuffer);
    Entry(1).digits.collection.Set(DigitCollection::kOff);
  }
}

TEST_F(PlayFileTest, ForcePlayStopsTheRunningPlayAndItsStopLeavesTheNewPlayAlone) {
  const Bytes first = GsmFrames(TestSignal(8000 * 3));
  const Bytes second = GsmFrames(TestSignal(8000, 3000));
  const std::string firstFile = File("first.gsm", GsmFile(first));
  const std::string secondFile = File("second.gsm", GsmFile(second));

  ASSERT_EQ(ctrl->PlayFile(1, firstFile, "", 0), 0);
  Run(200ms);
  EXPECT_EQ(ctrl->PlayFile(1, secondFile, "", 0), 2) << "ForcePlay is off";
  Run(10ms);
  EXPECT_EQ(Events(), std::vector<std::string>{"OnPlayStart(1)"});

  ctrl->SetForcePlay(true);
  const std::size_t heardBefore = FarEnd(1).ReceivedCount();
  ASSERT_EQ(ctrl->PlayFile(1, secondFile, "", 0), 0);
  Run(5ms);  // the old play's stop is handled while the new one runs
  EXPECT_EQ(Events(), (std::vector<std::string>{"OnPlayStop(1,3)", "OnPlayStart(1)"}));
  EXPECT_TRUE(ctrl->IsPlaying(1));
  EXPECT_TRUE(Entry(1).play.decoder.has_value());

  ASSERT_TRUE(RunUntil([&] { return LogHas("OnPlayStop(1,0)"); }));
  EXPECT_EQ(Events(), std::vector<std::string>{"OnPlayStop(1,0)"});
  // After what the first play got out, the far end heard the second file whole, decoded with a
  // decoder of its own.
  const Samples heard = FarEnd(1).Received();
  const Samples expected = Concat(GsmDecoded(second), Silence(20 * 16));
  ASSERT_GE(heard.size(), heardBefore + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                         heard.end() - static_cast<std::ptrdiff_t>(expected.size())));
  EXPECT_EQ(Card(1).playUnderruns, 0u);
}

TEST_F(PlayFileTest, AFileIsOpenedByTheNameGivenAndAMissingOneChangesNothing) {
  // Two files whose names differ in case only: each plays its own sound.
  const Bytes upper = MuLawSound(1600);
  const Bytes lower(1600, 0x55);
  const std::string upperFile = File("Greeting.SIG", SigFile(upper));
  File("greeting.sig", SigFile(lower));
  ASSERT_EQ(ctrl->PlayFile(1, upperFile, "", 0), 0);
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnPlayStop(1,0)"); }));
  EXPECT_EQ(FarEnd(1).TakeReceived(), Concat(Expand(upper), Silence(20 * 16)));
  log.Take();

  EXPECT_EQ(ctrl->PlayFile(1, dir / "absent.sig", "#", 0), -1);
  EXPECT_EQ(ctrl->PlayFile(1, dir.path().string(), "#", 0), -1) << "a folder is no file";
  EXPECT_EQ(ctrl->PlayFile(5, upperFile, "", 0), 3);
  Run(100ms);
  EXPECT_EQ(Events(), std::vector<std::string>{});
  EXPECT_FALSE(ctrl->IsPlaying(1));
  EXPECT_EQ(PlayStateOf(1), PlayState::kNone);
}

TEST_F(PlayFileTest, OriginPicksTheSecondToStartFrom) {
  const Bytes mulaw = MuLawSound(3 * 8000);
  const std::string file = File("three.sig", SigFile(mulaw));  // 138 + 24000 bytes
  const Samples sound = Expand(mulaw);
  auto from = [&](std::size_t byte) {
    return WholeEntries(
        Samples(sound.begin() + static_cast<std::ptrdiff_t>(byte - 138), sound.end()));
  };
  struct Row {
    std::int32_t origin;
    Samples heard;
  };
  const Row rows[] = {
      {0, from(138)},
      {1, from(8000)},         // second 1: byte 8000 of the file
      {-1, from(138 + 8000)},  // the last two seconds
      {-5, from(138)},         // below -1: from the start of the sound
      {10, {}},                // beyond the end: nothing but the closing silence
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.origin);
    ASSERT_EQ(ctrl->PlayFile(1, file, "", row.origin), 0);
    ASSERT_TRUE(RunUntil([&] { return LogHas("OnPlayStop(1,0)"); }));
    const Samples heard = FarEnd(1).TakeReceived();
    EXPECT_EQ(heard.size(), row.heard.size() + 320);
    EXPECT_EQ(heard, Concat(row.heard, Silence(20 * 16)));
    log.Take();
  }
}

}  // namespace
}  // namespace tellan::test
