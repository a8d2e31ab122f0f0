// The monitor over real HTTP, on a control running simulated boards in virtual time.
#include "monitor/monitor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <httplib.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/installation.h"

using namespace std::chrono_literals;

namespace tellan::monitor {
namespace {

// Each test gets a started control with one simulated board, a monitor attached to it and an HTTP
// client for that monitor. The boards move only when a test runs the control's loop, while the
// HTTP requests take real time.
class MonitorTest : public ::testing::Test {
 protected:
  MonitorTest() {
    ControlEnvironment env = ControlEnvironment::Simulated();
    // The runtime is copied into the factory now, because env is moved into the control below.
    // Boards and control thus share one runtime, and so one clock.
    env.kitFactory = [runtime = env.runtime]() -> std::unique_ptr<DriverKit> {
      sim::Installation box;
      box.boards = {sim::BoardModel(sim::kDeviceBox)};
      return sim::MakeSimulatedDriverKit(runtime, box);
    };
    ctrl_ = std::make_unique<CTellanLib200Ctrl>(std::move(env));
    ctrl_->SetCardType(ctTBPCI);
    // An EXPECT, since gtest's fatal assertions cannot be used in a constructor. 99 is the result
    // of a successful start.
    EXPECT_EQ(ctrl_->StartTellanLib(), 99);
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the client asks
    // the monitor which one it got.
    monitor_ = std::make_unique<Monitor>(*ctrl_, "127.0.0.1:0");
    client_ = std::make_unique<httplib::Client>("127.0.0.1", monitor_->Port());
    client_->set_read_timeout(10, 0);
  }
  // The monitor refers to the control, so it must go first. Keep this order if members are added.
  ~MonitorTest() override {
    client_.reset();
    monitor_.reset();
    ctrl_.reset();
  }

  // A request that got no response fails the test and returns an empty body, so callers can search
  // the result without a null check. A wrong status is reported too, but the body is still
  // returned.
  std::string Get(const std::string& path, int expected = 200) {
    const httplib::Result result = client_->Get(path.c_str());
    EXPECT_TRUE(result) << path;
    if (!result) return {};
    EXPECT_EQ(result->status, expected) << path;
    return result->body;
  }

