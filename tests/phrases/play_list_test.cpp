// Play lists and spoken values end to end, through the control on simulated box boards: the far
// end hears the files (and the stock's phrase files) in order, each sequence reports one start
// and one stop, the pause before each file runs on itemTimer, what cannot play is passed over,
// a terminating digit or StopPlayFile ends a list, and a new list on a busy port is refused or
// replaces the running one cleanly.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/control/library_process.h"
#include "tellanlib200/phrases/phrase_path.h"
#include "tellanlib200/phrases/play_lists.h"
#include "tellanlib200/phrases/spoken_values.h"
#include "tests/voice/voice_fixture.h"

namespace tellan::test {
namespace {

using phrases::ListState;

class PlayListTest : public VoiceTest {
 protected:
  phrases::PlayLists& Lists() { return Process().sequences.lists; }
  void SetUp() override {
    VoiceTest::SetUp();
    ASSERT_EQ(ctrl->SetPlayFormat(1, ffSig), 0);
  }

  // A SIG file of `bytes` mu-law bytes, and what the far end hears of its play.
  std::string SigSound(const std::string& name, std::size_t bytes, int seed = 0) {
    Bytes mulaw = MuLawSound(bytes);
    for (std::uint8_t& b : mulaw) b = static_cast<std::uint8_t>(b + seed);
    heard_[name] = Heard(mulaw);
    return File(name, SigFile(mulaw));
  }
  const Samples& HeardOf(const std::string& name) { return heard_.at(name); }

  // What the far end hears of one play: its whole 16-sample entries, then the closing silence.
  static Samples Heard(const Bytes& mulaw) {
    return Concat(WholeEntries(Expand(mulaw)), Silence(20 * 16));
  }

#ifdef TELLAN_STOCK_DIR
  static std::string StockDir() { return std::string(TELLAN_STOCK_DIR) + "/"; }
  // What the far end hears of the stock's phrases for `names`, played from a SIG or WAV port.
  static Samples StockHeard(const std::vector<std::string>& names, bool sig) {
    Samples out;
    for (const std::string& name : names) {
      const Bytes file = ReadAll(phrases::PhraseFilePath(StockDir(), name, sig));
      const std::size_t start = sig ? 138 : 92;  // the sound of a SIG file, of a WAVE file
      EXPECT_GT(file.size(), start) << name;
      if (file.size() <= start) continue;
      out =
          Concat(out, Heard(Bytes(file.begin() + static_cast<std::ptrdiff_t>(start), file.end())));
    }
    return out;
  }
#endif

  // Whether item `index` of the play list (or a phrase of it) is playing on port 1.
  bool Playing(int index) {
    std::lock_guard lock(library().libraryLock);
    const phrases::ListRecord& r = Lists().Record(1);
    return r.list.Index() == index && r.state.Is(ListState::kPlaying);
  }
  bool PausingBefore(int index) {
    std::lock_guard lock(library().libraryLock);
    const phrases::ListRecord& r = Lists().Record(1);
    return r.list.Index() == index && r.state.Is(ListState::kPause);
  }
  bool Idle(int port = 1) {
    std::lock_guard lock(library().libraryLock);
    const phrases::ListRecord& r = Lists().Record(port);
    return r.state.Is(ListState::kIdle) && !r.list.Running() && !r.phrase.Running() &&
           r.phraseList.empty() && !Entry(port).itemTimer.Running();
  }
  bool Stopped(int n = 1) {
    int stops = 0;
    for (const std::string& line : log.lines) stops += line.rfind("OnPlayStop(1,", 0) == 0;
    return stops >= n;
  }
  void AddFile(const std::string& path, int32_t pause = 0) {
    ASSERT_TRUE(ctrl->PlayListAdd(1, ptFile, path, "", pause));
  }

