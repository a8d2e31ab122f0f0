// The event reader on the simulated runtime: what each card event becomes, one event per channel
// per pass, the digit handling in its order, and the start/stop handshake (also on real threads).
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "tellanlib200/channel/command_codes.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/platform/real_runtime.h"
#include "tests/channel/real_sequences.h"
#include "tests/channel/simulated_library.h"

namespace tellan::test {
namespace {

// Feeds card events into a simulated library and checks the messages the reader posts, together
// with the timers, stream states and card commands it changes. In the fixture tests, events go in
// through sim, a pass of the reader handles them, and posted collects the reports, while sequences
// holds the call, idle and list records that some events depend on. Tables cover the plain events
// and the digit rules; separate tests cover timers, pass order and stopping. The last test leaves
// the fixture and runs the reader on a real thread, with a second thread playing the card.
class EventReaderTest : public ::testing::Test {
 protected:
  // The periodic timer is left out, so nothing counts a PortTimer down and a test can compare
  // remaining with the exact value the reader set. The body runs after the members are built, so
  // the hooks from sequences are in place before the start.
  EventReaderTest() { sim.Start(/*withTimer=*/false); }

  // One pass right now (the card signalled).
  void Pass() {
    sim.library.cardSignal->Set();
    sim.runtime.AdvanceBy(1ms);
  }

