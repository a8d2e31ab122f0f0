#include "monitor/monitor.h"

#include <atomic>
#include <httplib.h>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "monitor/event_sink.h"
#include "monitor/render.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan::monitor {

namespace {

constexpr std::uint32_t kRefreshMessage = 1;
// A quiet stream sends a comment this often, so a watcher that has gone is found out.
constexpr auto kKeepAlive = std::chrono::seconds(15);
// How long a write to a watcher that does not read may block its HTTP thread.
constexpr time_t kWriteTimeoutSeconds = 5;
// Each stream writes what has come this often, at a phase of its own (kPhaseStep apart from the
// stream opened before it): the watchers' threads wake one by one, never as a herd at each
// event, and a busy control costs each watcher four writes a second whatever its event rate.
constexpr auto kBatching = std::chrono::milliseconds(250);
constexpr auto kPhaseStep = std::chrono::milliseconds(37);
// The page's threads run below the rest of the process (a niceness of 10): on a busy machine a
// watcher waits a little, the control's thread and the cards do not.
constexpr int kNiceness = 10;
// After a snapshot, the next one waits at least this long (a burst of events makes one): no
// more often than the watchers are written to, so the control's thread takes no snapshot
// nobody would see.
constexpr auto kSnapshotGap = std::chrono::milliseconds(250);
// Threads for the HTTP answers besides the ones the long-lived streams hold.
constexpr std::size_t kSpareThreads = 8;

double ProcessCpuSeconds() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void GiveWay() {
  thread_local bool given = false;
  if (given) return;
  given = true;
  // Lowering one's own priority needs no privilege; should it fail, the page still works.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNiceness);
}

}  // namespace