  std::map<std::string, Samples> heard_;
};

using Lines = std::vector<std::string>;
const Lines kOneStartOneStop = {"OnPlayStart(1)", "OnPlayStop(1,0)"};

#ifdef TELLAN_STOCK_DIR
TEST_F(PlayListTest, ASpokenAmountReachesTheFarEndAsTheStockFilesInOrder) {
  const std::vector<std::string> names = *phrases::CurrencyPhrases("12,50");
  ASSERT_EQ(names, (std::vector<std::string>{"12", "reais", "e", "50", "centavos"}));
  ctrl->SetStockSigPath(TELLAN_STOCK_DIR);  // the control adds the '/'
  for (const int16_t format : {ffSig, ffWave}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(ctrl->SetPlayFormat(1, format), 0);
    ASSERT_EQ(ctrl->PlayCurrency(1, "12,50", "", 0), 0);
    ASSERT_TRUE(RunUntil([&] { return Stopped(); }, 30s, 5ms));
    EXPECT_EQ(Events(), kOneStartOneStop);
    EXPECT_EQ(FarEnd(1).TakeReceived(), StockHeard(names, format == ffSig));
    EXPECT_TRUE(Idle());
  }
}

TEST_F(PlayListTest, AThreeItemListWithASpokenAmountInTheMiddleReportsOneStartAndOneStop) {
  ctrl->SetStockSigPath(StockDir());
  AddFile(SigSound("first.sig", 3000));
  ASSERT_TRUE(ctrl->PlayListAdd(1, ptCurrency, "12,50", "", 0));
  AddFile(SigSound("third.sig", 2000, 5));
  ASSERT_EQ(ctrl->PlayList(1, "#"), 0);
  Run(300ms);
  EXPECT_EQ(Events(), Lines{"OnPlayStart(1)"}) << "at the first file";

  ctrl->PlayListClear(1);
  EXPECT_EQ(ctrl->PlayListGetCount(1), 3) << "not cleared while it runs";
  ASSERT_TRUE(RunUntil([&] { return Stopped(); }, 30s, 5ms));
  Run(200ms);
  EXPECT_EQ(Events(), Lines{"OnPlayStop(1,0)"});
  EXPECT_EQ(
      FarEnd(1).TakeReceived(),
      Concat(Concat(HeardOf("first.sig"), StockHeard(*phrases::CurrencyPhrases("12,50"), true)),
             HeardOf("third.sig")));
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(ctrl->IsPlaying(1));

  // The list is kept for another run, and cleared once it has ended.
  EXPECT_EQ(ctrl->PlayListGetCount(1), 3);
  ctrl->PlayListClear(1);
  EXPECT_EQ(ctrl->PlayListGetCount(1), 0);
}

TEST_F(PlayListTest, ATerminatingDigitInTheSecondItemEndsTheList) {
  ctrl->SetStockSigPath(StockDir());
  const Lines expected = {"OnPlayStart(1)", "OnDigitDetected(1,'#')", "OnPlayStop(1,1)",
                          "OnDigitsReceived(1,6)"};
  // The second item a file, then a spoken amount (the digit ends its phrases and the list).
  for (const bool spoken : {false, true}) {
    SCOPED_TRACE(spoken);
    ctrl->PlayListClear(1);
    AddFile(SigSound("first.sig", 2000));
    if (spoken) {
      ASSERT_TRUE(ctrl->PlayListAdd(1, ptCurrency, "1234,56", "", 0));
    } else {
      AddFile(SigSound("second.sig", 16000, 3));
    }
    AddFile(SigSound("third.sig", 4000, 9));
    ASSERT_EQ(ctrl->PlayList(1, "#*"), 0);
    ASSERT_TRUE(RunUntil([&] { return Playing(1); }, 10s));
    Run(200ms);
    const std::size_t before = FarEnd(1).ReceivedCount();
    FarEnd(1).Digits("#");
    ASSERT_TRUE(RunUntil([&] { return Stopped(); }));
    Run(3s);
    EXPECT_EQ(Events(), expected);
    EXPECT_TRUE(Idle());
    // The first item whole, the start of the second, nothing of the third.
    const Samples heard = FarEnd(1).TakeReceived();
    const Samples& first = HeardOf("first.sig");
    ASSERT_GT(heard.size(), before);
    ASSERT_GT(heard.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), heard.begin()));
    const std::size_t second = spoken
                                   ? StockHeard(*phrases::CurrencyPhrases("1234,56"), true).size()
                                   : HeardOf("second.sig").size();
    EXPECT_LT(heard.size(), first.size() + second);
    std::lock_guard lock(library().libraryLock);
    EXPECT_EQ(Entry(1).digits.buffer, "#");
    Entry(1).digits.buffer.clear();
  }
}
#endif  // TELLAN_STOCK_DIR