  SimulatedLibrary sim{2, 4};  // two box boards: ports 1-8
  RealSequences sequences{sim.library};
  PostedMessages posted{sim};
};

struct ForwardCase {
  const char* name;
  CardEventCode code;
  std::uint16_t data;
  std::function<void(PortEntry&)> setup;
  std::vector<Posted> expected;  // for port 6 (board 1, channel 1)
};

TEST_F(EventReaderTest, EachCardEventBecomesItsReport) {
  SharedBlock& block = *sim.library.block;  // port 6 is card 1, channel 1
  const auto none = [](PortEntry&) {};
  const std::vector<ForwardCase> cases = {
      {"calling", CardEventCode::kCalling, 0, none, {{pmCalling, 6, 0}}},
      {"dial tone", CardEventCode::kDialTone, 0, none, {{pmDialTone, 6, 0}}},
      {"answer carries the energy", CardEventCode::kAnswer, 1234, none, {{pmAnswer, 6, 1234}}},
      {"busy", CardEventCode::kBusyTone, 0, none, {{pmBusy, 6, 0}}},
      {"fax", CardEventCode::kFaxTone, 0, none, {{pmFax, 6, 0}}},
      {"line ready", CardEventCode::kLineReady, 0, none, {{pmLineReady, 6, 0}}},
      {"line off", CardEventCode::kLineOff, 0, none, {{pmLineOff, 6, 0}}},
      {"line off in the hang-up guard",
       CardEventCode::kLineOff,
       0,
       [](PortEntry& e) { e.line.hangUpGuard = true; },
       {}},
      {"firmware version",
       CardEventCode::kFirmwareVersion,
       0x0203,
       none,
       {{pmFirmwareVersion, 6, 0x0203}}},
      {"driver version", CardEventCode::kDriverVersion, 77, none, {{pmDriverVersion, 6, 77}}},
      {"card error 0x113", CardEventCode::kCardError, 0, none, {{pmError, 6, 2}}},
      {"card error 0xF1", CardEventCode::kCardErrorF1, 0, none, {{pmError, 6, 3}}},
      {"card error 0xF2", CardEventCode::kCardErrorF2, 0, none, {{pmError, 6, 4}}},
      {"no operation", CardEventCode::kNoOperation, 0, none, {}},
      {"unknown code", CardEventCode{0x50}, 9, none, {}},
      {"tone dialling ended, no pause",
       CardEventCode::kTimedCommandEnded,
       1,
       [](PortEntry& e) { e.dialTimer.period = 0; },
       {{pmAfterDial, 6, 0}}},
      {"pulse dialling ended, no pause",
       CardEventCode::kTimedCommandEnded,
       2,
       [](PortEntry& e) { e.dialTimer.period = 0; },
       {{pmAfterDial, 6, 0}}},
      {"flash ended, no pause",
       CardEventCode::kTimedCommandEnded,
       3,
       [](PortEntry& e) { e.flashTimer.period = 0; },
       {{pmAfterFlash, 6, 0}}},
      {"dialling ended with a pause arms dialTimer",
       CardEventCode::kTimedCommandEnded,
       1,
       [](PortEntry& e) { e.dialTimer.period = 3; },
       {}},
      {"timed command 4 is nothing",
       CardEventCode::kTimedCommandEnded,
       4,
       [](PortEntry& e) {
         // With both periods at 0 a mistaken match with dialling or flash would post at once, so
         // an empty result shows that 4 matches neither.
         e.dialTimer.period = 0;
         e.flashTimer.period = 0;
       },
       {}},
      {"play finished reports this play's normal end",
       CardEventCode::kPlayFinished,
       0,
       [&](PortEntry& e) {
         // The generation goes into the reported stop value, which ties the stop to play 9. The
         // end counts because the state is kEndOfFile and the ring, reset before the case, is
         // empty; the three cases below each lack one of these two.
         e.play.generation = 9;
         block.SetPlayState(1, 1, PlayState::kEndOfFile);
       },
       {{pmPlayStop, 6, PlayStopValue(ssNormal, 9)}}},
      // Written by the card in the step in which the host stopped the play: that play has
      // reported its stop, and what the channel does now is not the card's end.
      {"play finished after the host stopped the play",
       CardEventCode::kPlayFinished,
       0,
       [](PortEntry& e) { e.play.generation = 9; },
       {}},
      {"play finished while the next play streams",
       CardEventCode::kPlayFinished,
       0,
       [&](PortEntry& e) {
         e.play.generation = 10;
         block.SetPlayState(1, 1, PlayState::kStarted);
       },
       {}},
      {"play finished while the ring still holds the next play's closing silence",
       CardEventCode::kPlayFinished,
       0,
       [&](PortEntry& e) {
         e.play.generation = 10;
         // The state is kEndOfFile, as in a normal end; the one unplayed entry in the ring is all
         // that keeps the event from being taken as the end of play 10.
         block.PutPlayEntry(1, 1, PlayEntry{});
         block.SetPlayState(1, 1, PlayState::kEndOfFile);
       },
       {}},
  };
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Setups also write to the shared block, which a new PortEntry does not undo, so the ring and
    // the play state are put back here. Otherwise an entry or a kEndOfFile left by one case would
    // decide the next.
    block.ResetPlayRing(1, 1);
    block.SetPlayState(1, 1, PlayState::kNone);
    sim.Port(6) = PortEntry{};
    SetTimerStartPeriods(sim.Port(6));
    c.setup(sim.Port(6));
    sim.CardEvent(6, c.code, c.data);
    Pass();
    EXPECT_EQ(posted.Take(), c.expected);
  }
}

TEST_F(EventReaderTest, TimedCommandWithAPauseStartsItsTimer) {
  sim.Port(2).dialTimer.period = 3;
  sim.CardEvent(2, CardEventCode::kTimedCommandEnded, 1);
  Pass();
  EXPECT_TRUE(sim.Port(2).dialTimer.Running());
  EXPECT_EQ(sim.Port(2).dialTimer.remaining, 3);
}

// The reader sets the block's play state back to kNone when it accepts the card's end; left at
// kEndOfFile with an empty ring, a later finish event would pass for another end.
TEST_F(EventReaderTest, PlayFinishedEndsTheChannelsPlayState) {
  sim.library.block->SetPlayState(1, 1, PlayState::kEndOfFile);
  sim.CardEvent(6, CardEventCode::kPlayFinished);
  Pass();
  EXPECT_EQ(sim.library.block->GetPlayState(1, 1), PlayState::kNone);
}

TEST_F(EventReaderTest, DialToneStopsTheCallTimerOnlyWhileTheCallWaitsForIt) {
  using calls::CallState;
  for (const CallState step : {CallState::kWaitingDialTone, CallState::kDialling}) {
    sequences.calls.Record(1).state.Set(step);
    sim.Port(1).callTimer.Start();
    sim.CardEvent(1, CardEventCode::kDialTone);
    Pass();
    EXPECT_EQ(sim.Port(1).callTimer.Running(), step != CallState::kWaitingDialTone)
        << "step " << static_cast<int>(step);
  }
}

TEST_F(EventReaderTest, RingReArmsTheRingTimerUnlessOffHook) {
  PortEntry& e = sim.Port(3);
  e.ringTimer.Start();
  // With 0 remaining the timer would act on the next tick; the ring sets it back to 1, so further
  // rings keep pushing its end away.
  e.ringTimer.remaining = 0;  // about to run out
  sim.CardEvent(3, CardEventCode::kRing);
  Pass();
  EXPECT_TRUE(e.ringTimer.Running());
  EXPECT_EQ(e.ringTimer.remaining, 1);

  e.line.offHook = true;
  sim.CardEvent(3, CardEventCode::kRing);
  Pass();
  EXPECT_FALSE(e.ringTimer.Running());
  EXPECT_TRUE(posted.Take().empty());  // the ring itself is reported by the periodic timer
}

TEST_F(EventReaderTest, OneEventPerChannelPerPass) {
  // Port 1 gets three events and ports 2 and 8 one each, so the first pass must give three reports
  // and leave two of port 1's events for two more passes, in the order they were written.
  sim.CardEvent(1, CardEventCode::kBusyTone);
  sim.CardEvent(1, CardEventCode::kFaxTone);
  sim.CardEvent(1, CardEventCode::kCalling);
  sim.CardEvent(2, CardEventCode::kLineReady);
  sim.CardEvent(8, CardEventCode::kLineOff);
  sim.runtime.AdvanceBy(0ms);
  // Every channel gives one event, board by board, channel by channel.
  EXPECT_EQ(posted.Take(),
            (std::vector<Posted>{{pmBusy, 1, 0}, {pmLineReady, 2, 0}, {pmLineOff, 8, 0}}));
  // Events still waiting bring the next pass at once, without a signal.
  sim.runtime.AdvanceBy(1ms);
  EXPECT_EQ(posted.Take(), (std::vector<Posted>{{pmFax, 1, 0}}));
  sim.runtime.AdvanceBy(1ms);
  EXPECT_EQ(posted.Take(), (std::vector<Posted>{{pmCalling, 1, 0}}));
  // With nothing left the reader waits: the next event waits for a signal or the 500 ms.
  const PortAddress at = sim.library.ports.ResolvePort(2);
  // Writing to the block directly sets no signal, so only the time-out of the reader's wait can
  // fetch this event: nothing 1 ms before kReaderWait, the report at the full time.
  ASSERT_TRUE(sim.library.block->PutCardEvent(at.card, at.channel,
                                              {0, CodeWord(CardEventCode::kBusyTone), 0}));
  sim.runtime.AdvanceBy(kReaderWait - 1ms);
  EXPECT_TRUE(posted.Take().empty());
  sim.runtime.AdvanceBy(1ms);
  EXPECT_EQ(posted.Take(), (std::vector<Posted>{{pmBusy, 2, 0}}));
}

struct DigitCase {
  const char* name;
  std::function<void(PortEntry&)> setup;
  std::string digits;
  std::vector<Posted> expected;  // for port 1
  std::string buffer;
  DigitCollection collection;
};

void Collect(PortEntry& e, int16_t maxDigits, std::string terms) {
  e.digits.collection.Set(DigitCollection::kCollecting);
  e.digits.request = {maxDigits, std::move(terms)};
  e.digitsTimer.Restart(50);
}

TEST_F(EventReaderTest, DigitsInTheirOrderOfChecks) {
  constexpr int32_t kStop = PlayStopValue(ssDigitReceived, 7);
  constexpr DigitCollection kOff = DigitCollection::kOff;
  constexpr DigitCollection kCollecting = DigitCollection::kCollecting;
  constexpr DigitCollection kEnded = DigitCollection::kEnded;
  // Digits after the end of a collection are reported singly again: with '@' and "47" the 4 ends
  // it and the 7 comes as pmDigit. A terminating digit is cut from the buffer when others precede
  // it, as "12#" leaves "12", but kept when alone. The two long lists place '#' as character 20
  // and 21: after 19 zeros it ends the collection, after 20 zeros it is an ordinary digit.
  const std::vector<DigitCase> cases = {
      {"reported while no collection waits",
       [](PortEntry&) {},
       "1*",
       {{pmDigit, 1, '1'}, {pmDigit, 1, '*'}},
       "1*",
       kOff},
      {"collected silently up to the terminating digit",
       [](PortEntry& e) { Collect(e, 10, "#"); },
       "12#",
       {{pmDigitsDone, 1, edTermDigit}},
       "12",
       kEnded},
      {"a lone terminating digit stays in the buffer",
       [](PortEntry& e) { Collect(e, 10, "#"); },
       "#",
       {{pmDigitsDone, 1, edTermDigit}},
       "#",
       kEnded},
      {"'@' ends the collection on any digit",
       [](PortEntry& e) { Collect(e, 10, "@"); },
       "47",
       {{pmDigitsDone, 1, edTermDigit}, {pmDigit, 1, '7'}},
       "47",
       kEnded},
      {"maximum digits",
       [](PortEntry& e) { Collect(e, 4, ""); },
       "1234",
       {{pmDigitsDone, 1, edMaxDigits}},
       "1234",
       kOff},
      {"the 20th character of the terminating digits counts",
       [](PortEntry& e) { Collect(e, 30, std::string(19, '0') + "#"); },
       "5#",
       {{pmDigitsDone, 1, edTermDigit}},
       "5",
       kEnded},
      {"terminating digits count among their first 20 characters only",
       [](PortEntry& e) { Collect(e, 30, std::string(20, '0') + "#"); },
       "#5",
       {},
       "#5",
       kCollecting},
      {"a data word above 15 is no digit", [](PortEntry&) {}, "", {}, "", kOff},
      {"a listed digit stops the play",
       [](PortEntry& e) {
         // A play with terminating digits and no collection: '#' is reported and buffered like the
         // 5 before it stops the play, so pmDigit precedes pmPlayStop. Unlike a collection's
         // terminating digit, it stays in the buffer.
         e.play.stream.Set(PlayStream::kPlaying);
         e.termDigits = "#*";
         e.play.generation = 7;
       },
       "5#",
       {{pmDigit, 1, '5'}, {pmDigit, 1, '#'}, {pmPlayStop, 1, kStop}},
       "5#",
       kEnded},
      {"'@' stops the play on any digit",
       [](PortEntry& e) {
         e.play.stream.Set(PlayStream::kPlaying);
         e.termDigits = "@";
         e.play.generation = 7;
       },
       "3",
       {{pmDigit, 1, '3'}, {pmPlayStop, 1, kStop}},
       "3",
       kEnded},
      {"a play's other digits are not counted by a collection",
       [](PortEntry& e) {
         // One digit would fill this collection, yet no edMaxDigits comes: a play with termDigits
         // set takes the digit first, and as '5' is not listed it only goes to the buffer. There
         // is no pmDigit either, since the collection is still open.
         Collect(e, 1, "");
         e.play.stream.Set(PlayStream::kPlaying);
         e.termDigits = "#";
       },
       "5",
       {},
       "5",
       kCollecting},
      {"a play without terminating digits leaves digits to the collection",
       [](PortEntry& e) {
         Collect(e, 1, "");
         e.play.stream.Set(PlayStream::kPlaying);
       },
       "5",
       {{pmDigitsDone, 1, edMaxDigits}},
       "5",
       kOff},
      {"a port that plays and records at once: the digit stops the play only",
       [](PortEntry& e) {
         // With both streams active the play takes the digit: there is no pmRecordStop, and the
         // buffer keeps "1#", where a recording alone would cut it to "#".
         e.play.stream.Set(PlayStream::kPlaying);
         e.record.stream.Set(RecordStream::kRecording);
         e.termDigits = "#";
         e.play.generation = 7;
       },
       "1#",
       {{pmDigit, 1, '1'}, {pmDigit, 1, '#'}, {pmPlayStop, 1, kStop}},
       "1#",
       kEnded},
      {"a listed digit stops the recording and is all the buffer keeps",
       [](PortEntry& e) {
         e.record.stream.Set(RecordStream::kRecording);
         e.termDigits = "#";
       },
       "12#",
       {{pmDigit, 1, '1'}, {pmDigit, 1, '2'}, {pmDigit, 1, '#'}, {pmRecordStop, 1, 1}},
       "#",
       kEnded},
      {"'@' stops the recording and keeps the buffer",
       [](PortEntry& e) {
         e.record.stream.Set(RecordStream::kRecording);
         e.termDigits = "@";
       },
       "9",
       {{pmDigit, 1, '9'}, {pmRecordStop, 1, 1}},
       "9",
       kEnded},
  };
  for (const DigitCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Port(1) = PortEntry{};
    SetTimerStartPeriods(sim.Port(1));
    c.setup(sim.Port(1));
    // Only the case of the data word above 15 has no digits; 16 is the first value past the range
    // and is written as a bare event.
    if (c.digits.empty()) sim.CardEvent(1, CardEventCode::kDigit, 16);
    sim.Digits(1, c.digits);
    Pass();
    EXPECT_EQ(posted.Take(), c.expected);
    EXPECT_EQ(sim.Port(1).digits.buffer, c.buffer);
    EXPECT_EQ(sim.Port(1).digits.collection.Get(), c.collection);
  }
}

TEST_F(EventReaderTest, DigitStoppingAPlayEndsItOnTheHostAndTellsTheCard) {
  PortEntry& e = sim.Port(6);
  e.play.stream.Set(PlayStream::kPlaying);
  e.termDigits = "#";
  phrases::ListRecord& lists = sequences.lists.Record(6);
  // Phrase and list positions are both running before the digit, so the checks below show that the
  // stop ends the whole list and not just the current play.
  lists.phrase.MoveTo(2);
  lists.phraseList.resize(3);
  lists.list.MoveTo(1);
  lists.state.Set(phrases::ListState::kPlaying);  // the play is the list's
  sim.library.block->SetPlayState(1, 1, PlayState::kChunkQueued);
  sim.Digits(6, "#");
  EXPECT_FALSE(e.play.Running());
  EXPECT_EQ(e.play.stopRequest, 1);
  EXPECT_EQ(sim.library.block->GetPlayState(1, 1), PlayState::kNone);
  EXPECT_FALSE(lists.phrase.Running());
  EXPECT_TRUE(lists.phraseList.empty());
  EXPECT_FALSE(lists.list.Running());
  // The test takes the card's place as consumer of the command queue: ending the play on the host
  // side is not enough, the card has to be told with kStopPlay.
  const std::optional<CommandSlot> command = sim.library.block->TakeCommand(1, 1);
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->code, CodeWord(CommandCode::kStopPlay));
}

