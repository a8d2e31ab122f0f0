// Digit collection through the control, with digits keyed at the far end of simulated box
// boards: how a request ends (terminating digit, maximum, the two time-outs), what the buffer
// then holds, which single digits are reported, CancelGetDigits, ClearDigits and ReadDigits.
#include "tellanlib200/platform/real_runtime.h"
#include "tests/line/line_fixture.h"

namespace tellan::test {
namespace {

class DigitsTest : public LineTest {
 protected:
  void SetUp() override { Start(1); }
};

struct RequestCase {
  const char* name;
  bool autoClear;
  const char* before;  // keyed before the request (reported one by one)
  int16_t maxDigits;
  const char* termDigits;
  int32_t digitsTimeOut, interDigitsTimeOut;
  const char* keyed;  // keyed after the request
  Lines events;       // after those of `before`
  const char* buffer;
};

TEST_F(DigitsTest, ARequestEndsAsItsDigitsAndTimeOutsSay) {
  const RequestCase cases[] = {
      {"terminating digit after two",
       true,
       "",
       4,
       "#",
       5000,
       2000,
       "12#",
       {"OnDigitsReceived(1,5)"},
       "12"},
      {"terminating digit alone",
       true,
       "",
       4,
       "#",
       5000,
       2000,
       "#",
       {"OnDigitsReceived(1,5)"},
       "#"},
      {"any digit ends it", true, "", 4, "@", 5000, 2000, "7", {"OnDigitsReceived(1,5)"}, "7"},
      {"the 20th terminating digit counts",
       true,
       "",
       9,
       "0000000000000000000#",
       5000,
       2000,
       "1#2",
       {"OnDigitsReceived(1,5)", "OnDigitDetected(1,'2')"},
       "12"},
      {"only the first 20 terminating digits count",
       true,
       "",
       9,
       "00000000000000000000#",
       5000,
       2000,
       "1#2",
       {"OnDigitsReceived(1,4)"},
       "1#2"},
      {"maximum digits",
       true,
       "",
       3,
       "#",
       5000,
       2000,
       "4567",
       {"OnDigitsReceived(1,2)", "OnDigitDetected(1,'7')"},
       "4567"},
      {"digits kept without AutoClearDigits count",
       false,
       "12",
       3,
       "",
       5000,
       2000,
       "3",
       {"OnDigitsReceived(1,2)"},
       "123"},
      {"kept digits start the inter-digit time-out at once",
       false,
       "12",
       3,
       "",
       5000,
       500,
       "",
       {"OnDigitsReceived(1,4)"},
       "12"},
      {"AutoClearDigits empties the buffer first",
       true,
       "12",
       3,
       "",
       5000,
       500,
       "",
       {"OnDigitsReceived(1,3)"},
       ""},
      {"no digit at all", true, "", 4, "#", 1000, 300, "", {"OnDigitsReceived(1,3)"}, ""},
      {"silence after a digit", true, "", 4, "#", 5000, 300, "5", {"OnDigitsReceived(1,4)"}, "5"},
      {"maximum 0 ends at the first digit",
       true,
       "",
       0,
       "",
       5000,
       2000,
       "8",
       {"OnDigitsReceived(1,2)"},
       "8"},
      {"a time-out below 100 ms ends at the next tick",
       true,
       "",
       4,
       "",
       99,
       2000,
       "",
       {"OnDigitsReceived(1,3)"},
       ""},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    ctrl->SetAutoClearDigits(c.autoClear);
    ASSERT_EQ(ctrl->ClearDigits(1), 0);
    FarEnd(1).Digits(c.before);
    Run(1s);
    EXPECT_EQ(Events().size(), std::string(c.before).size());
    ASSERT_EQ(ctrl->GetDigits(1, c.maxDigits, c.termDigits, c.digitsTimeOut, c.interDigitsTimeOut),
              0);
    EXPECT_EQ(ctrl->GetPortStatus(1), spWaitingDigits);
    FarEnd(1).Digits(c.keyed);
    Run(6s);
    EXPECT_EQ(Events(), c.events);
    EXPECT_EQ(ctrl->ReadDigits(1), c.buffer);
    EXPECT_EQ(ctrl->GetPortStatus(1), spNone);
  }
}

TEST_F(DigitsTest, ANewRequestReplacesTheOneThatWaits) {
  ASSERT_EQ(ctrl->GetDigits(1, 2, "", 500, 500), 0);
  Run(300ms);
  ASSERT_EQ(ctrl->GetDigits(1, 5, "*", 2000, 1000), 0);  // the time-out starts afresh
  Run(1s);
  EXPECT_EQ(Events(), Lines{});
  FarEnd(1).Digits("12*");
  Run(1s);
  EXPECT_EQ(Events(), (Lines{"OnDigitsReceived(1,5)"}));
  EXPECT_EQ(ctrl->ReadDigits(1), "12");
}

TEST_F(DigitsTest, CancelGetDigitsEndsARequestWithoutAnEvent) {
  // While nothing waits it changes nothing.
  FarEnd(1).Digits("9");
  Run(300ms);
  Events();
  EXPECT_EQ(ctrl->CancelGetDigits(1), 0);
  EXPECT_EQ(ctrl->ReadDigits(1), "9");

  ASSERT_EQ(ctrl->GetDigits(1, 4, "#", 1000, 1000), 0);
  FarEnd(1).Digits("3");
  Run(300ms);
  EXPECT_EQ(ctrl->CancelGetDigits(1), 0);
  EXPECT_EQ(ctrl->ReadDigits(1), "");
  EXPECT_EQ(ctrl->GetPortStatus(1), spNone);
  Run(3s);
  EXPECT_EQ(Events(), Lines{});

  // After a request that a terminating digit ended, it still empties the buffer.
  ASSERT_EQ(ctrl->GetDigits(1, 4, "#", 1000, 1000), 0);
  FarEnd(1).Digits("4#");
  Run(600ms);
  EXPECT_EQ(Events(), (Lines{"OnDigitsReceived(1,5)"}));
  EXPECT_EQ(ctrl->ReadDigits(1), "4");
  Entry(1).line.portStatus = spDialing;  // as if a Dial had followed
  EXPECT_EQ(ctrl->CancelGetDigits(1), 0);
  EXPECT_EQ(ctrl->ReadDigits(1), "");
  EXPECT_EQ(ctrl->GetPortStatus(1), spNone);
}

TEST_F(DigitsTest, ClearDigitsEmptiesTheBufferThatReadDigitsCopies) {
  FarEnd(1).Digits("1*A");
  Run(1s);
  EXPECT_EQ(Events(),
            (Lines{"OnDigitDetected(1,'1')", "OnDigitDetected(1,'*')", "OnDigitDetected(1,'A')"}));
  EXPECT_EQ(ctrl->ReadDigits(1), "1*A");
  EXPECT_EQ(ctrl->ReadDigits(1), "1*A");
  EXPECT_EQ(ctrl->ClearDigits(1), 0);
  EXPECT_EQ(ctrl->ReadDigits(1), "");
}

// Real threads: the card side and the event reader append digits while the control's thread
// reads them; the sanitizer build checks that libraryLock guards the buffer and the request.
class DigitsThreads : public LineTest {};

TEST_F(DigitsThreads, TheBufferIsSharedUnderTheLibraryLock) {
  Start(1, kBoxBoard, std::make_shared<RealRuntime>());
  ctrl->SetAutoClearDigits(false);
  ASSERT_EQ(ctrl->GetDigits(2, 9, "", 20000, 20000), 0);
  FarEnd(2).Digits("123456789");
  std::string seen;
  Lines events;
  for (int i = 0; i < 1000 && events.empty(); ++i) {
    Run(5ms);
    const std::string now = ctrl->ReadDigits(2);
    EXPECT_EQ(now, std::string("123456789").substr(0, now.size()));
    seen = now;
    events = Events();
  }
  EXPECT_EQ(events, (Lines{"OnDigitsReceived(2,2)"}));
  EXPECT_EQ(seen, "123456789");
}

}  // namespace
}  // namespace tellan::test