TEST_F(PlayListTest, StopPlayFileEndsAListButNotDuringThePauseBeforeAFile) {
  AddFile(SigSound("first.sig", 4000));
  AddFile(SigSound("second.sig", 16000, 3), 2000);  // 20 ticks before it
  AddFile(SigSound("third.sig", 4000, 9));
  ASSERT_EQ(ctrl->PlayList(1, ""), 0);
  ASSERT_TRUE(RunUntil([&] { return PausingBefore(1); }, 10s));
  EXPECT_EQ(ctrl->StopPlayFile(1), 1) << "nothing plays during a pause";
  ASSERT_TRUE(RunUntil([&] { return Playing(1); }, 10s)) << "the list goes on";
  Run(300ms);
  EXPECT_EQ(ctrl->StopPlayFile(1), 0);
  Run(3s);
  EXPECT_EQ(Events(), (Lines{"OnPlayStart(1)", "OnPlayStop(1,3)"}));
  EXPECT_TRUE(Idle());
  const Samples heard = FarEnd(1).TakeReceived();
  EXPECT_GT(heard.size(), HeardOf("first.sig").size());
  EXPECT_LT(heard.size(), HeardOf("first.sig").size() + HeardOf("second.sig").size());
}

TEST_F(PlayListTest, ThePauseBeforeAFileRunsOnItemTimer) {
  struct Row {
    int32_t pauseMs;
    int32_t ticks;
  };
  // PlayListAdd keeps a pause of 0 as 5 ms; below 100 ms no tick is waited.
  for (const Row row : {Row{250, 2}, Row{0, 0}, Row{5, 0}, Row{99, 0}, Row{1000, 10}}) {
    SCOPED_TRACE(row.pauseMs);
    ctrl->PlayListClear(1);
    AddFile(SigSound("short.sig", 800), row.pauseMs);
    MarkTime();
    ASSERT_EQ(ctrl->PlayList(1, ""), 0);
    EXPECT_TRUE(Entry(1).itemTimer.Running());
    EXPECT_EQ(Entry(1).itemTimer.period, row.ticks);
    ASSERT_TRUE(RunUntil([&] { return LogHas("OnPlayStart(1)"); }, 5s));
    // The timer runs out on the (ticks + 1)-th tick of 79 ms after the start.
    const std::string start = log.lines.front();
    const int at = std::stoi(start.substr(start.find('@') + 1));
    EXPECT_GE(at, row.ticks * 79);
    EXPECT_LE(at, (row.ticks + 1) * 79 + 5);
    ASSERT_TRUE(RunUntil([&] { return Stopped(); }, 5s));
    Events();
  }
}