TEST_F(EventReaderTest, DigitInACollectionRestartsTheInterDigitTimeOut) {
  PortEntry& e = sim.Port(1);
  Collect(e, 5, "#");
  e.interDigitTimer.period = 20;
  e.interDigitTimer.Stop();
  // The first digit trades the overall time-out for the inter-digit one, so digitsTimer stops.
  // With a maximum of 5, the digits 1, 2 and 3 sent in this test all leave the collection open.
  sim.Digits(1, "1");
  EXPECT_FALSE(e.digitsTimer.Running());
  EXPECT_TRUE(e.interDigitTimer.Running());
  EXPECT_EQ(e.interDigitTimer.remaining, 20);
  // Idle answering collecting trunk digits after its pick-up re-arms pickUpTimer with each one,
  // but not while an outbound call runs.
  sequences.idle.Record(1).state.Set(calls::IdleState::kWatching);
  sequences.idle.Record(1).watchAfter = true;
  sim.Digits(1, "2");
  EXPECT_TRUE(e.pickUpTimer.Running());
  EXPECT_EQ(e.pickUpTimer.remaining, 150);
  e.pickUpTimer.Stop();
  sequences.calls.Record(1).inProgress = true;
  sim.Digits(1, "3");
  EXPECT_FALSE(e.pickUpTimer.Running());
}

