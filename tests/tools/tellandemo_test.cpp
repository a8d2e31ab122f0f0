// tellandemo run as a user runs it: its timeline shows the whole IVR, and its recordings are
// where it says.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace {

struct DemoRun {
  int status = -1;
  std::vector<std::string> lines;
};

DemoRun Demo(const std::string& args) {
  DemoRun run;
  FILE* pipe = ::popen((std::string("'") + TELLANDEMO_PATH + "' " + args + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) run.lines.push_back(line);
  return run;
}

// The lines that end with `what` (after the time stamp), in order.
std::vector<std::string> Ending(const DemoRun& run, const std::string& what) {
  std::vector<std::string> found;
  for (const std::string& line : run.lines) {
    if (line.size() >= what.size() &&
        line.compare(line.size() - what.size(), what.size(), what) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

TEST(TellandemoTest, TheTimelineShowsTheWholeIvrAndTheRecordingsAreKept) {
  std::string folder = (std::filesystem::temp_directory_path() / "tellandemo-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const DemoRun run = Demo("--out '" + folder + "'");
  std::string all;
  for (const std::string& line : run.lines) all += line + "\n";
  ASSERT_EQ(run.status, 0) << all;

  // Every event line reads "<seconds> s  port <p>  <event>[  <arguments>]", in time order.
  const std::regex event(R"(^ *([0-9]+\.[0-9]{3}) s  (port [0-9]+  On[A-Za-z]+.*|-- .*)$)");
  double last = 0;
  for (const std::string& line : run.lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, event)) << line;
    const double at = std::stod(m[1].str());
    EXPECT_GE(at, last) << line;
    last = at;
  }
  EXPECT_LE(run.lines.size(), 60u) << "one screen\n" << all;

  // The answered call with its caller id, the menu option, the amount and date said, the
  // message ended by '#', the answered and the busy outbound calls, in that order.
  const std::vector<std::string> story = {"port 1  OnCallerID  \"1234\"",
                                          "port 1  OnAfterPickUp",
                                          "port 1  OnMenu  \"1\" valid",
                                          "port 1  OnPlayStop  normal",
                                          "port 1  OnPlayStop  normal",
                                          "port 1  OnRecordStop  digit received",
                                          "(WaveToGsm -> 0) and back (GsmToWave -> 0)",
                                          "port 2  OnAfterPickUp",
                                          "port 5  OnAfterMakeCall  answered",
                                          "port 5  OnAfterMakeCall  busy"};
  std::size_t at = 0;
  for (const std::string& step : story) {
    while (at < run.lines.size() && run.lines[at].find(step) == std::string::npos) ++at;
    ASSERT_LT(at, run.lines.size()) << "missing, or out of order: " << step << "\n" << all;
    ++at;
  }
  EXPECT_EQ(Ending(run, "OnRingDetected").size(), 3u) << "one ring on port 1, two on port 2";
  EXPECT_EQ(run.lines.back(), run.lines.back().substr(0, run.lines.back().find("--")) +
                                  "-- done; the recordings are in " + folder);

  // The recording holds what the caller said (3 s, its '#' cut off), and both conversions.
  namespace fs = std::filesystem;
  const auto message = fs::file_size(fs::path(folder) / "message.wav");
  EXPECT_GT(message, 46u + 2 * 8000 * 2);
  EXPECT_LT(message, 46u + 4 * 8000 * 2);
  EXPECT_GT(fs::file_size(fs::path(folder) / "message.gsm"), 302u + 100 * 33);
  EXPECT_GT(fs::file_size(fs::path(folder) / "message_from_gsm.wav"), 58u + 100 * 320);
  fs::remove_all(folder);
}

// Without --out the recordings go to a folder of the demo's own, which it removes at the end.
TEST(TellandemoTest, ItsOwnFolderGoesAtTheEnd) {
  const DemoRun run = Demo("");
  ASSERT_EQ(run.status, 0);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_NE(run.lines.back().find("-- done (--out DIR keeps the recordings)"), std::string::npos)
      << run.lines.back();
  // The folder was named in the recording's line: "OnRecordStart  /tmp/tellandemo-XXXXXX/...".
  for (const std::string& line : run.lines) {
    const auto at = line.find("OnRecordStart  ");
    if (at == std::string::npos) continue;
    const std::filesystem::path file = line.substr(at + 15);
    EXPECT_FALSE(std::filesystem::exists(file.parent_path())) << file;
    return;
  }
  ADD_FAILURE() << "no recording started";
}

// --out must name a folder the demo can write in: anything else is refused before it starts.
TEST(TellandemoTest, AnOutThatIsNoWritableFolderIsRefused) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "tellandemo-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string fifo = dir + "/fifo", file = dir + "/file";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/null", "not a folder"},
      {fifo, "not a folder"},
      {file, "not a folder"},
      {"/proc", "cannot write in the folder"},
      {file + "/sub", "cannot make the folder"},
  };
  for (const auto& [out, why] : cases) {
    const DemoRun run = Demo("--out '" + out + "'");
    EXPECT_EQ(run.status, 1) << out;
    ASSERT_EQ(run.lines.size(), 1u) << out;
    EXPECT_EQ(run.lines[0].rfind("tellandemo: --out " + out + ": " + why, 0), 0u) << run.lines[0];
  }
  // A missing folder is made.
  const DemoRun made = Demo("--out '" + dir + "/new/deeper'");
  EXPECT_EQ(made.status, 0);
  EXPECT_TRUE(fs::exists(dir + "/new/deeper/message.wav"));
  fs::remove_all(dir);
}

TEST(TellandemoTest, AnUnknownArgumentGetsTheUsage) {
  const DemoRun run = Demo("--frobnicate");
  EXPECT_EQ(run.status, 2);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines[0],
            "usage: tellandemo [--real-time] [--sip FILE] [--phrases DIR] [--out DIR]");
  EXPECT_EQ(run.lines[1], "                  [--monitor ADDR [--hold SECONDS]]");
}

}  // namespace