TEST_F(PlayListTest, WhatCannotPlayIsPassedOverAndTheListStillStartsAndStopsOnce) {
  const std::string missing = dir / "missing.sig";
  AddFile(missing);
  AddFile(SigSound("a.sig", 1600));
  ASSERT_TRUE(ctrl->PlayListAdd(1, 9, "x", "", 0));                // no such item type
  ASSERT_TRUE(ctrl->PlayListAdd(1, ptCurrency, "12a", "", 0));     // says nothing
  ASSERT_TRUE(ctrl->PlayListAdd(1, ptDate, "25/12", "y/m/d", 0));  // no such mask
  AddFile(missing);
  AddFile(SigSound("b.sig", 1600, 7));
  AddFile(missing);
  ASSERT_EQ(ctrl->PlayList(1, ""), 0);
  ASSERT_TRUE(RunUntil([&] { return LogHas("OnPlayStart(1)"); }, 5s));
  EXPECT_TRUE(Playing(1)) << "the start is reported when the first file that plays starts";
  ASSERT_TRUE(RunUntil([&] { return Stopped(); }, 10s));
  Run(500ms);
  EXPECT_EQ(Events(), kOneStartOneStop);
  EXPECT_EQ(FarEnd(1).TakeReceived(), Concat(HeardOf("a.sig"), HeardOf("b.sig")));
  EXPECT_TRUE(Idle());

  // A list none of whose files can play still reports its start, before its stop.
  ctrl->PlayListClear(1);
  AddFile(missing);
  AddFile(missing);
  ASSERT_EQ(ctrl->PlayList(1, ""), 0);
  ASSERT_TRUE(RunUntil([&] { return Stopped(); }, 5s));
  Run(200ms);
  EXPECT_EQ(Events(), kOneStartOneStop);
  EXPECT_EQ(FarEnd(1).ReceivedCount(), 0u);
  EXPECT_TRUE(Idle());
}