TEST_F(EventReaderTest, ClearingLibraryRunningEndsTheReaderAfterItsPass) {
  {
    std::lock_guard lock(sim.library.libraryLock);
    sim.library.libraryRunning = false;
  }
  // Two events on one channel, but a pass takes one per channel: busy is reported and the fax tone
  // stays in the queue, as the cleared flag ends the reader before a second pass.
  sim.CardEvent(1, CardEventCode::kBusyTone);
  sim.CardEvent(1, CardEventCode::kFaxTone);
  sim.runtime.AdvanceBy(0ms);
  EXPECT_EQ(posted.Take(), (std::vector<Posted>{{pmBusy, 1, 0}}));  // the last pass
  EXPECT_FALSE(sim.library.readerAlive);
  sim.library.cardSignal->Set();
  sim.runtime.AdvanceBy(2 * kReaderWait);
  EXPECT_TRUE(posted.Take().empty());
}

TEST_F(EventReaderTest, StopEndsTheReaderAndNothingIsReadAfterwards) {
  StopEventReader(sim.library, sim.runtime);
  EXPECT_FALSE(sim.library.readerAlive);
  sim.CardEvent(1, CardEventCode::kBusyTone);
  sim.runtime.AdvanceBy(2 * kReaderWait);
  EXPECT_TRUE(posted.Take().empty());
  StopEventReader(sim.library, sim.runtime);  // a second stop is harmless
}

