// tellanctl run as a user runs it: scripts in, printed lines out. Each case is a script and the
// exact output it must give; the control is made in-process (--direct) or through a fresh
// per-user registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tellanlib200/automation/hresult.h"
#include "tellanlib200/automation/object_client.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/phrases/phrase_names.h"
#include "tellansim/line/line_wav.h"

namespace tellan {
namespace {

// What one run left behind. The status stays -1 when the command could not be started or did not
// exit normally, so it cannot be taken for an exit code of tellanctl, which would be 0 or more.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Each test gets a scratch folder of its own and drives the built program through a shell, so a
// test sees just the exit status, standard output and standard error. Two calls of Run share no
// control: what a script sets is gone when its process ends.
class TellanctlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so it needs a string it may change. dir_ is set
    // only after that worked; otherwise it stays empty and TearDown has nothing to remove.
    std::string pattern = (std::filesystem::temp_directory_path() / "tellanctl-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error code remove_all reports a failure there instead of throwing, so a folder that
    // cannot be removed does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs tellanctl with `args` on `script` (given as FILE, or on standard input).
  Result Run(const std::string& args, const std::string& script, bool fromStdin = false) {
    // Both names are the same for each call, so a second Run in a test overwrites the first one's
    // files. The Result holds copies of the texts and stays valid.
    const std::string scriptFile = (dir_ / "script.tlc").string();
    const std::string errFile = (dir_ / "stderr.txt").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell opens it.
    std::ofstream(scriptFile) << script;
    // The program and the two files are quoted here, but args goes in bare so that it can hold
    // several options. A caller that passes a path in args must quote it itself. The script file
    // comes last, after args, so a file named in args makes a second one.
    const std::string command = std::string("'") + TELLANCTL_PATH + "' " + args +
                                (fromStdin ? " < '" : " '") + scriptFile + "' 2>'" + errFile + "'";
    Result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    // The pipe is read to its end before pclose. Waiting first could hang, since a child with much
    // to print would block on the full pipe. Appending by count keeps zero bytes too.
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code, so it has to be taken apart before a test can
    // compare it with 0, 1 or 2.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream err;
    // When standard error was empty this insertion sets the stream's fail bit, which does no harm:
    // str() still gives an empty text.
    err << std::ifstream(errFile).rdbuf();
    result.err = err.str();
    return result;
  }

  // Empty until SetUp has made the folder. Scripts, captured errors and the tests' sound files are
  // put here and go with it.
  std::filesystem::path dir_;
};

// A row of the table below. The name is used only in failure messages; the expected text is
// compared whole, so a missing line, a changed blank or an extra newline fails the case.
struct Case {
  const char* name;
  const char* script;
  const char* expected;
};

// A macro and not a constant, because the compiler can only join literals with literals in the
// table. The phrases case uses it six times: for no kind, an unknown kind, a date without its
// mask, a word too many, a kind in quotes, and "missing" without a folder.
#define PHRASES_USAGE                                                                         \
  "error 0x80070057 usage: phrases cardinal|currency|number|time VALUE | phrases date VALUE " \
  "MASK | phrases missing DIR [wav|sig]\n"

// Scripts on a control made before StartTellanLib: every value kind, every error, and the shell
// going on after each.
const Case kCases[] = {
    {"IntegersDecimalAndHex",
     "set DelayComma 0x3E8\nset DelayDot 250\nset DialType -1\nget DialType\n"
     "set DelaySemicolon -0x10\n",
     "DelayComma := 1000\nDelayDot := 250\nDialType := -1\nDialType = -1\n"
     "error 0x800A0005 Value out of range (Use between 100 and 32000)!\n"},
    {"StringsWithEscapesRoundTrip",
     "set ConfigFile \"a \\\"b\\\" \\\\c #d\"\nget ConfigFile\nset StockSigPath \"\"\n"
     "get StockSigPath\n",
     "ConfigFile := \"a \\\"b\\\" \\\\c #d\"\nConfigFile = \"a \\\"b\\\" \\\\c #d\"\n"
     "StockSigPath := \"\"\nStockSigPath = \"/\"\n"},
    {"BooleansAndDecimals",
     "set ForcePlay true\nget ForcePlay\nset AutoClearDigits FALSE\nget AutoClearDigits\n"
     "set DelayComma 250.5\nget DelayComma\nset DelayDot .75e2\n",
     "ForcePlay := true\nForcePlay = true\nAutoClearDigits := false\nAutoClearDigits = false\n"
     "DelayComma := 250.5\nDelayComma = 250\n"
     "error 0x80070057 not a value: .75e2\n"},
    {"DecimalsPrintInAFormThatReadsBack",
     "set ConfigFile 10000000000000000000000.5\nset ConfigFile 0.0000001\n"
     "set ConfigFile 5000000000\n",
     "ConfigFile := 10000000000000000000000.0\nConfigFile := 0.0000001\n"
     "ConfigFile := 5000000000.0\n"},
    {"MethodsReturnTheirValues",
     "PickUp 1 0\npickup \"2\" 100\nIsPlaying 1\nReadDigits 1\nPlayListClear 1\n"
     "ConferenceGetHandle 1\nCancelGetDigits 1\n",
     "PickUp -> 3\nPickUp -> 3\nIsPlaying -> false\nReadDigits -> \"\"\n"
     "PlayListClear -> (nothing)\nConferenceGetHandle -> -1\nCancelGetDigits -> 0\n"},
    {"ArgumentsTheMemberCannotTake",
     "PickUp 70000 0\nPickUp 1 5000000000\nPickUp \"x\" 0\nPickUp 1\nPickUp 1 zero\n"
     "set CardType 0x10000\nset ForcePlay \"maybe\"\nget CardType\n",
     "error 0x8002000A Overflow (argument 1)\n"
     "error 0x8002000A Overflow (argument 2)\n"
     "error 0x80020005 Type mismatch (argument 1)\n"
     "error 0x8002000E Invalid number of parameters\n"
     "error 0x80070057 argument 2 is not a value: zero (an integer, a \"string\", true, false "
     "or a decimal number)\n"
     "error 0x8002000A Overflow\nerror 0x80020005 Type mismatch\nCardType = 0\n"},
    {"NamesAndReadOnlyProperties",
     "Frobnicate 1\nget Nope\nset PortsCount 1\nset DriverEnabled true\nCardsCount\n"
     "get PickUp\nget cardtype\nget PortsCount\nget DriverEnabled\n",
     "error 0x80020006 Unknown name: Frobnicate\nerror 0x80020006 Unknown name: Nope\n"
     "error 0x800A017F Property is read-only.\nerror 0x800A017F Property is read-only.\n"
     "error 0x80020003 Member not found\nerror 0x80020003 Member not found\n"
     "CardType = 0\nPortsCount = 0\nDriverEnabled = false\n"},
    {"CommentsBlankLinesAndBadLines",
     "# a comment\n\n   \t\nget CardType # the card\r\nget\nset DelayDot\n\"PickUp\" 1 0\n"
     "set ConfigFile \"open\nset ConfigFile \"a\"b\nset ConfigFile x\"a\"\nget CardType\n",
     "CardType = 0\n"
     "error 0x80070057 usage: get NAME\nerror 0x80070057 usage: set NAME VALUE\n"
     "error 0x80070057 a command starts with a name, not a string\n"
     "error 0x80070057 unterminated string or bad escape (use \\\" and \\\\): \"open\n"
     "error 0x80070057 a string must be followed by a blank: b\n"
     "error 0x80070057 a string must be preceded by a blank: x\"a\"\n"
     "CardType = 0\n"},
    {"PumpTakesMilliseconds", "pump 0\npump 100\npump -1\npump 1.5\npump\nget CardType\n",
     "error 0x80070057 usage: pump MS (milliseconds, 0 or more)\n"
     "error 0x80070057 usage: pump MS (milliseconds, 0 or more)\n"
     "error 0x80070057 usage: pump MS (milliseconds, 0 or more)\n"
     "CardType = 0\n"},
    {"PhrasesSayValuesWithoutABoard",
     "phrases cardinal 1234\nphrases currency \"12,50\"\nphrases number 3.2-1\n"
     "phrases time 12:30:15\nphrases date 25/12/2004 d/m/y\nphrases cardinal f1\n"
     "phrases date 25/12/2004 y/m/d\nphrases cardinal 000\nphrases cardinal 12a\n"
     "phrases number \"\"\n"
     "phrases\nphrases colour 1\nphrases date 25/12/2004\nphrases time 1 2\n"
     "phrases \"cardinal\" 1\nphrases missing\nphrases missing /nonexistent/folder\n",
     "phrases -> 1|mil|200|e|30|e|4\nphrases -> 12|reais|e|50|centavos\n"
     "phrases -> 3|ponto|2|traco|1\nphrases -> 12|horas|30|minutos|e|15|segundos\n"
     "phrases -> 20|5|de|dezembro|de|2|mil|e|4\nphrases -> 1f\n"
     "phrases -> (none)\nphrases -> (none)\nphrases -> (none)\nphrases -> (none)\n" PHRASES_USAGE
         PHRASES_USAGE PHRASES_USAGE PHRASES_USAGE PHRASES_USAGE PHRASES_USAGE
     "error 0x80004005 not a folder: /nonexistent/folder\n"},
    {"NegativeDecimalsKeepTheirSign",
     "set DelayDot -250.5\nset DelayDot 250.5\nget DelayDot\nset ConfigFile -0.25\n",
     "error 0x800A0005 Value out of range (Use between 100 and 32000)!\n"
     "DelayDot := 250.5\nDelayDot = 250\nConfigFile := -0.25\n"},
    {"LineCommandsNeedRunningBoards", "line 1 ring 2\ncard 1\n",
     "error 0x80004005 port 1 is on no running simulated board (is the library started?)\n"
     "error 0x80004005 port 1 is on no running simulated board (is the library started?)\n"},
};

TEST_F(TellanctlTest, DirectScripts) {
  // A new process per case means that defaults are back each time, such as CardType = 0. Some
  // numbers worth following: 0x3E8 is echoed as 1000; -0x10 is -16 and falls outside 100 to 32000;
  // 250.5 is echoed as given but read back as 250; 5000000000 does not fit a 32-bit argument and
  // overflows, yet as a value for ConfigFile it is accepted and printed as 5000000000.0.
  for (const Case& c : kCases) {
    const Result r = Run("--direct --runtime=simulated", c.script);
    EXPECT_EQ(r.out, c.expected) << c.name;
    // The status must be 0 even for the scripts whose lines print errors: a refused command is
    // reported in the output and does not become a failing exit code.
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
  }
}

// This has neither the error code in front nor a newline behind, so the expected texts that use it
// add both.
constexpr const char* kLineUsage =
    "usage: line PORT ring [COUNT] | digits STRING | event CODE [DATA] | press STRING "
    "[--dtmf|--mf|--pulse] | send FILE | capture FILE | echo on|off [DELAY_MS] [LOSS_DB] | "
    "hangup | mode scripted|exchange";

// phrases missing: every name of the stock's set that a folder has no file for.
TEST_F(TellanctlTest, PhrasesMissingListsWhatAFolderLacks) {
  const std::filesystem::path stock = dir_ / "stock";
  std::filesystem::create_directory(stock);
  // One letter is enough content, since the command only looks for files by name and does not need
  // them to be sound.
  std::ofstream(stock / "0.wav") << "x";
  std::ofstream(stock / "1f.sig") << "x";
  std::filesystem::create_directory(stock / "e.wav");  // a folder is no phrase file
  // The first command accepts either format; the second ends the folder with a slash and accepts
  // only wav. Both run in one process, so their two listings follow each other in the output.
  Result r = Run("--direct", "phrases missing \"" + stock.string() + "\"\nphrases missing \"" +
                                 stock.string() + "/\" wav\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  const std::size_t names = phrases::AllPhraseNames().size();
  // Each listing has one line per missing name and then its count. The first lacks all but 0 and
  // 1f, the second all but 0. With 100 names that is 98 + 1 and 99 + 1, together 199 lines. The
  // check is fatal because the lines below index into the list.
  ASSERT_EQ(out.size(), (names - 2 + 1) + (names - 1 + 1)) << r.out;
  EXPECT_EQ(out[0], "missing 1");  // "0" is there
  // With the same 100 names the missing ones fill 0 to 97, so the first count stands at 98.
  EXPECT_EQ(out[names - 2], "phrases -> " + std::to_string(names - 2) + " missing");
  // The folder named e.wav must not count as the phrase. This search finds the name in either
  // listing; the total above is what shows that it is in both.
  EXPECT_NE(std::find(out.begin(), out.end(), "missing e"), out.end());
  EXPECT_EQ(std::count(out.begin(), out.end(), "missing 1f"), 1);  // only a .sig: counted for wav
  EXPECT_EQ(out.back(), "phrases -> " + std::to_string(names - 1) + " missing");

#ifdef TELLAN_STOCK_DIR
  // The stock the build speaks is whole, in both formats.
  r = Run("--direct", std::string("phrases missing \"") + TELLAN_STOCK_DIR +
                          "\"\nphrases missing \"" + TELLAN_STOCK_DIR +
                          "\" wav\n"
                          "phrases missing \"" +
                          TELLAN_STOCK_DIR + "\" sig\n");
  // A whole stock prints no "missing" line at all, just the count of zero for either format, for
  // wav and for sig.
  EXPECT_EQ(r.out, "phrases -> 0 missing\nphrases -> 0 missing\nphrases -> 0 missing\n");
#endif
}

// The far end of the ports and the card side, on the boards a started library runs (two box
// boards: ports 1 to 8).
TEST_F(TellanctlTest, WorldCommandsOnStartedBoards) {
  const std::string far = (dir_ / "far.wav").string();
  const std::string capture = (dir_ / "capture.wav").string();
  // The length matters here: the "800 samples" printed by the send command below comes from it.
  const std::vector<std::int16_t> samples(800, 1000);
  std::string error;
  ASSERT_TRUE(sim::WriteLineWav(far, samples, &error)) << error;

  // The first run is about what the commands accept and how they echo it. A bare ring means one
  // burst, unquoted digits come back in quotes, and an event code is padded to four hex digits
  // with 0 for data left out.
  Result r = Run("--direct --runtime=simulated",
                 "set CardType 1\nStartTellanLib\n"
                 "line 1 ring\nline 1 ring 2\nline 2 digits \"12#*\"\nline 2 digits 0A\n"
                 "line 3 event 0x1B\nline 4 event 0x1C -1\n"
                 "line 1 send \"" +
                     far + "\"\nline 8 capture \"" + capture +
                     "\"\n"
                     "line 1 ring -1\nline 1 digits \"12x\"\nline 1 event 0x10000\n"
                     "line 1 frobnicate\nline 1\nline 0 ring\nline 9 ring\ncard 1 2\ncard \"1\"\n");
  // Two kinds of refusal are told apart by their codes. Port 0 and a port in quotes are no port
  // numbers and give 0x80070057, while 9 is a proper number that no running board has and gives
  // 0x80004005. The capture shows 0 samples because nothing has been pumped when it is asked for.
  EXPECT_EQ(
      r.out,
      "CardType := 1\nStartTellanLib -> 99\n"
      "line 1 ring 1\nline 1 ring 2\nline 2 digits \"12#*\"\nline 2 digits \"0A\"\n"
      "line 3 event 0x001B 0\nline 4 event 0x001C -1\n"
      "line 1 send \"" +
          far +
          "\" 800 samples\n"
          "line 8 capture \"" +
          capture +
          "\" 0 samples\n"
          "error 0x80070057 usage: line PORT ring [COUNT] (0 to 1000 bursts)\n"
          "error 0x80070057 not a digit string (0-9, A-D, *, #): 12x\n"
          "error 0x80070057 usage: line PORT event CODE [DATA] (16-bit words)\n"
          "error 0x80070057 " +
          kLineUsage +
          "\n"
          "error 0x80070057 " +
          kLineUsage +
          "\n"
          "error 0x80070057 not a port: 0\n"
          "error 0x80004005 port 9 is on no running simulated board (is the library started?)\n"
          "error 0x80070057 usage: card PORT\nerror 0x80070057 not a port: 1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Checked after the process has ended, so the file only has to be there by then, whatever it
  // holds.
  EXPECT_TRUE(std::filesystem::exists(capture));

  // The card report: the hook first, then the items, then at most 32 commands, each as
  // "command 0xHHHH" and signed words. The start-up commands reached port 1's channel.
  r = Run("--direct --runtime=simulated",
          "set CardType 1\nStartTellanLib\npump 100\ncard 1\nline 1 send \"" +
              (dir_ / "missing.wav").string() + "\"\nShutdownTellanLib\ncard 1\n");
  std::istringstream lines(r.out);
  std::string line;
  std::vector<std::string> report;
  while (std::getline(lines, line)) report.push_back(line);
  // Seven lines are the least that can be right: two for the start, the hook, one more line of the
  // report, and the three that follow it. Fewer would make the indexing below run past the end.
  ASSERT_GT(report.size(), 6u) << r.out;
  EXPECT_EQ(report[0], "CardType := 1");
  // The pump prints nothing in this run, so the report begins straight after the two start lines.
  EXPECT_EQ(report[2], "hook on-hook");
  const std::regex item("[a-z-]+( [-0-9a-z]+)+");
  // Tried before the item pattern in the loop, since a line like "command 0x0010 5" fits that one
  // as well and would be taken for an item.
  const std::regex command("command 0x[0-9A-F]{4}( -?[0-9]+)*");
  std::size_t commands = 0;
  std::size_t i = 3;
  // Starts after the hook line and ends at the first error, which is the answer to the missing WAV
  // file and so marks the end of the report. The size is tested first because that error might not
  // come.
  for (; i < report.size() && report[i].rfind("error", 0) != 0; ++i) {
    if (std::regex_match(report[i], command)) {
      ++commands;
    } else {
      EXPECT_TRUE(std::regex_match(report[i], item)) << report[i];
      // Once a command has been counted no item may follow, which fixes the order of the report
      // without naming its items.
      EXPECT_EQ(commands, 0u) << "an item after the commands: " << report[i];
    }
  }
  EXPECT_GT(commands, 0u);
  EXPECT_LE(commands, 32u);
  // Exactly three lines are left at i: the WAV error, the shutdown and the second card command. If
  // the report ends at 10, the output has 13 lines. Fatal, as i + 2 is read below.
  ASSERT_EQ(report.size(), i + 3) << r.out;
  // Only the code is compared; the words after it are left open.
  EXPECT_EQ(report[i].rfind("error 0x80004005 ", 0), 0u) << report[i];  // the missing WAV
  EXPECT_EQ(report[i + 1], "ShutdownTellanLib -> 99");
  EXPECT_EQ(report[i + 2],
            "error 0x80004005 port 1 is on no running simulated board (is the library started?)");
}

// The virtual exchange behind the ports: far-end phones, an outside caller with caller
// identification, a port dialling a busy phone, the plan and the calls, and what each refuses.
// Everything the control reports here comes from tones in the sound.
TEST_F(TellanctlTest, ExchangeCommands) {
  const std::string hello = (dir_ / "hello.wav").string();
  std::string error;
  // The 1600 samples made here are what the phone commands report after the file's name.
  ASSERT_TRUE(sim::WriteLineWav(hello, std::vector<std::int16_t>(1600, 500), &error)) << error;

  // The order of the script carries the test. The phones come first, one of them removed again,
  // then the refused ones. The second "call 2" is busy because the first still rings, and port 1
  // refuses a call only while it is scripted. The exchange is listed after four seconds, while the
  // calls of ports 2 and 3 are still up.
  const Result r =
      Run("--direct --runtime=simulated",
          "set CardType 1\nStartTellanLib\n"
          "phone 5551234 answer-after 2 \"" +
              hello +
              "\"\nphone 5550000 busy\nphone 5550001 fax\n"
              "phone 5550002 silent\nphone 5550003 speak \"" +
              hello +
              "\"\nphone 5550002 remove\n"
              "phone 201 busy\nphone 5551234 frobnicate\n"
              "phone 77 speak \"" +
              (dir_ / "no.wav").string() +
              "\"\n"
              "call 2 --caller-id 51234 --dtmf\ncall 9\ncall 2\ncall 3 --caller-id 12a --mf\n"
              "line 1 mode scripted\ncall 1\nline 1 mode exchange\n"
              "PickUp 3 0\nEnableCallProgress 3\nDial 3 \"5550000\" 0 1\npump 4000\nexchange\n"
              "line 3 press \"12#\"\nline 3 press 12x --pulse\nline 4 hangup\nline 2 hangup\n"
              "exchange 2 caller-id mf\nexchange 9 caller-id dtmf\nexchange 2 caller-id smoke\n"
              "ShutdownTellanLib\nexchange\nphone 5550000 busy\n");
  // After the shutdown both the listing and a new phone get this same answer, so it stands twice
  // at the end of the expected lines.
  const std::string noBoards =
      "error 0x80004005 no simulated boards are running, nor the exchange behind them (is the "
      "library started?)";
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GT(lines.size(), 11u) << r.out;
  EXPECT_EQ(std::vector(lines.begin(), lines.begin() + 10),
            (std::vector<std::string>{
                "CardType := 1", "StartTellanLib -> 99",
                "phone 5551234 answer-after 2 \"" + hello + "\" 1600 samples", "phone 5550000 busy",
                "phone 5550001 fax", "phone 5550002 silent",
                "phone 5550003 speak \"" + hello + "\" 1600 samples", "phone 5550002 remove",
                "error 0x80070057 not a phone number (1 to 20 digits, not a port's 201-240): 201",
                "error 0x80070057 usage: phone NUMBER answer-after N [FILE] | speak FILE | busy | "
                "fax | silent | remove"}));
  EXPECT_EQ(lines[10].rfind("error 0x80004005 ", 0), 0u) << "the missing WAV: " << lines[10];
  const std::vector<std::string> tail(lines.begin() + 11, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "call 2 ringing",
                      "error 0x80004005 port 9 is on no running simulated board (is the library "
                      "started?)",
                      "error 0x80004005 port 2 is busy",
                      "error 0x80070057 not a caller identification (DTMF: 0-9, A-D, *, #; MF: "
                      "0-9): 12a",
                      "line 1 mode scripted",
                      "error 0x80004005 port 1 is scripted (line 1 mode exchange puts it on the "
                      "exchange)",
                      "line 1 mode exchange",
                      "PickUp -> 0",
                      "EnableCallProgress -> 0",
                      "Dial -> 0",
                      // Port 2 hears the identification, A 5 1 2 3 4 C, before its first ring.
                      "event OnDigitDetected(2, 65)",
                      "event OnAfterPickUp(3)",
                      "event OnDigitDetected(2, 53)",
                      "event OnDigitDetected(2, 49)",
                      "event OnDigitDetected(2, 50)",
                      "event OnDigitDetected(2, 51)",
                      "event OnDigitDetected(2, 52)",
                      "event OnDigitDetected(2, 67)",
                      "event OnAfterDial(3)",
                      "event OnBusyDetected(3)",
                      "event OnRingDetected(2)",
                      "port 1 201 idle",
                      "port 2 202 in-call",
                      "port 3 203 busy-tone",
                      "port 4 204 idle",
                      "port 5 205 idle",
                      "port 6 206 idle",
                      "port 7 207 idle",
                      "port 8 208 idle",
                      "phone 5550000 busy",
                      "phone 5550001 fax after 1 ring",
                      "phone 5550003 answers after 1 ring \"" + hello + "\" then hangs up",
                      "phone 5551234 answers after 2 rings \"" + hello + "\"",
                      "call outside -> 202 ringing",
                      "line 3 press \"12#\"",
                      "error 0x80070057 not a digit string for pulse dialling (0-9): 12x",
                      "error 0x80004005 port 4 is in no call with a far end",
                      "line 2 hangup",
                      "exchange 2 caller-id mf",
                      "error 0x80004005 port 9 is on no running simulated board (is the library "
                      "started?)",
                      "error 0x80070057 usage: exchange [PORT caller-id dtmf|mf|none]",
                      "ShutdownTellanLib -> 99",
                      noBoards,
                      noBoards,
                  }));
}

// Samples as arrays both ways, and the line's hybrid echo: a block put with tag 128 comes back
// from the far end's echo through GetSamples.
TEST_F(TellanctlTest, ArraysOfSamplesAndTheLinesEcho) {
  // The array has 161 values: the tag 128 and then 160 samples of 8000.
  std::string block = "[128";
  for (int i = 0; i < 160; ++i) block += ", 8000";
  block += "]";
  // Also 161 values. This is what GetSamples prints before any block has arrived: the full length
  // filled with zeros, not an empty array.
  std::string zeros = "[0";
  for (int i = 0; i < 160; ++i) zeros += ", 0";
  zeros += "]";
  // The echo may lie in any of the blocks read, so ten reads are made and the search below goes
  // over all of them together.
  std::string gets;
  for (int i = 0; i < 10; ++i) gets += "GetSamples 1\n";
  // "echo on" without numbers must bring back the 0 ms and 20 dB given earlier, even after an
  // "off". Of the refused lines, 29 ms is one over the limit, -1 and -1.5 are losses below zero,
  // and "maybe" is neither on nor off.
  const Result r = Run("--direct --runtime=simulated",
                       "set CardType 1\nStartTellanLib\nGetSamples 1\n"
                       "line 1 echo on 0 20\nline 1 echo off\nline 1 echo on\n"
                       "line 1 echo on 29\nline 1 echo on 5 -1\nline 1 echo on 8 -1.5\n"
                       "line 1 echo maybe\n"
                       "EnableSampleToApp 1\nEnableSampleToCard 1\nPutSamples 1 " +
                           block +
                           "\nPutSamples 1 [ 128 , -1 ]\nPutSamples 1 []\nPutSamples 1 [1, x]\n"
                           "PutSamples 1 [1, 2\nPutSamples 1 [1]2\npump 200\n" +
                           gets + "DisableSampleToApp 1\n");
  const std::string usage =
      "error 0x80070057 usage: line PORT echo on|off [DELAY_MS] [LOSS_DB] (0 to 28 ms, 0 to 60 "
      "dB)\n";
  // PutSamples returns 0 for the full block but 2 for an array of two values or none: these reach
  // the control and are refused there. A bad element, a missing bracket or text after the bracket
  // is stopped by the shell, so no result is printed for them.
  const std::string expected =
      "CardType := 1\nStartTellanLib -> 99\nGetSamples -> " + zeros + "\n" +
      "line 1 echo on 0 ms 20.0 dB\nline 1 echo off 0 ms 20.0 dB\n"
      "line 1 echo on 0 ms 20.0 dB\n" +
      usage + usage + usage + usage +
      "EnableSampleToApp -> 0\nEnableSampleToCard -> 0\nPutSamples -> 0\n"
      "PutSamples -> 2\nPutSamples -> 2\n"
      "error 0x80070057 argument 2 is not a value: [1, x] (an integer, a \"string\", "
      "true, false or a decimal number)\n"
      "error 0x80070057 an array without its closing ]: [1, 2\n"
      "error 0x80070057 an array must be followed by a blank: 2\n";
  // Fatal, because the next substr throws when the output is shorter than the expected start.
  ASSERT_EQ(r.out.substr(0, expected.size()), expected);
  // The block's 8000s came back 20 dB down.
  const std::string rest = r.out.substr(expected.size());
  // A loss of 20 dB divides the amplitude by 10, so 8000 comes back as 800. Three in a row are
  // enough; where in a block they lie is left open.
  EXPECT_NE(rest.find(", 800, 800, 800"), std::string::npos) << rest;
  // The expected line is 24 characters long with its newline, so this compares exactly the end of
  // the output.
  EXPECT_EQ(rest.substr(rest.size() - 24), "DisableSampleToApp -> 0\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

// Events print by name while the control's thread pumps, in the order they fire: the digit
// (at its tone's end) before the rings (each once its burst has ended).
TEST_F(TellanctlTest, EventsPrintWhilePumping) {
  const Result r = Run("--direct --runtime=simulated",
                       "set CardType 1\nStartTellanLib\nline 1 ring 2\nline 2 digits \"5\"\n"
                       "pump 12000\nShutdownTellanLib\npump 1000\n");
  // The ring command is given first, yet the digit's event leads, because events follow the
  // virtual time at which things end on the lines. 53 is the code of the character 5. The pump
  // after the shutdown adds no event.
  EXPECT_EQ(r.out,
            "CardType := 1\nStartTellanLib -> 99\nline 1 ring 2\nline 2 digits \"5\"\n"
            "event OnDigitDetected(2, 53)\nevent OnRingDetected(1)\nevent OnRingDetected(1)\n"
            "ShutdownTellanLib -> 99\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

// "on EVENT COMMAND": an IVR in a script. Each reaction runs right after its event's line with the
// event's arguments in place of $1, $2 (a string stays one value); "on EVENT" alone forgets
// them; what a reaction cannot be is refused when it is given.
TEST_F(TellanctlTest, ReactionsRunWhenTheirEventFires) {
  // The same call is made twice, with reactions and then without, so the second part shows that
  // forgetting them leaves just the events. The idle watch stays on in between: port 1 answers the
  // second call by itself too. The last six lines are reactions that must be refused when they are
  // given, before any event could run them.
  const Result r = Run("--direct --runtime=simulated",
                       "set CardType 1\nStartTellanLib\n"
                       "IdleSettings 1 true 1 0 true false 0 1000 99 \"\"\nIdleStart 1\n"
                       "on OnCallerID phrases number $2\n"
                       "on onafterpickup PlayCurrency $1 \"12,50\" \"\" 0\n"
                       "on OnLineOff HangUp $1\n"
                       "call 1 --caller-id 91234\npump 9000\nline 1 hangup\npump 2000\n"
                       "on OnLineOff\non OnCallerID\non OnAfterPickUp\n"
                       "call 1\npump 9000\nline 1 hangup\npump 2000\n"
                       "on OnNothing HangUp $1\non OnLineOff HangUp $2\non OnLineOff HangUp $x\n"
                       "on OnLineOff pump 100\non OnLineOff \"HangUp\"\non\n");
  // The digits of the identification would fill the text between the lines that matter, so their
  // events are left out. getline strips the newline, which is put back for the comparison.
  std::string out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("event OnDigitDetected", 0) != 0) out += line + "\n";  // the identification
  }
  // The identification 91234 is reported as 1234, without its first digit. $2 then becomes that
  // number as one value and is spoken as 1|2|3|4. An event may be written in any case, as
  // "onafterpickup" is echoed with its proper name. The second call gives no number, so it has no
  // OnCallerID.
  EXPECT_EQ(out,
            "CardType := 1\nStartTellanLib -> 99\nIdleSettings -> 0\nIdleStart -> 0\n"
            "on OnCallerID -> phrases number $2\n"
            "on OnAfterPickUp -> PlayCurrency $1 \"12,50\" \"\" 0\n"
            "on OnLineOff -> HangUp $1\n"
            "call 1 ringing\nevent OnCallerID(1, \"1234\")\nphrases -> 1|2|3|4\n"
            "event OnRingDetected(1)\nevent OnAfterPickUp(1)\nPlayCurrency -> 0\n"
            "event OnPlayStart(1)\nevent OnPlayStop(1, 0)\n"
            "line 1 hangup\nevent OnLineOff(1)\nHangUp -> 0\n"
            "on OnLineOff -> (none)\non OnCallerID -> (none)\non OnAfterPickUp -> (none)\n"
            "call 1 ringing\nevent OnRingDetected(1)\nevent OnAfterPickUp(1)\n"
            "line 1 hangup\nevent OnLineOff(1)\n"
            "error 0x80020006 Unknown event: OnNothing\n"
            "error 0x80070057 OnLineOff has 1 argument(s): $2 stands for none of them\n"
            "error 0x80070057 OnLineOff has 1 argument(s): $x stands for none of them\n"
            "error 0x80070057 a reaction cannot pump\n"
            "error 0x80070057 a command starts with a name, not a string\n"
            "error 0x80070057 usage: on EVENT [COMMAND ...]\n");
  EXPECT_EQ(r.status, 0) << r.err;

  // A script that keeps adding reactions is stopped at kMaxReactions (100).
  std::string many;
  // The loop runs 101 times: the first 100 reactions fill the limit and only the last is refused.
  for (int i = 0; i <= 100; ++i) many += "on OnLineOff HangUp $1\n";
  const Result full = Run("--direct --runtime=simulated", many);
  // Takes the last line. The output ends in a newline, so the search for the one before it starts
  // two from the end, and the text begins one after it. If there were a single line, rfind would
  // give npos and adding 1 would give 0, the whole text.
  EXPECT_EQ(full.out.substr(full.out.rfind('\n', full.out.size() - 2) + 1),
            "error 0x80070057 more than 100 reactions; \"on EVENT\" forgets EVENT's\n");
}

// With names, the lines are followed by what their numbers mean; the lines stay as they are.
TEST_F(TellanctlTest, NamesFollowTheLines) {
  // The script starts the library with both card types and shuts it down twice, so that the same
  // member returns different numbers and each must get its own meaning.
  const std::string script =
      "get CardType\nStartTellanLib\nset CardType 1\nget CardType\nStartTellanLib\n"
      "line 2 digits \"4#\"\nMakeCall 5 0 \"5551234\" \"\" true 1\n"
      "pump 3000\nGetPortStatus 1\nShutdownTellanLib\nShutdownTellanLib\n";
  const Result named = Run("--direct --runtime=simulated --names", script);
  const Result plain = Run("--direct --runtime=simulated", script);
  // Digit codes are shown as their character, 52 as '4' and 35 as '#', while other numbers get the
  // name of their value.
  for (const char* line :
       {"CardType = 0 ctTPISA\n", "StartTellanLib -> 2 CardType is the ISA model, not supported\n",
        "CardType = 1 ctTBPCI\n", "StartTellanLib -> 99 started\n",
        "event OnDigitDetected(2, 52) '4'\n", "event OnDigitDetected(2, 35) '#'\n",
        "event OnCallStateChange(5, 1) csPickingUp\n", "GetPortStatus -> 2 spNone\n",
        "ShutdownTellanLib -> 99 stopped\n", "ShutdownTellanLib -> 1 not started\n"}) {
    EXPECT_NE(named.out.find(line), std::string::npos) << line << named.out;
  }
  // Without names (the default off a terminal), each line is the named one cut at its name.
  EXPECT_NE(plain.out.find("\nevent OnCallStateChange(5, 1)\n"), std::string::npos) << plain.out;
  // The newlines on both sides make sure that nothing follows the number when names are off.
  EXPECT_NE(plain.out.find("\nStartTellanLib -> 99\n"), std::string::npos);
  // Names are added to the end of lines and never on lines of their own, so both runs must print
  // equally many.
  EXPECT_EQ(std::count(named.out.begin(), named.out.end(), '\n'),
            std::count(plain.out.begin(), plain.out.end(), '\n'));
  // A start refused for the ISA CardType: the control's own message, then what to set.
  for (const Result* r : {&named, &plain}) {
    // These messages go to standard error in both runs: the advice on the card type does not
    // depend on the names option.
    EXPECT_NE(r->err.find("Aviso: As placas TellanPhone ISA só são suportadas com a versão 2.71 "
                          "da Tellanlib\ntellanctl: CardType is 0 (ctTPISA"),
              std::string::npos)
        << r->err;
    EXPECT_NE(r->err.find("'set CardType 1'"), std::string::npos) << r->err;
  }
}

// The far end's sound files are regular files: a FIFO or a device is refused at once (the
// shell would otherwise wait on a FIFO's open for ever).
TEST_F(TellanctlTest, SoundFilesThatAreNotRegularFilesAreRefused) {
  const std::string fifo = (dir_ / "fifo.wav").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO is tried for sending, capturing, a phone's speech and a call's speech, so both
  // reading and writing are covered, and the two devices show that it is not about FIFOs alone.
  // The library still shuts down normally afterwards.
  const Result r = Run("--direct --runtime=simulated",
                       "set CardType 1\nStartTellanLib\nline 1 send " + fifo + "\nline 1 capture " +
                           fifo + "\nphone 5551234 speak " + fifo +
                           "\nphone 5551234 answer-after 2 /dev/zero\ncall 1 --say " + fifo +
                           "\nline 1 capture /dev/null\nShutdownTellanLib\n");
  const std::string refused = "error 0x80004005 " + fifo + ": not a regular file\n";
  EXPECT_EQ(r.out, "CardType := 1\nStartTellanLib -> 99\n" + refused + refused + refused +
                       "error 0x80004005 /dev/zero: not a regular file\n" + refused +
                       "error 0x80004005 /dev/null: not a regular file\n"
                       "ShutdownTellanLib -> 99\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

// A line longer than the shell reads is reported and skipped to its end; the next lines run.
TEST_F(TellanctlTest, OverlongLinesAreSkipped) {
  // With 204800 letters the line is more than three times the limit. The shell must therefore go
  // on skipping past a second and a third stretch of 65536 bytes, and not take the remainder for a
  // new command.
  const std::string longLine = "set ConfigFile \"" + std::string(200 * 1024, 'x') + "\"\n";
  // The two long lines in a row must give two errors, which shows that skipping stops at the first
  // newline. The last command has no newline and has to run all the same.
  const Result r =
      Run("--direct --runtime=simulated",
          "get DelayDot\n" + longLine + "get DelayComma\n" + longLine + longLine + "get DialType");
  EXPECT_EQ(r.out,
            "DelayDot = 1000\n"
            "error 0x80070057 a line longer than 65536 bytes, skipped\n"
            "DelayComma = 1000\n"
            "error 0x80070057 a line longer than 65536 bytes, skipped\n"
            "error 0x80070057 a line longer than 65536 bytes, skipped\n"
            "DialType = 1\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

// How outbound calls look from the outside, one script per case in tests/tools/calls: each
// NAME.tlc, run on the simulated boards, prints exactly NAME.out. "@DIR@" in a script stands
// for a scratch folder holding busy.wav, a short phrase. Each script puts the lines it uses in
// scripted mode: only the card events it injects reach the card, not what the exchange plays.
TEST_F(TellanctlTest, CallScripts) {
  std::vector<std::int16_t> phrase(2400);
  // A saw-tooth: the remainder is taken first, so the values climb from 0 to 63 * 200 = 12600 and
  // fall back to 0 at sample 64. The top is well inside 16 bits.
  for (std::size_t i = 0; i < phrase.size(); ++i)
    phrase[i] = static_cast<std::int16_t>(i % 64 * 200);
  std::string error;
  ASSERT_TRUE(sim::WriteLineWav((dir_ / "busy.wav").string(), phrase, &error)) << error;
  // A file that cannot be opened reads as an empty text, so a script without its .out file shows
  // up as a mismatch as soon as it prints anything.
  const auto slurp = [](const std::filesystem::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  };
  std::vector<std::filesystem::path> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(TELLAN_CALL_SCRIPTS_DIR)) {
    if (entry.path().extension() == ".tlc") scripts.push_back(entry.path());
  }
  // A directory is listed in no particular order; sorting makes the cases run, and fail, in the
  // same order everywhere.
  std::sort(scripts.begin(), scripts.end());
  // Without this an empty folder would pass, as the loop would have nothing to compare.
  ASSERT_FALSE(scripts.empty());
  for (const std::filesystem::path& script : scripts) {
    SCOPED_TRACE(script.filename().string());
    // Only the script gets the real folder. The .out file is compared as it stands, so a script
    // whose output shows the folder's name, which is new in each run, could not match.
    const std::string text = std::regex_replace(slurp(script), std::regex("@DIR@"), dir_.string());
    std::filesystem::path expected = script;
    // Works on a copy, so the script's own path keeps its extension and busy.tlc, say, is paired
    // with busy.out beside it.
    expected.replace_extension(".out");
    const Result r = Run("--direct --runtime=simulated", text);
    EXPECT_EQ(r.out, slurp(expected));
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

TEST_F(TellanctlTest, ReadsStandardInputAndPumpsVirtualTime) {
  // A whole day of virtual time passes at once; on the wall clock this would never finish.
  const Result r = Run("--runtime=simulated --direct", "pump 86400000\nget DelayComma\n", true);
  // 86400000 ms are 24 hours. The pump prints nothing, and the command after it shows that the
  // script went on.
  EXPECT_EQ(r.out, "DelayComma = 1000\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(TellanctlTest, RealRuntimePumpsTheWallClock) {
  // Here the 20 ms really pass. The result of PickUp before a start is 3, the same as on the
  // simulated runtime.
  const Result r = Run("--direct --runtime=real", "pump 20\nPickUp 1 0\n");
  EXPECT_EQ(r.out, "PickUp -> 3\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

// SIGTERM on the wall clock. With a SIP trunk in the process it stops the run gently: the trunk
// drains (no call is up, so at once), the pump in progress returns, no further line is read, and
// the exit status is 0. Without a trunk it ends tellanctl at once, as it always has.
TEST_F(TellanctlTest, SigtermDrainsARunWithATrunkAndKillsOneWithout) {
  // Below the SIP tests' ports (21000 and up) and the cluster test's (15000-20999).
  const int port = 12000 + static_cast<int>(::getpid() % 500) * 4;
  // The port follows from the process id, so that test processes running side by side seldom meet.
  // Id 1234 gives 12000 + 234 * 4 = 12936 for the trunk, with 12938 and 12939 for RTP. The step of
  // 4 keeps the ports of neighbouring ids apart, and the highest port used is 13999.
  std::ofstream(dir_ / "trunk.conf")
      << "listen = 127.0.0.1:" << port << "\nallow = 127.0.0.1/32\nrtp-ports = " << port + 2 << "-"
      << port + 3 << "\n";
  // The long pump is where the signal arrives. The "get CardType" behind it is there to be left
  // out: if it ran, its line would spoil the expected output.
  std::ofstream(dir_ / "run.tlc") << "set CardType 1\nStartTellanLib\npump 60000\nget CardType\n";
  // Hides the Case of the file's table inside this test. The options go into the command line as
  // they are, so a path in them brings its own quotes.
  struct Case {
    const char* name;
    std::string options;
    std::string out;
    int status;  // 128 + the signal: killed by it
  };
  const Case cases[] = {
      {"with a trunk", "--sip '" + (dir_ / "trunk.conf").string() + "'",
       "CardType := 1\nStartTellanLib -> 99\n", 0},
      {"without", "", "CardType := 1\nStartTellanLib -> 99\n", 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = (dir_ / "out.txt").string();
    const std::string err = (dir_ / "err.txt").string();
    // Signalled once the boards are up; a pump that the signal did not end runs into `timeout`.
    const std::string command =
        "TELLAN_SIM_BOARDS=9080,9080 timeout -s KILL 90 '" + std::string(TELLANCTL_PATH) +
        "' --direct --runtime=real " + c.options + " '" + (dir_ / "run.tlc").string() + "' >'" +
        out + "' 2>'" + err + "' & pid=$!; for i in $(seq 600); do grep -q StartTellanLib '" + out +
        "' && break; sleep 0.1; done; kill -TERM $pid; wait $pid; exit $?";
    std::ofstream(dir_ / "run.sh") << command << '\n';
    const int status = std::system(("bash '" + (dir_ / "run.sh").string() + "'").c_str());
    // The exit code below only has a meaning if bash itself ended normally.
    ASSERT_TRUE(WIFEXITED(status));
    std::stringstream printed, said;
    printed << std::ifstream(out).rdbuf();
    said << std::ifstream(err).rdbuf();
    EXPECT_EQ(WEXITSTATUS(status), c.status) << said.str();
    // Both runs print the same two lines; only the status differs, 0 against 128 + 15 = 143.
    EXPECT_EQ(printed.str(), c.out);
    // Only the run with a trunk gets to say anything after the signal, so its message is looked
    // for there alone.
    if (c.status == 0) {
      EXPECT_NE(said.str().find("the SIP trunk is drained (0 call(s) cut"), std::string::npos)
          << said.str();
    }
  }
}

TEST_F(TellanctlTest, CommandLineErrors) {
  Result r = Run("--direct", "");
  EXPECT_EQ(r.status, 0);
  // Run adds its own script file, so this makes two files. It is refused as a wrong command line,
  // with 2, before it matters that the first does not exist.
  r = Run("--direct '" + (dir_ / "missing.tlc").string() + "'", "");
  EXPECT_EQ(r.status, 2);  // two files
  // An unknown runtime, an unknown option, and too many files. Each must print the usage on
  // standard error and leave standard output empty.
  const std::string bad[] = {"--runtime=fast", "--bogus", "--direct a b"};
  for (const std::string& args : bad) {
    r = Run(args, "");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage: tellanctl"), std::string::npos) << args;
    EXPECT_EQ(r.out, "") << args;
  }
  // An input that cannot be read.
  FILE* pipe = ::popen((std::string("'") + TELLANCTL_PATH + "' --direct '" +
                        (dir_ / "missing.tlc").string() + "' 2>&1")
                           .c_str(),
                       "r");
  // This case starts the program itself, since Run would add a second file. Standard error is
  // joined to the pipe, so the message can be read from it.
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  // An input that cannot be read gives 1, which keeps it apart from the 2 of a wrong command line.
  EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 1);
  EXPECT_NE(std::string(line).find("cannot read"), std::string::npos) << line;
}

TEST_F(TellanctlTest, HelpListsTheWholeSurface) {
  const Result r = Run("--help", "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: tellanctl [--runtime=simulated|real] [--sip FILE] [--direct] "
                        "[--monitor ADDR]\n                 [--names|--no-names] [FILE]\n",
                        0),
            0u);
  for (const char* command : {"get NAME", "set NAME VALUE", "pump MS", "line PORT", "card PORT",
                              "phrases KIND VALUE [MASK]", "phrases missing DIR"}) {
    EXPECT_NE(r.out.find(command), std::string::npos) << command;
  }
  // Rebuilds the help's line for a member: the id right-aligned in six places, two blanks, then
  // the description. Id 12 becomes four blanks, "12" and two blanks. The newline at the end makes
  // sure that the line has nothing more.
  auto listed = [&](const MemberInfo& m) {
    char id[16];
    std::snprintf(id, sizeof id, "%6d  ", static_cast<int>(m.dispid));
    return r.out.find(id + DescribeMember(m) + "\n") != std::string::npos;
  };
  const auto& members = CTellanLib200Ctrl::DispatchMap().Members();
  // Guards the loop: with an empty map it would check nothing and pass.
  ASSERT_GT(members.size(), 100u);
  for (const MemberInfo& m : members) EXPECT_TRUE(listed(m)) << m.name;
  const CTellanLib200Ctrl ctrl(ControlEnvironment::Simulated());
  // Events are asked of an object, unlike the members above. The count is exact, so adding an
  // event means changing it here.
  ASSERT_EQ(ctrl.EventMembers().size(), 25u);
  for (const MemberInfo& m : ctrl.EventMembers()) EXPECT_TRUE(listed(m)) << m.name;
  // The check above describes members with the same function it would have to judge, so a change
  // in the wording could go unseen. These two signatures are written out in full to hold the
  // format itself.
  EXPECT_NE(r.out.find("short PickUp(short Port, long PauseAfterPickUp)"), std::string::npos);
  EXPECT_NE(r.out.find("void OnMenu(short Port, BSTR OptionSelected, short Status)"),
            std::string::npos);
  // Every enumeration with its values, and how to get the caller's number.
  for (const char* listed :
       {"  TxCardType          ctTPISA 0, ctTBPCI 1, ctTPPCI 2\n",
        "  StatusMakeCallType  csPlayingStartPhrase 0, csPickingUp 1, csInitialFlash 2, "
        "csDialingPrefix 3, csStartAnalysis 4, csNoAnswerReturn 5, csPlayingBusyPhrase 6, "
        "csPlayingNoAnswerPhrase 7, csWaitingDialTone 8, csDialing 9, csCalling 10\n",
        "  WatchType           wtDTMF 0, wtMFP 1, wtCustom 2\n",
        "Caller identification:", "WatchTrunkBefore"}) {
    EXPECT_NE(r.out.find(listed), std::string::npos) << listed;
  }
}

// The shell as a plain automation client: the control comes from the registry by ProgID, the
// runtime choice travels in TELLAN_RUNTIME, and pump goes through the library's exported pump.
TEST_F(TellanctlTest, RegistryMode) {
  const char* saved = ::getenv("XDG_DATA_HOME");
  // The value is copied before setenv, which may make the pointer from getenv useless. After this
  // the pointer only tells whether the variable was set at all.
  const std::string savedXdg = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);

  // The data folder is new and holds no registration, so the control cannot be made. That ends the
  // run with 1 before any line of the script is answered.
  Result r = Run("", "get CardType\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("tellanctl: error 0x80040154 Class not registered: "
                        "TELLANLIB200.TellanLib200Ctrl.1",
                        0),
            0u)
      << r.err;

  std::string error;
  // Registration happens in the test's process, and the programs started by Run find it because
  // they inherit the same XDG_DATA_HOME.
  ASSERT_EQ(RegisterLibrary(TELLANLIB200_PATH, &error), S_OK) << error;
  r = Run("--runtime=simulated",
          "get DelayComma\nset DelayComma 0x100\nget DelayComma\nPickUp 1 0\nPickUp 70000 1\n"
          "pump 86400000\nset CardsCount 2\nline 1 ring\ncard 1\nget DelayComma\n");
  // The value 256 outlasts a day of pumping, so all commands reach one and the same object. The
  // line and card commands are refused here even on the simulated runtime, as they need the
  // control in the shell's own process.
  EXPECT_EQ(r.out,
            "DelayComma = 1000\nDelayComma := 256\nDelayComma = 256\nPickUp -> 3\n"
            "error 0x8002000A Overflow (argument 1)\n"
            "error 0x800A017F Property is read-only.\n"
            "error 0x80004001 line commands need --direct\n"
            "error 0x80004001 card commands need --direct\n"
            "DelayComma = 256\n");
  EXPECT_EQ(r.status, 0) << r.err;

  r = Run("--runtime=real", "pump 20\nget DriverEnabled\n");
  EXPECT_EQ(r.out, "DriverEnabled = false\n");
  EXPECT_EQ(r.status, 0) << r.err;

  // Must come before the variable is put back, while it still points at this test's registry and
  // not at the user's.
  EXPECT_EQ(UnregisterLibrary(TELLANLIB200_PATH, &error), S_OK) << error;
  // A variable that was not set has to be removed again; setting it to an empty text would leave
  // later tests with something different from what they started with.
  if (saved) {
    ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace tellan