TEST_F(PlayListTest, NothingStartsWhenNothingCanBeSaid) {
  struct Row {
    const char* name;
    std::function<int16_t()> call;
    int16_t result;
  };
  const std::vector<Row> rows = {
      {"empty play list", [&] { return ctrl->PlayList(1, ""); }, 1},
      {"first item of no type",
       [&] {
         ctrl->PlayListAdd(1, 6, "x", "", 0);
         ctrl->PlayListAdd(1, ptFile, "a.sig", "", 0);
         return ctrl->PlayList(1, "");
       },
       1},
      {"first item says nothing",
       [&] {
         ctrl->PlayListAdd(1, ptCardinal, "000", "", 0);
         return ctrl->PlayList(1, "");
       },
       1},
      {"port 0", [&] { return ctrl->PlayList(0, ""); }, 3},
      {"port beyond PortsCount", [&] { return ctrl->PlayList(5, ""); }, 3},
      {"currency with letters", [&] { return ctrl->PlayCurrency(1, "12a", "", 0); }, 1},
      {"currency, no value", [&] { return ctrl->PlayCurrency(1, "", "", 0); }, 1},
      {"cardinal 000", [&] { return ctrl->PlayCardinal(1, "000", "", 0); }, 1},
      {"cardinal of 16 digits", [&] { return ctrl->PlayCardinal(1, "1234567890123456", "", 0); },
       1},
      {"number with a space", [&] { return ctrl->PlayNumber(1, "1 2", "", 0); }, 1},
      {"number, no value", [&] { return ctrl->PlayNumber(1, "", "", 0); }, 1},
      {"number longer than a list counts",
       [&] { return ctrl->PlayNumber(1, std::string(phrases::kMaxDigitPhrases + 1, '7'), "", 0); },
       1},
      {"number item longer than a list counts",
       [&] {
         ctrl->PlayListAdd(1, ptNumber, std::string(64 * 1024, '7'), "", 0);
         return ctrl->PlayList(1, "");
       },
       1},
      {"time, no value", [&] { return ctrl->PlayTime(1, "", "", 0); }, 1},
      {"time field of 4 digits", [&] { return ctrl->PlayTime(1, "1200:30", "", 0); }, 1},
      {"date mask y/m/d", [&] { return ctrl->PlayDate(1, "25/12/2004", "y/m/d", "", 0); }, 1},
      {"month 13", [&] { return ctrl->PlayDate(1, "25/13/2004", "d/m/y", "", 0); }, 1},
      {"speaking on port 0", [&] { return ctrl->PlayNumber(0, "1", "", 0); }, 3},
      {"speaking beyond PortsCount", [&] { return ctrl->PlayTime(5, "12:00", "", 0); }, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ctrl->PlayListClear(1);
    EXPECT_EQ(row.call(), row.result);
    Run(300ms);
    EXPECT_EQ(Events(), Lines{});
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(ctrl->IsPlaying(1));
  }
  ctrl->ShutdownTellanLib();
  EXPECT_EQ(ctrl->PlayList(1, ""), 3);
  EXPECT_EQ(ctrl->PlayCurrency(1, "1", "", 0), 3);
}

TEST_F(PlayListTest, TheItemMethodsTakeAnyPortNumberAndKeepTheirRules) {
  for (const int16_t port : {0, -1, 41, 32767, -32768}) {
    SCOPED_TRACE(port);
    EXPECT_FALSE(ctrl->PlayListAdd(port, ptFile, "a.sig", "", 0));
    EXPECT_EQ(ctrl->PlayListGetCount(port), 0);
    EXPECT_FALSE(ctrl->PlayListRemoveItem(port, 0));
    ctrl->PlayListClear(port);
  }
  // Every port of the table has its list, started or not.
  EXPECT_TRUE(ctrl->PlayListAdd(40, ptFile, "a.sig", "", 0));
  EXPECT_EQ(ctrl->PlayListGetCount(40), 1);
  ctrl->PlayListClear(40);
  EXPECT_EQ(ctrl->PlayListGetCount(40), 0);

  struct Row {
    int16_t type;
    int32_t pause;
    const char* mask;  // as kept
    int32_t keptPause;
  };
  const Row rows[] = {{ptFile, 0, "m", 5}, {ptCurrency, -7, "", 5}, {ptDate, 250, "m", 250},
                      {ptTime, 1, "m", 1}, {ptCardinal, 5, "", 5},  {ptNumber, 99, "", 99},
                      {9, -1, "", 5}};
  for (const Row& row : rows) {
    EXPECT_TRUE(ctrl->PlayListAdd(1, row.type, "v" + std::to_string(row.type), "m", row.pause));
  }
  ASSERT_EQ(ctrl->PlayListGetCount(1), 7);
  const std::vector<phrases::PlayListItem>& items = Lists().Record(1).playList;
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].itemType, rows[i].type);
    EXPECT_EQ(items[i].value, "v" + std::to_string(rows[i].type));
    EXPECT_EQ(items[i].mask, rows[i].mask);
    EXPECT_EQ(items[i].pauseBefore, rows[i].keptPause);
    EXPECT_EQ(items[i].second, "");
  }
  EXPECT_FALSE(ctrl->PlayListRemoveItem(1, 7));
  EXPECT_FALSE(ctrl->PlayListRemoveItem(1, -1));
  EXPECT_TRUE(ctrl->PlayListRemoveItem(1, 0)) << "the first item added";
  EXPECT_EQ(ctrl->PlayListGetCount(1), 6);
  EXPECT_EQ(items.front().itemType, ptCurrency);
  EXPECT_TRUE(ctrl->PlayListRemoveItem(1, 5));
  EXPECT_EQ(items.back().itemType, ptNumber);
}