TEST(EventReader, DoesNotStartUnlessTheLibraryRuns) {
  SimulatedLibrary sim;
  EXPECT_FALSE(StartEventReader(sim.library, sim.runtime));
  EXPECT_FALSE(sim.library.readerAlive);
}

// Real threads: the card side on its own thread, the reader on its thread, the reports handled
// on the thread that pumps the loop. Run under TELLAN_SANITIZE=thread as well.
TEST(EventReaderThreads, StartsReadsAndStopsCleanly) {
  RealRuntime runtime;
  std::unique_ptr<MessageLoop> loop = runtime.CreateMessageLoop();
  std::vector<std::byte> bytes;
  Library library;
  PrepareLibrary(library, bytes);

  // received is a plain int because it is touched only on the thread that made the counter:
  // messages are handled while that thread pumps the loop, and the first check in the handler
  // holds them to it.
  struct Counter final : MessageTarget {
    void HandleMessage(std::uint32_t, std::uintptr_t wParam, std::intptr_t) override {
      EXPECT_EQ(std::this_thread::get_id(), owner);
      EXPECT_EQ(PortMessageCodeOf(wParam), pmBusy);
      ++received;
    }
    std::thread::id owner = std::this_thread::get_id();
    int received = 0;
  } counter;
  library.loop = loop.get();
  library.notifyWindow = loop->RegisterTarget(counter);

  constexpr int kEvents = 200;
  // Three rounds on the same library show that a stopped reader can be started again. The flag is
  // set before each start because StartEventReader refuses a library that is not running.
  for (int round = 0; round < 3; ++round) {
    {
      std::lock_guard lock(library.libraryLock);
      library.libraryRunning = true;
    }
    ASSERT_TRUE(StartEventReader(library, runtime));
    counter.received = 0;
    std::thread card([&] {
      // One event at a time per channel, each followed by its signal, as interrupts come: a
      // pass then never leaves an event behind without a signal to fetch it.
      for (int i = 0; i < kEvents; ++i) {
        while (library.block->WaitingEvents(0, i % 4) > 0) std::this_thread::yield();
        // i % 4 spreads the 200 events over the four channels of board 0, 50 on each. The event is
        // in the queue before the signal is set; the other way round the reader could wake, find
        // nothing and wait out its time-out.
        library.block->PutCardEvent(0, i % 4, {0, CodeWord(CardEventCode::kBusyTone), 0});
        library.cardSignal->Set();
      }
    });
    // Bounded waiting only: the count is what is checked, not the time it takes.
    for (int i = 0; i < 1000 && counter.received < kEvents; ++i) loop->RunFor(10ms);
    // A std::thread has to be joined before its destructor runs, which would otherwise end the
    // program; the lambda also uses the round's locals by reference.
    card.join();
    EXPECT_EQ(counter.received, kEvents);
    StopEventReader(library, runtime);
    EXPECT_FALSE(library.readerAlive);
  }
  // A stop right after the start, before the thread has had a chance to run.
  {
    std::lock_guard lock(library.libraryLock);
    library.libraryRunning = true;
  }
  ASSERT_TRUE(StartEventReader(library, runtime));
  // The thread may not have begun its first pass yet; the stop must neither hang on that nor leave
  // readerAlive set.
  StopEventReader(library, runtime);
  EXPECT_FALSE(library.readerAlive);
  loop->UnregisterTarget(library.notifyWindow);
}

}  // namespace
}  // namespace tellan::test
