/*
 * Checks the conversions from the control's units, such as milliseconds, decibels, hertz and digit
 * characters, to the 16-bit words sent to the card, and the lookups for digit, command and event
 * codes. The conversions are tested as plain functions with no shared block. Most rows sit at the
 * edges, where a value must saturate or truncate instead of wrapping into a different, valid word.
 */
#include "tellanlib200/channel/command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tellanlib200/channel/card_event_codes.h"
#include "tellanlib200/channel/command_codes.h"
#include "tellanlib200/channel/digit_codes.h"

namespace tellan {
namespace {

std::vector<std::uint16_t> Words(const DialWords& dial) {
  return {dial.View().begin(), dial.View().end()};
}

// A digit becomes its code 0 to 15 and a pause its milliseconds times 8, so "12,3" with the 1000
// ms comma gives 1, 2, 8000, 3. Comma, full stop and semicolon each take their own delay, in that
// order.
TEST(DialWords, EncodesDigitsPausesAndCutsAfter28) {
  struct Row {
    const char* name;
    std::string number;
    DialDelays delays;
    std::vector<std::uint16_t> words;
  };
  const Row rows[] = {
      {"comma with the default delay", "12,3", {}, {1, 2, 8000, 3}},
      {"letters either case, star, hash", "aBcD*#0", {}, {10, 11, 12, 13, 14, 15, 0}},
      {"each pause its own delay", ",.;", {100, 200, 300}, {800, 1600, 2400}},
      // 8192 ms x 8 = 65536 would wrap to 0 and dial a '0'; the pause is kept at its longest.
      {"long pause saturates", ",.", {8191, 8192, 1000}, {65528, 65535}},
      {"delay above the 16-bit range", ";", {1000, 1000, 32000}, {65535}},
      {"unknown character keeps its place as a 2 ms pause", "1x 2", {}, {1, 16, 16, 2}},
      {"empty number", "", {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Words(EncodeDialWords(r.number, r.delays)), r.words);
  }
  // Thirty digits go in and the last two are dropped without an error, which leaves the command
  // within its data words.
  const DialWords thirty = EncodeDialWords(std::string(30, '7'), {});
  EXPECT_EQ(thirty.count, 28u);
}

TEST(CommandWords, FlashLength) {
  // Same scale of 8 per millisecond as the dial pauses: 8191 still fits as 65528, anything longer
  // stays at 65535 and a negative length becomes 0. Two thousand million times 8 is past 32 bits,
  // so the limit must hold there too.
  const std::pair<long, std::uint16_t> rows[] = {{100, 800},    {0, 0},  {8191, 65528},
                                                 {8192, 65535}, {-5, 0}, {2000000000, 65535}};
  for (const auto& [ms, word] : rows) EXPECT_EQ(FlashLengthWord(ms), word) << ms;
}

TEST(CommandWords, GoertzelCoefficient) {
  // k = trunc(f x 205 / 8000 + 0.5); word = trunc(2 cos(2 pi k / 205) x 16384), low 16 bits.
  const std::pair<int, std::uint16_t> rows[] = {
      {1000, 22902},                              // k = 26
      {0, 32768},                                 // k = 0: 2.0 in Q14 is 0x8000
      {440, 30923},                               // k = 11
      {2100, static_cast<std::uint16_t>(-2758)},  // k = 54, negative cosine truncates toward 0
      {3000, static_cast<std::uint16_t>(-23259)},
      {10000, 251},  // k = 256, past the detector's 205 points
  };
  for (const auto& [hz, word] : rows) EXPECT_EQ(GoertzelCoefficientWord(hz), word) << hz;
}

TEST(CommandWords, DtmfLevel) {
  // trunc(10^(-dB/20) x 4095); the start values 6 dB (low) and 4 dB (high).
  const std::pair<long, std::uint16_t> rows[] = {{0, 4095}, {4, 2583},      {6, 2052},  {20, 409},
                                                 {50, 12},  {-1000, 65535}, {100000, 0}};
  for (const auto& [db, word] : rows) EXPECT_EQ(DtmfLevelWord(db), word) << db;
}

TEST(CommandWords, GainSensitivityAndDetectorWords) {
  EXPECT_EQ(RecordGainWord(0), 2);
  EXPECT_EQ(RecordGainWord(4), 8);
  EXPECT_EQ(RecordGainWord(50), 20);
  EXPECT_EQ(AnswerSensitivityWord(6), 88);
  EXPECT_EQ(DetectionTypeWord(0), 1);
  EXPECT_EQ(DetectionTypeWord(1), 2);
  // -1 gives the same word as 1: the argument is a flag tested against zero, not a number to
  // convert.
  EXPECT_EQ(DetectionTypeWord(-1), 2);
}

TEST(DigitCodes, SixteenDigitsBothWays) {
  // Going from code to character and back must return the same code, so the two directions can't
  // drift apart.
  for (std::uint16_t code = 0; code < 16; ++code) {
    const auto c = DigitCharacter(code);
    ASSERT_TRUE(c);
    EXPECT_EQ(DigitCode(*c), code);
  }
  EXPECT_EQ(DigitCharacter(14), '*');
  // Lower case is accepted on the way in.
  EXPECT_EQ(DigitCode('c'), 12);
  EXPECT_FALSE(DigitCharacter(16));
  EXPECT_FALSE(DigitCode('E'));
}

// Unknown codes give a null pointer, so a caller must check before reading the entry; the ASSERT
// lines do so here before the first use.
TEST(CodeTables, LookUpReceivedCodes) {
  ASSERT_NE(FindCommand(0x102), nullptr);
  EXPECT_EQ(FindCommand(0x102)->name, "PickUp");
  EXPECT_EQ(FindCommand(0x12A)->maxWords, 3);
  EXPECT_EQ(FindCommand(0x106)->target, CommandTarget::kEveryBoard);
  EXPECT_EQ(FindCommand(0x126)->target, CommandTarget::kFirstBoard);
  EXPECT_EQ(FindCommand(0x99), nullptr);  // an event code, not a command
  ASSERT_NE(FindCardEvent(0x26), nullptr);
  EXPECT_EQ(FindCardEvent(0x26)->code, CardEventCode::kPlayFinished);
  EXPECT_EQ(FindCardEvent(0x20), nullptr);
}

}  // namespace
}  // namespace tellan