TEST_F(PlayListTest, ANewListOnABusyPortIsRefusedUnlessForcePlayStopsTheRunningOne) {
  // ForcePlay off: the running list goes on, the new ones are refused.
  AddFile(SigSound("long.sig", 16000));
  ASSERT_EQ(ctrl->PlayList(1, ""), 0);
  ASSERT_TRUE(RunUntil([&] { return Playing(0); }, 5s));
  EXPECT_EQ(ctrl->PlayNumber(1, "12", "", 0), 2);
  EXPECT_EQ(ctrl->PlayList(1, ""), 2);
  ASSERT_TRUE(RunUntil([&] { return Stopped(); }, 10s));
  Run(300ms);
  EXPECT_EQ(Events(), kOneStartOneStop);
  EXPECT_EQ(FarEnd(1).TakeReceived(), HeardOf("long.sig"));
  // ... and so is a speaking method while a single file plays.
  ASSERT_EQ(ctrl->PlayFile(1, File("single.sig", SigFile(MuLawSound(8000))), "", 0), 0);
  EXPECT_EQ(ctrl->PlayCardinal(1, "3", "", 0), 2);

  // ForcePlay on: the running list (during a file, then during a pause) ends with one stop of
  // its own, ssStopped, and the new one starts.
  ASSERT_TRUE(RunUntil([&] { return Stopped(); }, 10s));
  Events();
  ctrl->SetForcePlay(true);
  ctrl->SetStockSigPath(dir.path().string());
  SigSound("7.sig", 1600, 4);
  for (const bool inPause : {false, true}) {
    SCOPED_TRACE(inPause);
    ctrl->PlayListClear(1);
    AddFile(dir / "long.sig");
    AddFile(SigSound("later.sig", 4000, 2), 3000);
    ASSERT_EQ(ctrl->PlayList(1, ""), 0);
    ASSERT_TRUE(RunUntil([&] { return inPause ? PausingBefore(1) : Playing(0); }, 10s));
    FarEnd(1).TakeReceived();
    ASSERT_EQ(ctrl->PlayNumber(1, "7", "", 0), 0);
    ASSERT_TRUE(RunUntil([&] { return Stopped(2); }, 10s));
    Run(3s);
    EXPECT_EQ(Events(),
              (Lines{"OnPlayStart(1)", "OnPlayStop(1,3)", "OnPlayStart(1)", "OnPlayStop(1,0)"}));
    EXPECT_TRUE(Idle());
    // What the card still had of the old file (at most a few entries), then the new value.
    const Samples heard = FarEnd(1).TakeReceived();
    const Samples& said = HeardOf("7.sig");
    ASSERT_GE(heard.size(), said.size());
    EXPECT_LT(heard.size() - said.size(), 400u);
    EXPECT_TRUE(std::equal(said.begin(), said.end(),
                           heard.end() - static_cast<std::ptrdiff_t>(said.size())));
  }
}