  std::unique_ptr<CTellanLib200Ctrl> ctrl_;
  std::unique_ptr<Monitor> monitor_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(MonitorTest, ServesThePortsTheTimelineAndTheMetrics) {
  EXPECT_EQ(monitor_->Url(), "http://127.0.0.1:" + std::to_string(monitor_->Port()) + "/");
  ctrl_->Loop().RunFor(300ms);
  ASSERT_EQ(ctrl_->PickUp(2, 0), 0);
  ctrl_->Loop().RunFor(500ms);
  // Both events are fired by hand, with no menu or call behind them. Port 3 therefore stays idle,
  // which is why the metrics below expect one port off hook and three idle.
  ctrl_->Events().Fire(&ControlEvents::OnMenu, int16_t{2}, std::string("1"),
                       int16_t{msValidOptionDetected});
  ctrl_->Events().Fire(&ControlEvents::OnAfterMakeCall, int16_t{3}, int16_t{mkBusy});
  ctrl_->Loop().PumpPending();

  const std::string page = Get("/");
  EXPECT_NE(page.find("Port 2 &middot; board 0 channel 1"), std::string::npos);
  EXPECT_NE(page.find("<div class=\"words\">off hook</div>"), std::string::npos);
  EXPECT_NE(page.find("OnMenu &quot;1&quot; valid"), std::string::npos);
  EXPECT_NE(page.find("Board 0: running, 4 ports"), std::string::npos);

  const std::string status = Get("/status.json");
  EXPECT_NE(status.find("\"port\":2,\"board\":0,\"channel\":1,\"state\":\"off_hook\""),
            std::string::npos);

  const std::string metrics = Get("/metrics");
  // The line end is part of each text, so the whole value has to match: a count of 10 would not
  // pass for 1.
  for (const char* line :
       {"tellan_ports{state=\"off_hook\"} 1\n", "tellan_ports{state=\"idle\"} 3\n",
        "tellan_calls_total{result=\"busy\"} 1\n", "tellan_events_total{event=\"OnMenu\"} 1\n",
        "tellan_board_restarts_total{board=\"0\"} 0\n", "tellan_boards{state=\"running\"} 1\n"}) {
    EXPECT_NE(metrics.find(line), std::string::npos) << line;
  }
  // Only the name is checked, as the CPU time differs from run to run.
  EXPECT_NE(metrics.find("tellan_process_cpu_seconds_total "), std::string::npos);
}

// Paths must match exactly, so /metrics/ is unknown although /metrics is served. The closing GET
// row shows that the hand-built request itself works, and that the 405s come from the method.
TEST_F(MonitorTest, UnknownPathsAre404AndOtherMethods405) {
  Get("/nothing", 404);
  Get("/metrics/", 404);
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  for (const Case& c :
       {Case{"POST", "/metrics", 405}, Case{"PUT", "/", 405}, Case{"DELETE", "/status.json", 405},
        Case{"PATCH", "/events", 405}, Case{"GET", "/status.json", 200}}) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    const httplib::Result result = client_->send(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
  }
}

TEST_F(MonitorTest, AWatcherThatNeverReadsIsBoundedAndHoldsUpNothing) {
  // A watcher with the smallest receive buffer that asks for the stream and never reads.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // The size is set before connecting, because the receive window is settled from the handshake
  // on. The kernel may raise so small a value.
  int small = 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(monitor_->Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET /events HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  // The write only hands the request to the kernel, and the monitor opens the stream in its own
  // time. This waits in real time for up to 200 x 10 ms, two seconds.
  for (int i = 0; i < 200 && monitor_->State().Read().streams == 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(monitor_->State().Read().streams, 1u);

  // Far more than any socket buffers: the control's thread fires them all without waiting.
  const std::string padding(200, 'x');
  // At 200 characters of padding each, this comes to at least 6,000,000 bytes for a socket nobody
  // reads.
  for (int i = 0; i < 30000; ++i) {
    ctrl_->Events().Fire(&ControlEvents::OnCallerID, int16_t{1}, padding);
  }
  const View view = monitor_->State().Read();
  // The backlog stays within the stream's capacity and the overflow is counted as lost, yet the
  // event counter still reaches all 30000: losing messages for one watcher must not affect the
  // totals.
  EXPECT_LE(view.backlog, monitor_->State().limits().streamCapacity);
  EXPECT_GT(view.eventsLost, 0u);
  EXPECT_EQ(view.counters.events.at("OnCallerID"), 30000u);
  // A reader beside it is still served at once.
  EXPECT_NE(Get("/metrics").find("tellan_events_lost_total"), std::string::npos);
  ::close(fd);
}

// Each temporary monitor is destroyed at the end of its own statement, right after it was made. A
// stop that missed a server still starting up would show as a test that hangs.
TEST_F(MonitorTest, AMonitorMadeAndDroppedAtOnceStopsEveryTime) {
  monitor_.reset();
  for (int i = 0; i < 50; ++i) Monitor(*ctrl_, "127.0.0.1:0");
}

// A port alone, with or without the colon, means 127.0.0.1. An IPv6 host needs brackets, which are
// stripped from the result, so 1:2:3 is refused; 70000 is above the highest port, 65535.
TEST(MonitorAddress, ParsesPortsAndHostsAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  for (const Case& c :
       {Case{"8200", true, "127.0.0.1", 8200}, Case{":8200", true, "127.0.0.1", 8200},
        Case{"0.0.0.0:80", true, "0.0.0.0", 80}, Case{"[::1]:9", true, "::1", 9},
        Case{"localhost:0", true, "localhost", 0}, Case{"", false, "", 0}, Case{"x", false, "", 0},
        Case{"1:2:3", false, "", 0}, Case{"70000", false, "", 0}, Case{"host:", false, "", 0},
        Case{"[::1]", false, "", 0}, Case{"-1", false, "", 0}}) {
    SCOPED_TRACE(c.text);
    std::string host;
    // Starts at a value no accepted row expects, so a port left unset is noticed even for
    // localhost:0.
    int port = -1;
    ASSERT_EQ(ParseAddress(c.text, host, port), c.ok);
    // For refused texts only the return value is checked; what host and port then hold is left
    // open.
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

}  // namespace
}  // namespace tellan::monitor