bool ParseAddress(const std::string& address, std::string& host, int& port) {
  std::string portText = address;
  host = "127.0.0.1";
  if (!address.empty() && address.front() == '[') {
    const auto close = address.find("]:");
    if (close == std::string::npos || close < 2) return false;
    host = address.substr(1, close - 1);
    portText = address.substr(close + 2);
  } else if (const auto colon = address.rfind(':'); colon != std::string::npos) {
    if (colon > 0) host = address.substr(0, colon);
    if (host.find(':') != std::string::npos) return false;  // IPv6 needs its brackets
    portText = address.substr(colon + 1);
  }
  if (portText.empty() || portText.size() > 5 ||
      portText.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  port = std::stoi(portText);
  return port <= 65535;
}

class Monitor::Impl : public MessageTarget {
 public:
  Impl(CTellanLib200Ctrl& ctrl, const std::string& address, Options options)
      : ctrl_(ctrl), options_(std::move(options)), state_(options_.limits) {
    if (!ParseAddress(address, host_, port_)) {
      throw std::runtime_error("monitor: not an address: \"" + address +
                               "\" (give PORT, HOST:PORT or [V6]:PORT)");
    }
    Routes();
    // Each stream holds an HTTP thread as long as its watcher stays.
    const std::size_t threads = options_.limits.maxStreams + kSpareThreads;
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_.set_write_timeout(kWriteTimeoutSeconds, 0);
    server_.set_keep_alive_max_count(100);
    if (port_ == 0) {
      port_ = server_.bind_to_any_port(host_);
      if (port_ < 0) port_ = 0;
    } else if (!server_.bind_to_port(host_, port_)) {
      port_ = 0;
    }
    if (port_ == 0) {
      throw std::runtime_error("monitor: cannot listen on " + address);
    }

    MessageLoop& loop = ctrl_.Loop();
    state_.SetOrigin(ctrl_.Environment().runtime->clock().Now());
    target_ = loop.RegisterTarget(*this);
    sink_ =
        std::make_shared<EventSink>([this](const char* name, int port, const std::string& args) {
          state_.PublishEvent(name, port, args, ctrl_.Environment().runtime->clock().Now());
          RefreshSoon();
        });
    cookie_ = ctrl_.Events().Advise(sink_);
    timer_ = loop.SetTimer(options_.refresh, [this] { Refresh(); });
    Refresh();
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Until the server runs, stop() would not reach it and the destructor's join would wait for
    // ever: a monitor made and dropped at once must find it running.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  ~Impl() override {
    ctrl_.Events().Unadvise(cookie_);
    ctrl_.Loop().KillTimer(timer_);
    if (catchUp_ != TimerId::kNone) ctrl_.Loop().KillTimer(catchUp_);
    ctrl_.Loop().UnregisterTarget(target_);
    // The streams first: their threads return from waiting and the pool can be joined.
    state_.CloseAll();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  void HandleMessage(std::uint32_t msg, std::uintptr_t, std::intptr_t) override {
    if (msg != kRefreshMessage) return;
    refreshPosted_ = false;
    Refresh();
  }

  // A burst of events becomes one snapshot, taken once the dispatcher is done with them, and
  // snapshots come at most every kSnapshotGap however busy the ports are.
  void RefreshSoon() {
    if (refreshPosted_ || catchUp_ != TimerId::kNone) return;
    if (Now() - lastRefresh_ >= kSnapshotGap) {
      refreshPosted_ = ctrl_.Loop().PostMessage(target_, kRefreshMessage, 0, 0);
      return;
    }
    catchUp_ = ctrl_.Loop().SetTimer(
        std::chrono::duration_cast<std::chrono::milliseconds>(kSnapshotGap), [this] {
          ctrl_.Loop().KillTimer(catchUp_);
          catchUp_ = TimerId::kNone;
          Refresh();
        });
  }

  std::chrono::nanoseconds Now() const { return ctrl_.Environment().runtime->clock().Now(); }

  void Refresh() {
    lastRefresh_ = Now();
    if (options_.underruns) state_.SetUnderruns(options_.underruns());
    state_.PublishSnapshot(ctrl_.TakeSnapshot());
  }

  std::string Url() const {
    const bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_) + "/";
  }

  // ---- HTTP threads from here on: they read state_ only. ----

  void Routes() {
    server_.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      GiveWay();
      res.set_header("Cache-Control", "no-store");
      res.set_content(PageHtml(state_.Read()), "text/html; charset=utf-8");
    });
    server_.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
      GiveWay();
      res.set_content(MetricsText(state_.Read(), ProcessCpuSeconds()),
                      "text/plain; version=0.0.4; charset=utf-8");
    });
    server_.Get("/status.json", [this](const httplib::Request&, httplib::Response& res) {
      GiveWay();
      res.set_header("Cache-Control", "no-store");
      res.set_content(StatusJson(state_.Read()), "application/json");
    });
    server_.Get("/events",
                [this](const httplib::Request&, httplib::Response& res) { Stream(res); });
    const auto notAllowed = [](const httplib::Request&, httplib::Response& res) {
      res.status = 405;
      res.set_header("Allow", "GET, HEAD");
      res.set_content("only GET is served here\n", "text/plain");
    };
    for (const char* pattern : {".*"}) {
      server_.Post(pattern, notAllowed);
      server_.Put(pattern, notAllowed);
      server_.Patch(pattern, notAllowed);
      server_.Delete(pattern, notAllowed);
      server_.Options(pattern, notAllowed);
    }
    server_.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
      if (res.status == 404) {
        res.set_content("no such page: " + req.path + "\n", "text/plain");
      } else if (res.status == 400 || res.status >= 500) {
        res.set_content("bad request\n", "text/plain");
      }
    });
  }

  void Stream(httplib::Response& res) {
    GiveWay();
    std::shared_ptr<EventStream> stream = state_.OpenStream();
    if (!stream) {
      res.status = 503;
      res.set_header("Retry-After", "10");
      res.set_content("too many watchers\n", "text/plain");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    using Clock = std::chrono::steady_clock;
    struct Turns {
      Clock::time_point next;   // of the next write
      Clock::time_point quiet;  // since the last one
    };
    const auto phase = kPhaseStep * (streamsOpened_.fetch_add(1) % (kBatching / kPhaseStep));
    auto turns = std::make_shared<Turns>(Turns{Clock::now() + phase, Clock::now()});
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream, turns](std::size_t, httplib::DataSink& sink) {
          EventStream::Taken taken = stream->Take(turns->next);
          if (taken.closed) return false;
          turns->next += kBatching;
          // One write for everything that came.
          std::string text = taken.resync ? state_.StateMessage() : std::string();
          for (const EventStream::Message& message : taken.messages) text += *message;
          const auto now = Clock::now();
          if (!text.empty()) {
            turns->quiet = now;
          } else if (now - turns->quiet >= kKeepAlive) {
            turns->quiet = now;
            text = ": still here\n\n";
          }
          // A turn missed (a slow write) is not made up for with writes in a row.
          if (turns->next < now) turns->next = now + kBatching;
          return text.empty() || sink.write(text.data(), text.size());
        },
        [this, stream](bool) { state_.CloseStream(stream); });
  }

  CTellanLib200Ctrl& ctrl_;
  const Options options_;
  MonitorState state_;
  std::string host_;
  int port_ = 0;
  httplib::Server server_;
  std::thread thread_;
  TargetId target_{};
  TimerId timer_{};
  std::shared_ptr<EventSink> sink_;
  std::uint32_t cookie_ = 0;
  bool refreshPosted_ = false;
  TimerId catchUp_ = TimerId::kNone;
  std::chrono::nanoseconds lastRefresh_{};
  std::atomic<unsigned> streamsOpened_{0};
};

Monitor::Monitor(CTellanLib200Ctrl& ctrl, const std::string& address, Options options)
    : impl_(std::make_unique<Impl>(ctrl, address, std::move(options))) {}

Monitor::~Monitor() = default;

std::string Monitor::Url() const { return impl_->Url(); }
int Monitor::Port() const { return impl_->port_; }
void Monitor::Refresh() { impl_->Refresh(); }
const MonitorState& Monitor::State() const { return impl_->state_; }

}  // namespace tellan::monitor