TEST_F(PlayListTest, AnApplicationsPlayDuringAListsPauseEndsTheListAndReportsItsOwnStartAndStop) {
  // The channel is free while a list waits between its files, so the application's PlayFile
  // starts; the list ends there with a stop of its own, and the new play reports both its start
  // and its stop, whatever ForcePlay says.
  ctrl->SetStockSigPath(dir.path().string());
  SigSound("7.sig", 1600, 4);
  const std::string app = SigSound("app.sig", 4000, 6);
  struct Case {
    const char* what;
    bool forcePlay;
    std::function<void()> start;           // starts the sequence
    std::function<bool()> waiting;         // the sequence waits for the pause before a file
    std::vector<std::string> heardBefore;  // what the far end heard of the sequence
  };
  const std::vector<Case> cases = {
      {"a play list before its first file",
       false,
       [&] {
         AddFile(SigSound("first.sig", 4000, 1), 2000);
         AddFile(SigSound("second.sig", 4000, 2));
         ASSERT_EQ(ctrl->PlayList(1, ""), 0);
       },
       [&] { return PausingBefore(0); },
       {}},
      {"a play list between its files",
       true,
       [&] {
         AddFile(SigSound("first.sig", 4000, 1));
         AddFile(SigSound("second.sig", 4000, 2), 2000);
         ASSERT_EQ(ctrl->PlayList(1, "#"), 0);
       },
       [&] { return PausingBefore(1); },
       {"first.sig"}},
      {"a spoken value before its first phrase",
       false,
       [&] { ASSERT_EQ(ctrl->PlayNumber(1, "7", "", 2000), 0); },
       [&] {
         std::lock_guard lock(library().libraryLock);
         const phrases::ListRecord& r = Lists().Record(1);
         return r.phrase.Running() && r.state.Is(ListState::kPause);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ctrl->PlayListClear(1);
    ctrl->SetForcePlay(c.forcePlay);
    c.start();
    ASSERT_TRUE(RunUntil(c.waiting, 10s));
    ASSERT_EQ(ctrl->PlayFile(1, app, "", 0), 0);
    ASSERT_TRUE(RunUntil([&] { return Stopped(2); }, 10s));
    Run(3s);  // long past the list's pause: nothing of the list plays any more
    EXPECT_EQ(Events(),
              (Lines{"OnPlayStart(1)", "OnPlayStop(1,3)", "OnPlayStart(1)", "OnPlayStop(1,0)"}));
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(ctrl->IsPlaying(1));
    Samples expected;
    for (const std::string& name : c.heardBefore) expected = Concat(expected, HeardOf(name));
    EXPECT_EQ(FarEnd(1).TakeReceived(), Concat(expected, HeardOf("app.sig")));
  }
}

TEST_F(PlayListTest, AValueThatSaysNothingLeavesTheRunningPhrasesAlone) {
  ctrl->SetForcePlay(true);  // even then
  ASSERT_EQ(ctrl->PlayNumber(1, "123", "", 0), 0);
  ASSERT_TRUE(RunUntil([&] {
    std::lock_guard lock(library().libraryLock);
    return Lists().Record(1).phrase.Index() == 1;
  }));
  EXPECT_EQ(ctrl->PlayCurrency(1, "1,2,3", "", 0), 1);
  EXPECT_EQ(ctrl->PlayDate(1, "1/1", "", "", 0), 1);
  ASSERT_TRUE(RunUntil([&] { return Stopped(); }, 10s));
  Run(300ms);
  EXPECT_EQ(Events(), kOneStartOneStop);
  EXPECT_TRUE(Idle());
}

TEST_F(PlayListTest, AListStartedBeforeTheStopOfTheOldOneIsHandledPlaysWhole) {
  // StopPlayFile and at once a new value: the old stop is the old phrases' end, not the first
  // phrase of the new ones.
  ctrl->SetStockSigPath(dir.path().string());
  const std::vector<std::string> names = {"1", "2", "3", "4", "5"};
  for (const std::string& name : names) SigSound(name + ".sig", 2400, name[0]);
  ASSERT_EQ(ctrl->PlayNumber(1, "12345", "", 0), 0);
  ASSERT_TRUE(RunUntil([&] {
    std::lock_guard lock(library().libraryLock);
    return Lists().Record(1).phrase.Index() == 1 && Lists().Record(1).state.Is(ListState::kPlaying);
  }));
  Run(100ms);
  ASSERT_EQ(ctrl->StopPlayFile(1), 0);
  ASSERT_EQ(ctrl->PlayNumber(1, "345", "", 0), 0);
  ASSERT_TRUE(RunUntil([&] { return Stopped(2); }, 10s));
  Run(300ms);
  EXPECT_EQ(Events(),
            (Lines{"OnPlayStart(1)", "OnPlayStop(1,3)", "OnPlayStart(1)", "OnPlayStop(1,0)"}));
  const Samples heard = FarEnd(1).TakeReceived();
  const Samples said = Concat(Concat(HeardOf("3.sig"), HeardOf("4.sig")), HeardOf("5.sig"));
  ASSERT_GT(heard.size(), said.size() + HeardOf("1.sig").size());
  EXPECT_TRUE(
      std::equal(said.begin(), said.end(), heard.end() - static_cast<std::ptrdiff_t>(said.size())));
}

}  // namespace
}  // namespace tellan::test
