/*
 * Runs the SIP and RTP side of the trunk on one thread of its own, inside the re library's event
 * loop. Other threads hand it work through the mailbox and read its counts under a mutex. An
 * incoming INVITE is judged, given media and offered to the exchange's ports; an outgoing call
 * starts in RouteOut on the exchange's step and is dialled by a posted job. A repeating tick reads
 * RTP, sends the ports' sound and finds silent calls. A call that ends while the loop runs goes
 * through FreeCall, after which its Entry is gone.
 */
#include "tellansim/trunk/sip_trunk.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <pthread.h>
#include <re.h>
#include <span>
#include <spandsp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tellansim/trunk/caller_auth.h"
#include "tellansim/trunk/invite_decision.h"
#include "tellansim/trunk/sip_call.h"
#include "tellansim/trunk/sip_message.h"

// spandsp.h brings macros of its own; nothing of ours below is named like them.

namespace tellan::sim {

namespace {

constexpr std::size_t kPacketSamples = 160;  // 20 ms
// Turns the configured buffer into samples: 40 ms are 320.
constexpr std::size_t kSamplesPerMs = 8;
constexpr std::size_t kMostPacketBytes = 480;  // 60 ms of G.711: anything longer is refused
// The loop's tick: RTP is read and sent, and silent calls are found, every 10 ms. Reading at
// the tick rather than at each packet's arrival wakes the thread 100 times a second instead of
// once a packet (50 a second a call); a packet waits 5 ms on average for it.
constexpr std::uint64_t kTickMs = 10;
constexpr std::size_t kReadBatch = 8;        // packets taken from a socket in one call
constexpr std::size_t kMostDatagram = 2048;  // longer ones are cut, and refused
constexpr int kMostReadyAtOnce = 64;         // sockets taken from the poll in one call
constexpr int kPayloadPcmu = 0;
constexpr int kPayloadPcma = 8;
// The type number we put in our own SDP, as text because sdp_format_add takes it so. The far end
// may use another number, which Negotiate keeps in eventType.
constexpr const char* kEventsId = "101";
// The same bound as in sip_config.cpp; the two must change together.
constexpr int kMostPorts = 40;
// Linux takes at most 15 characters for a thread's name and refuses longer ones.
constexpr const char* kThreadName = "tellan-sip";

bool HasSdp(const sip_msg* msg) { return CarriesSdp(*msg); }

}  // namespace

// The stack's handlers and the posted jobs hold raw pointers to this object, so it must outlive
// its thread; Stop joins the thread before the Loop is destroyed.
struct SipTrunk::Loop {
  // One call as the loop keeps it: the shared call and the loop, for the stack's handlers.
  struct Entry {
    Loop* loop = nullptr;
    std::shared_ptr<SipCall> call;
  };
  // Jobs for the loop from other threads (the exchange's step).
  struct Mailbox {
    // Guards jobs, wake and open together.
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    ::mqueue* wake = nullptr;
    // True only while the loop can take jobs. A job posted before or after that is dropped without
    // a word.
    bool open = false;
    // The push to `wake` stays under the lock: Run clears `open` under the same lock before
    // Release frees the queue, so no push can reach a queue that is gone.
    void Post(std::function<void()> job) {
      std::lock_guard lock(mutex);
      if (!open) return;
      jobs.push_back(std::move(job));
      mqueue_push(wake, 0, nullptr);
    }
  };

  Loop(VirtualExchange& x, SipConfig c) : exchange(x), config(std::move(c)) {}

  VirtualExchange& exchange;
  // Being const, it can be read from the exchange's thread and through Config() without a lock.
  const SipConfig config;
  // Built from config, so it must stay declared after it.
  const CallerAuth callerAuth{config, CallerAuth::NewKey()};
  // Shared, because calls hold it weakly: the exchange may keep a SipCall longer than the Loop
  // lives.
  std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
  std::thread thread;
  // Guards counts, which the loop's thread changes and Tally copies from any thread.
  mutable std::mutex countsMutex;
  Counts counts;

  // Loop thread only.
  ::sip* stack = nullptr;
  ::dnsc* dns = nullptr;
  ::sipsess_sock* sessions = nullptr;
  ::sip_lsnr* listener = nullptr;
  ::sipreg* registration = nullptr;
  ::tmr ticker{};
  ::tmr drainLimit{};
  // The listen address, used for SIP, for each RTP socket and in the SDP.
  sa local{};
  bool stopping = false;  // refuse new calls (draining, or the trunk goes)
  // A drain sets `stopping` as well, while Stop sets `stopping` alone. `drained` stays true
  // afterwards, so a later request to drain is answered at once.
  bool draining = false;
  bool drained = false;
  std::vector<std::function<void()>> onDrained;
  // Keyed by the bare pointer, so Find can look up a call that may already be freed without
  // following the pointer.
  std::map<SipCall*, std::unique_ptr<Entry>> calls;
  ::mbuf* outPacket = nullptr;         // the RTP packet being sent
  std::vector<std::int16_t> outSound;  // its sound
  int rtpPoll = -1;                    // the calls' RTP sockets, read at the tick
  // Where ReadRtp's batches land.
  std::array<std::array<std::uint8_t, kMostDatagram>, kReadBatch> readBuffers{};
  std::array<iovec, kReadBatch> readVectors{};
  std::array<sockaddr_storage, kReadBatch> readFrom{};
  // Room for one arrival stamp a packet, the control message WatchRtp asks the kernel for.
  std::array<std::array<char, CMSG_SPACE(sizeof(timespec))>, kReadBatch> readControl{};

  // ---- Start and stop ----

  void Start() {
    // The constructor waits here for the thread's report: an empty string means that it listens,
    // any other is the reason it does not.
    std::promise<std::string> started;
    auto result = started.get_future();
    thread = std::thread([this, &started] { Run(started); });
    const std::string error = result.get();
    if (!error.empty()) {
      // The thread has to be joined before the throw, as destroying a joinable std::thread ends
      // the program.
      thread.join();
      throw SipTrunkError(error);
    }
  }

  void Stop() {
    if (!thread.joinable()) return;
    // The route goes first, so the exchange stops starting calls through a trunk that is about to
    // go.
    exchange.SetOutsideRoute(nullptr);
    // Calls and stack objects belong to the loop's thread, so the goodbye is a job. Its last step
    // starts the tick's own timer with another handler: no tick runs any more, and re_main returns
    // 200 ms later.
    mailbox->Post([this] {
      stopping = true;
      onDrained.clear();  // nobody waits for a trunk that goes
      HangUpAll();
      if (registration != nullptr) registration = static_cast<::sipreg*>(mem_deref(registration));
      // Let the BYEs go out before the loop ends.
      tmr_start(
          &ticker, 200, [](void*) { re_cancel(); }, nullptr);
    });
    thread.join();
  }

  // Every call ends: the ports hear their far end hang up, the far ends get BYE (or CANCEL, or
  // a final answer while they ring).
  void HangUpAll() {
    while (!calls.empty()) {
      // Takes the first call anew each time, because HangUpSip erases it from the map. The
      // exchange is told before that, while the entry can still be read.
      Entry* entry = calls.begin()->second.get();
      exchange.HangUpOutside(entry->call.get());
      HangUpSip(entry);
    }
  }

  void Run(std::promise<std::string>& started) {
    // Named, so that top and perf show the trunk's share apart from the rest of the process.
    pthread_setname_np(pthread_self(), kThreadName);
    // libre_init serves the whole process and runs once however many trunks are made, while
    // re_thread_init is needed by each loop thread.
    static std::once_flag once;
    int err = 0;
    std::call_once(once, [&err] { err = libre_init(); });
    if (err == 0) err = re_thread_init();
    if (err != 0) {
      started.set_value("the SIP stack could not start (" + std::string(std::strerror(err)) + ")");
      return;
    }
    std::string error = Listen();
    if (error.empty()) {
      {
        // The mailbox opens after Listen has made its wake queue and before the exchange gets the
        // route, so that the first RouteOut finds it open.
        std::lock_guard lock(mailbox->mutex);
        mailbox->open = true;
      }
      exchange.SetOutsideRoute([this](const std::string& number, const std::string& from) {
        return RouteOut(number, from);
      });
      started.set_value("");
      re_main(nullptr);
    } else {
      started.set_value(error);
    }
    {
      // Closing comes before Release, which frees the wake queue. Jobs still waiting are dropped,
      // together with any undialled call they hold.
      std::lock_guard lock(mailbox->mutex);
      mailbox->open = false;
      mailbox->jobs.clear();
    }
    Release();
    re_thread_close();
  }

  // Returns an empty string or the reason for the failure. Each step runs only if those before it
  // worked; what was made by then is left for Release.
  std::string Listen() {
    const std::string where = config.listen.host + ":" + std::to_string(config.listen.port);
    if (sa_set_str(&local, config.listen.host.c_str(), config.listen.port) != 0) {
      return "listen address " + where + " is not an address";
    }
    int err = mqueue_alloc(&mailbox->wake, &Loop::OnWake, this);
    sa servers[4];
    std::uint32_t count = 4;
    char domain[64] = "";
    // The stack's DNS client needs at least one server, so a machine that names none gets the
    // local one.
    if (err == 0 && (dns_srv_get(domain, sizeof domain, servers, &count) != 0 || count == 0)) {
      sa_set_str(&servers[0], "127.0.0.1", 53);
      count = 1;
    }
    if (err == 0) {
      rtpPoll = epoll_create1(EPOLL_CLOEXEC);
      if (rtpPoll < 0) err = errno;
    }
    if (err == 0) {
      // Both codecs take a byte a sample, so 160 bytes and the header hold one packet.
      outPacket = mbuf_alloc(RTP_HEADER_SIZE + kPacketSamples);
      if (outPacket == nullptr) err = ENOMEM;
    }
    if (err == 0) err = dnsc_alloc(&dns, nullptr, servers, count);
    if (err == 0) err = sip_alloc(&stack, dns, 32, 32, 32, "TellanLib200 trunk", nullptr, nullptr);
    if (err == 0) err = sip_transp_add(stack, SIP_TRANSP_UDP, &local);
    if (err != 0) return "cannot take SIP on " + where + " (" + std::strerror(err) + ")";
    err = sipsess_listen(&sessions, stack, 32, &Loop::OnInvite, this);
    if (err == 0) err = sip_listen(&listener, stack, true, &Loop::OnRequest, this);
    if (err == 0 && config.registerWithTrunk) err = Register();
    if (err != 0) return "the SIP trunk could not start (" + std::string(std::strerror(err)) + ")";
    tmr_init(&ticker);
    tmr_init(&drainLimit);
    // The timer fires once; OnTick starts it again each time.
    tmr_start(&ticker, kTickMs, &Loop::OnTick, this);
    return "";
  }

  // Also cleans up after a Listen that stopped half way: mem_deref accepts null and returns null.
  // Users go before what they use: the calls, then the sessions, then the stack, then its DNS
  // client.
  void Release() {
    tmr_cancel(&ticker);
    tmr_cancel(&drainLimit);
    calls.clear();
    listener = static_cast<::sip_lsnr*>(mem_deref(listener));
    if (sessions != nullptr) sipsess_close_all(sessions);
    sessions = static_cast<::sipsess_sock*>(mem_deref(sessions));
    if (stack != nullptr) sip_close(stack, true);
    stack = static_cast<::sip*>(mem_deref(stack));
    dns = static_cast<::dnsc*>(mem_deref(dns));
    mailbox->wake = static_cast<::mqueue*>(mem_deref(mailbox->wake));
    outPacket = static_cast<::mbuf*>(mem_deref(outPacket));
    if (rtpPoll >= 0) close(rtpPoll);
    rtpPoll = -1;
  }

  static void OnWake(int, void*, void* arg) {
    auto* loop = static_cast<Loop*>(arg);
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard lock(loop->mailbox->mutex);
      // The jobs are taken out under the lock and run without it. RouteOut posts with the
      // exchange's lock held, so a job calling the exchange under the mailbox's lock could
      // deadlock with it.
      jobs.swap(loop->mailbox->jobs);
    }
    for (auto& job : jobs) job();
  }

  // Counters changed in one call are seen together by Tally, as the change runs under the mutex.
  void Count(const std::function<void(Counts&)>& change) {
    std::lock_guard lock(countsMutex);
    change(counts);
  }

  // ---- Drain ----

  void StartDrain(std::function<void()> done) {
    // Queued before the tests, so that each way out treats it alike: it runs now if the drain is
    // over, and otherwise waits beside the earlier ones.
    if (done) onDrained.push_back(std::move(done));
    if (drained) return FinishDrain();
    if (draining) return;
    draining = true;
    stopping = true;
    Count([](Counts& c) { c.draining = true; });
    if (calls.empty()) return FinishDrain();
    // The default of 120 gives 120000 ms. With 0 the timer fires on the loop's next turn, and the
    // calls are cut then.
    const std::uint64_t limitMs = static_cast<std::uint64_t>(config.drainLimitSeconds) * 1000;
    tmr_start(&drainLimit, limitMs, &Loop::OnDrainLimit, this);
  }

  static void OnDrainLimit(void* arg) {
    auto* loop = static_cast<Loop*>(arg);
    // Taken before HangUpAll, which leaves the map empty.
    const auto cut = static_cast<std::uint64_t>(loop->calls.size());
    loop->Count([cut](Counts& c) { c.cutAtDrainLimit += cut; });
    loop->HangUpAll();  // the last FreeCall finishes the drain
  }

  // After a call is gone: the drain is over with the last one.
  void DrainProgress() {
    // FreeCall comes here after each call, drain or not, hence the first two tests.
    if (draining && !drained && calls.empty()) FinishDrain();
  }

  void FinishDrain() {
    drained = true;
    tmr_cancel(&drainLimit);
    std::vector<std::function<void()>> done;
    // Swapped out before they run, so each callback is called once even when a later drain request
    // passes through here again.
    done.swap(onDrained);
    for (auto& f : done) f();
  }

  // ---- Registration ----

  int Register() {
    // The trunk can be read without a test, because the config reader refuses "register = yes"
    // without one. The user's address at the trunk serves as both To and From, and 600 seconds are
    // asked for at a time.
    const std::string host = config.trunk->host + ":" + std::to_string(config.trunk->port);
    const std::string registrar = "sip:" + host;
    const std::string aor = "sip:" + config.user + "@" + host;
    return sipreg_register(&registration, stack, registrar.c_str(), aor.c_str(), nullptr,
                           aor.c_str(), 600, config.user.c_str(), nullptr, 0, 0, &Loop::OnAuth,
                           this, false, &Loop::OnRegistered, this, nullptr, nullptr);
  }

  static void OnRegistered(int, const sip_msg*, void*) {
    // The stack refreshes the registration before it expires and retries after a failure.
  }

  // The stack calls this when the far end challenges us. EAUTH means that we have no credentials
  // to offer.
  static int OnAuth(char** user, char** password, const char* realm, void* arg) {
    const auto* loop = static_cast<Loop*>(arg);
    const SipConfig& c = loop->config;
    if (c.user.empty() || c.password.empty()) return EAUTH;
    // A configured realm ties the password to it, so a challenge for another realm, or for none,
    // gets no answer made with it.
    if (!c.realm.empty() && (realm == nullptr || c.realm != realm)) return EAUTH;
    // The copies belong to the stack, which releases them when it is done.
    int err = str_dup(user, c.user.c_str());
    if (err == 0) err = str_dup(password, c.password.c_str());
    return err;
  }

  // ---- Requests outside calls ----

  static bool OnRequest(const sip_msg* msg, void* arg) {
    auto* loop = static_cast<Loop*>(arg);
    // False leaves the request to the stack's other listeners.
    if (pl_strcmp(&msg->met, "OPTIONS") != 0) return false;
    if (sa_af(&msg->src) != AF_INET || !loop->config.Allowed(sa_in(&msg->src))) {
      sip_treply(nullptr, loop->stack, msg, 403, "Forbidden");
      return true;
    }
    // A 200 tells the peer that at least one port is idle. While the trunk is stopping the loop
    // does not run, so the reply is 503 and the peer can send its calls elsewhere.
    bool free = false;
    for (int port = 1; port <= kMostPorts && !free && !loop->stopping; ++port) {
      free = loop->exchange.PortState(port) == "idle";
    }
    if (free) {
      sip_treply(nullptr, loop->stack, msg, 200, "OK");
    } else {
      sip_treply(nullptr, loop->stack, msg, 503, "Service Unavailable");
    }
    return true;
  }

  // ---- Media ----

  std::unique_ptr<Entry> NewCall(SipCall::Side side) {
    // Runs on the loop's thread for calls in and on the exchange's for calls out, so it must touch
    // nothing that belongs to the loop's thread alone. The caller enters the result in `calls`.
    auto entry = std::make_unique<Entry>();
    entry->loop = this;
    // Held weakly, so that a call living longer than the trunk posts into nothing.
    std::weak_ptr<Mailbox> box = mailbox;
    entry->call = std::make_shared<SipCall>(
        side,
        [box](std::function<void()> job) {
          if (auto b = box.lock()) b->Post(std::move(job));
        },
        static_cast<std::size_t>(config.jitterBufferMs) * kSamplesPerMs);
    // A bare pointer, because a shared one captured in the call's own handlers would keep the call
    // alive for good. Both handlers go through Find, since the call may have ended before they
    // run.
    SipCall* call = entry->call.get();
    call->onAnswered = [this, call] {
      if (Entry* e = Find(call)) PortAnswered(e);
    };
    call->onEnded = [this, call] {
      if (Entry* e = Find(call)) HangUpSip(e);
    };
    return entry;
  }

  Entry* Find(SipCall* call) {
    const auto it = calls.find(call);
    return it == calls.end() ? nullptr : it->second.get();
  }

  // RTP on the listen address, an SDP session naming it, our codecs and telephone-events.
  int SetUpMedia(Entry* entry) {
    SipCall::Sip& s = entry->call->sip;
    // Takes a free port from the configured range. On any failure in this method the caller runs
    // FreeCall, which releases what was made.
    int err = rtp_listen(&s.rtp, IPPROTO_UDP, &local, config.rtpFirst, config.rtpLast, false,
                         &Loop::OnRtpFromStack, nullptr, entry);
    if (err == 0) err = WatchRtp(entry);
    if (err == 0) err = sdp_session_alloc(&s.sdp, &local);
    if (err == 0) {
      err = sdp_media_add(&s.media, s.sdp, "audio", sa_port(rtp_local(s.rtp)), "RTP/AVP");
    }
    // The codecs enter the SDP in the order of the config, which is how our preference reaches the
    // far end.
    for (const SipCodec codec : config.codecs) {
      if (err != 0) break;
      err = codec == SipCodec::kPcmu ? sdp_format_add(nullptr, s.media, false, "0", "PCMU", 8000, 1,
                                                      nullptr, nullptr, nullptr, false, nullptr)
                                     : sdp_format_add(nullptr, s.media, false, "8", "PCMA", 8000, 1,
                                                      nullptr, nullptr, nullptr, false, nullptr);
    }
    if (err == 0) {
      // Events 0 to 15 are the ten digits, '*', '#' and A to D.
      err = sdp_format_add(nullptr, s.media, false, kEventsId, "telephone-event", 8000, 1, nullptr,
                           nullptr, nullptr, false, "0-15");
    }
    if (err == 0) err = telev_alloc(&s.events, 20);
    return err;
  }

  // After the far end's SDP: the codec we send (the first of its list that we take) and its
  // telephone-event type. False when it offers none of our codecs or no address.
  bool Negotiate(Entry* entry) {
    SipCall::Sip& s = entry->call->sip;
    // Reset first, since a re-INVITE comes through here again and must not keep a type the new SDP
    // no longer has.
    s.payloadType = -1;
    s.eventType = -1;
    const list* formats = sdp_media_format_lst(s.media, false);
    for (le* item = list_head(formats); item != nullptr; item = item->next) {
      const auto* f = static_cast<const sdp_format*>(item->data);
      // The static payload types need no rtpmap: 0 is PCMU, 8 PCMA.
      const char* name = f->name != nullptr      ? f->name
                         : f->pt == kPayloadPcmu ? "PCMU"
                         : f->pt == kPayloadPcma ? "PCMA"
                                                 : nullptr;
      if (name == nullptr) continue;
      // A format without an rtpmap carries no rate of its own; the static types 0 and 8 are 8000
      // Hz by definition.
      const bool eightKilohertz = f->srate == 8000 || f->name == nullptr;
      const auto offered = [&](SipCodec codec) {
        return std::find(config.codecs.begin(), config.codecs.end(), codec) != config.codecs.end();
      };
      // The first match wins, so the far end's order decides: a list of 8, 0, 101 gives PCMA even
      // when our config names PCMU first.
      if (s.payloadType < 0 && eightKilohertz && strcasecmp(name, "PCMU") == 0 &&
          offered(SipCodec::kPcmu)) {
        s.payloadType = kPayloadPcmu;
      } else if (s.payloadType < 0 && eightKilohertz && strcasecmp(name, "PCMA") == 0 &&
                 offered(SipCodec::kPcma)) {
        s.payloadType = kPayloadPcma;
      } else if (s.eventType < 0 && strcasecmp(name, "telephone-event") == 0) {
        s.eventType = f->pt;
      }
    }
    // A media port of 0 is how SDP turns a stream down, so it counts as no agreement.
    return s.payloadType >= 0 && sdp_media_rport(s.media) != 0 &&
           sa_isset(sdp_media_raddr(s.media), SA_ADDR);
  }

  // The socket leaves the stack's poll for ours, read at each tick (ReadRtp); the socket is
  // told to stamp each packet with its arrival.
  int WatchRtp(Entry* entry) {
    SipCall::Sip& s = entry->call->sip;
    auto* udp = static_cast<::udp_sock*>(rtp_sock(s.rtp));
    // Detached before it joins our poll, or the stack would go on reading packets from the same
    // socket.
    udp_thread_detach(udp);
    s.rtpFd = udp_sock_fd(udp, AF_INET);
    if (s.rtpFd < 0) return EBADF;
    const int on = 1;
    // The result is not needed: a packet without a stamp is timed by the tick that reads it.
    setsockopt(s.rtpFd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    epoll_event event{};
    event.events = EPOLLIN;
    // The entry stays at this address while it is in `calls`, and FreeCall takes the socket out of
    // the poll before it erases the entry.
    event.data.ptr = entry;
    if (epoll_ctl(rtpPoll, EPOLL_CTL_ADD, s.rtpFd, &event) != 0) {
      const int err = errno;
      s.rtpFd = -1;
      return err;
    }
    return 0;
  }

  // Must run before the RTP socket is released, while the descriptor is still ours. With rtpFd at
  // -1 a second call does nothing.
  void UnwatchRtp(SipCall::Sip& s) {
    if (s.rtpFd >= 0) epoll_ctl(rtpPoll, EPOLL_CTL_DEL, s.rtpFd, nullptr);
    s.rtpFd = -1;
  }

  // The stack reads no socket of ours once WatchRtp has taken it; this is for the moment between.
  static void OnRtpFromStack(const sa* source, const rtp_header* header, mbuf* mb, void* arg) {
    auto* entry = static_cast<Entry*>(arg);
    entry->loop->OnRtp(entry, source, *header, mb, SipCall::Clock::now());
  }

  // Every packet waiting on the calls' sockets, in the order the poll gives the sockets.
  void ReadRtp() {
    // The kernel stamps packets on the real-time clock; the jitter buffer's times are steady.
    timespec real{};
    // Both clocks are read together, once for the whole round, so a wait measured on one can be
    // taken off the other.
    clock_gettime(CLOCK_REALTIME, &real);
    const SipCall::Clock::time_point steady = SipCall::Clock::now();
    std::array<epoll_event, kMostReadyAtOnce> ready;
    int n = 0;
    do {
      // A timeout of 0 returns at once. A full array may mean that more sockets are ready, so the
      // loop asks again.
      n = epoll_wait(rtpPoll, ready.data(), kMostReadyAtOnce, 0);
      for (int i = 0; i < n; ++i) Drain(static_cast<Entry*>(ready[i].data.ptr), real, steady);
    } while (n == kMostReadyAtOnce);
  }

  void Drain(Entry* entry, const timespec& real, SipCall::Clock::time_point steady) {
    const int fd = entry->call->sip.rtpFd;
    for (;;) {
      std::array<mmsghdr, kReadBatch> messages{};
      // Set up anew for every call, because recvmmsg overwrites the lengths of the address and of
      // the control data.
      for (std::size_t i = 0; i < kReadBatch; ++i) {
        readVectors[i] = {readBuffers[i].data(), kMostDatagram};
        messages[i].msg_hdr.msg_name = &readFrom[i];
        messages[i].msg_hdr.msg_namelen = sizeof readFrom[i];
        messages[i].msg_hdr.msg_iov = &readVectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_control = readControl[i].data();
        messages[i].msg_hdr.msg_controllen = readControl[i].size();
      }
      const int got = recvmmsg(fd, messages.data(), kReadBatch, MSG_DONTWAIT, nullptr);
      if (got <= 0) return;
      for (int i = 0; i < got && !entry->call->sip.over; ++i) {
        Deliver(entry, messages[i], real, steady);
      }
      // Fewer than 8 packets means the socket is empty, which saves a last call that would find
      // nothing.
      if (static_cast<std::size_t>(got) < kReadBatch) return;
    }
  }

  // One datagram as the stack would have handed it on: an RTP header decoded, padding gone.
  void Deliver(Entry* entry, mmsghdr& message, const timespec& real,
               SipCall::Clock::time_point steady) {
    msghdr& h = message.msg_hdr;
    // Drops a datagram cut at the buffer's end, and one whose source address is longer than an
    // IPv4 one.
    if ((h.msg_flags & MSG_TRUNC) != 0 || h.msg_namelen > sizeof(sockaddr_in)) return;
    SipCall::Clock::time_point arrived = steady;
    for (cmsghdr* c = CMSG_FIRSTHDR(&h); c != nullptr; c = CMSG_NXTHDR(&h, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
      // With a clock of 10.002 s and a stamp of 9.997 s this is 1 s less 995 ms, so 5 ms, and the
      // packet counts as arrived 5 ms before `steady`. The next test ignores a negative wait, as
      // from a packet stamped after the clock was read.
      const auto waited = std::chrono::seconds(real.tv_sec - stamp.tv_sec) +
                          std::chrono::nanoseconds(real.tv_nsec - stamp.tv_nsec);
      if (waited.count() > 0) arrived = steady - waited;
    }
    sa source{};
    sa_set_sa(&source, static_cast<const sockaddr*>(h.msg_name));
    // Wraps the read buffer without copying it. It lives on the stack, so it must not be released
    // with mem_deref or kept beyond this call.
    mbuf mb{};
    mb.buf = static_cast<std::uint8_t*>(h.msg_iov->iov_base);
    mb.size = message.msg_len;
    mb.end = message.msg_len;
    rtp_header header{};
    if (rtp_hdr_decode(&header, &mb) != 0 || header.ver != RTP_VERSION) return;
    if (header.pad) {
      // The last byte of a padded packet counts the padding, itself included: 164 bytes ending in
      // 4 leave 160 of sound.
      const std::size_t padding = mbuf_get_left(&mb) > 0 ? mb.buf[mb.end - 1] : 0;
      if (padding == 0 || padding > mbuf_get_left(&mb)) return;
      mb.end -= padding;
    }
    OnRtp(entry, &source, header, &mb, arrived);
  }

  void OnRtp(Entry* entry, const sa* source, const rtp_header& rtp, mbuf* mb,
             SipCall::Clock::time_point arrived) {
    const rtp_header* header = &rtp;
    Loop* loop = this;
    SipCall& call = *entry->call;
    SipCall::Sip& s = call.sip;
    if (s.over || s.media == nullptr) return;
    // Address and port must both be those of the far end's SDP. A stranger's packet is counted but
    // does not touch lastRtp, so it cannot keep a silent call up.
    if (!sa_cmp(source, sdp_media_raddr(s.media), SA_ALL)) {
      ++s.strangers;
      loop->Count([](Counts& c) { ++c.strangers; });
      return;
    }
    // Set before the payload is looked at, so key presses and malformed packets from the far end
    // also count as a sign of life.
    s.lastRtp = arrived;
    if (header->pt == s.eventType && s.eventType >= 0) {
      int event = 0;
      bool end = false;
      if (telev_recv(s.events, mb, &event, &end) == 0) {
        // A digit counts from its first packet; one whose start was lost, from its end.
        if (!end || !s.sawEventStart) {
          const int digit = telev_code2digit(event);
          if (digit > 0) call.KeyDigit(static_cast<char>(digit));
        }
        // On a start the digit is reported and this becomes true; the end that follows then only
        // clears it. An end whose start was lost finds it false and reports the digit itself.
        s.sawEventStart = !end;
      }
      return;
    }
    const std::size_t bytes = mbuf_get_left(mb);  // G.711: a byte a sample
    const bool ulaw = header->pt == kPayloadPcmu;
    const bool alaw = header->pt == kPayloadPcma;
    // The upper bound is also the size of the array that is filled below.
    if ((!ulaw && !alaw) || bytes == 0 || bytes > kMostPacketBytes) {
      ++s.malformed;
      loop->Count([](Counts& c) { ++c.malformed; });
      return;
    }
    std::array<std::int16_t, kMostPacketBytes> samples;
    const std::uint8_t* data = mbuf_buf(mb);
    for (std::size_t i = 0; i < bytes; ++i) {
      samples[i] = ulaw ? ulaw_to_linear(data[i]) : alaw_to_linear(data[i]);
    }
    call.Received(header->seq, std::span(samples.data(), bytes), s.lastRtp);
    loop->Count([](Counts& c) { ++c.packetsIn; });
  }

  static void OnTick(void* arg) {
    auto* loop = static_cast<Loop*>(arg);
    // Reading comes before the search for silent calls, so a packet already waiting on a socket
    // counts in the call's favour.
    loop->ReadRtp();
    loop->SendAndWatch();
    tmr_start(&loop->ticker, kTickMs, &Loop::OnTick, loop);
  }

  // What the ports said goes out; calls whose far end fell silent end.
  void SendAndWatch() {
    const auto now = SipCall::Clock::now();
    // Collected here and ended after the loop, because HangUpSip erases from the map being walked.
    std::vector<Entry*> silent;
    std::uint64_t sent = 0;
    for (auto& [key, entry] : calls) {
      SipCall::Sip& s = entry->call->sip;
      // A payload type below 0 means that no codec is agreed yet, so there is nothing to encode
      // with.
      if (s.over || s.rtp == nullptr || s.payloadType < 0) continue;
      while (entry->call->TakePacket(outSound, kPacketSamples)) {
        // One buffer serves every packet: the payload after room for the header rtp_send
        // writes in front of it.
        outPacket->pos = RTP_HEADER_SIZE;
        outPacket->end = RTP_HEADER_SIZE + kPacketSamples;
        std::uint8_t* payload = mbuf_buf(outPacket);
        for (std::size_t i = 0; i < kPacketSamples; ++i) {
          payload[i] = s.payloadType == kPayloadPcmu ? linear_to_ulaw(outSound[i])
                                                     : linear_to_alaw(outSound[i]);
        }
        // firstPacket sets the marker bit, which RTP uses for the start of a stretch of sound.
        rtp_send(s.rtp, sdp_media_raddr(s.media), false, s.firstPacket,
                 static_cast<std::uint8_t>(s.payloadType), s.timestamp, outPacket);
        s.firstPacket = false;
        // RTP's timestamp counts samples, so it grows by 160 a packet.
        s.timestamp += kPacketSamples;
        ++sent;
      }
      const auto limit = std::chrono::seconds(config.rtpTimeoutSeconds);
      // Applies after the answer only, so a call may ring, or play early media, for any length of
      // time. 0 turns it off.
      if (s.answered && config.rtpTimeoutSeconds > 0 && now - s.lastRtp > limit) {
        silent.push_back(entry.get());
      }
    }
    if (sent > 0) Count([sent](Counts& c) { c.packetsOut += sent; });
    for (Entry* entry : silent) {
      Count([](Counts& c) { ++c.rtpTimeouts; });
      exchange.HangUpOutside(entry->call.get());
      HangUpSip(entry);
    }
  }

  // ---- Calls in ----

  static void OnInvite(const sip_msg* msg, void* arg) { static_cast<Loop*>(arg)->Invite(msg); }

  // Sends a final reply without a session, so a call already entered in `calls` must be freed by
  // the caller.
  void Refuse(const sip_msg* msg, std::uint16_t code) {
    Count([](Counts& c) { ++c.refused; });
    sip_treply(nullptr, stack, msg, code, InviteRefusalReason(code));
  }

  // A digest challenge for a caller who is not let in by its address.
  void Challenge(const sip_msg* msg, std::int64_t now, bool stale) {
    Count([](Counts& c) { ++c.challenged; });
    // `now` has to come from the same clock as the one Invite passes to CredentialsOf, as the
    // challenge's age is judged by it.
    const std::string challenge = callerAuth.Challenge(SourceOf(*msg), now, stale);
    // The format replaces the stack's own ending of the message, so it must bring the
    // Content-Length and the blank line itself.
    sip_treplyf(nullptr, nullptr, stack, msg, false, 401, InviteRefusalReason(401),
                "WWW-Authenticate: %s\r\nContent-Length: 0\r\n\r\n", challenge.c_str());
  }

  void Invite(const sip_msg* msg) {
    InviteRequest request = InviteRequestOf(*msg, config, stopping);
    // Seconds of the steady clock, so that setting the system's time does not age a challenge.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    // Credentials are read only for a sender whose address does not let it in, and only when
    // callers are configured.
    if (!request.fromAllowedPeer && callerAuth.Enabled()) {
      request.credentials = CredentialsOf(*msg, callerAuth, now);
    }
    InviteDecision decision = DecideInvite(config, request);
    // 401 is tested before the other refusals, because it needs a challenge header that Refuse
    // does not send.
    if (decision.refusal == 401) return Challenge(msg, now, decision.stale);
    if (decision.refusal != 0) return Refuse(msg, decision.refusal);

    std::unique_ptr<Entry> owned = NewCall(SipCall::Side::kIncoming);
    Entry* entry = owned.get();
    // Entered before the media is set up, because FreeCall, the way out of each failure below,
    // erases from this map. `entry` stays valid across the move, as only the ownership changes
    // hands.
    calls.emplace(entry->call.get(), std::move(owned));
    if (SetUpMedia(entry) != 0) {
      FreeCall(entry);
      return Refuse(msg, 500);
    }
    // The offer is settled before any port rings, so nobody picks up a call that cannot carry
    // sound.
    if (sdp_decode(entry->call->sip.sdp, msg->mb, true) != 0 || !Negotiate(entry)) {
      FreeCall(entry);
      return Refuse(msg, 488);
    }
    bool busy = false;
    int rang = 0;
    // The ports are tried in order until one rings.
    for (const int port : decision.ports) {
      const CallerId id = CallerIdFor(config, port, decision.callerNumber);
      const auto result = exchange.CallPort(port, id, decision.callerNumber, entry->call);
      if (result == VirtualExchange::CallResult::kRinging) {
        rang = port;
        break;
      }
      busy = busy || result == VirtualExchange::CallResult::kBusy;
    }
    if (rang == 0) {
      FreeCall(entry);
      // A single port gives 486 when it was busy and 404 otherwise. A group in which none rang
      // gives 503 whatever the ports said.
      return Refuse(msg, decision.group ? 503 : busy ? 486 : 404);
    }
    // The caller hears 180 now; the 200 follows from PortAnswered. From here on the stack's
    // handlers hold `entry`.
    const int err = sipsess_accept(
        &entry->call->sip.session, sessions, msg, 180, "Ringing", request.user.c_str(),
        "application/sdp", nullptr, &Loop::OnAuth, this, false, &Loop::OnOffer, &Loop::OnAnswer,
        &Loop::OnEstablished, nullptr, nullptr, &Loop::OnClose, entry, "");
    if (err != 0) {
      // A port is already ringing, so the exchange must hear of the end as well.
      exchange.HangUpOutside(entry->call.get());
      FreeCall(entry);
      return Refuse(msg, 500);
    }
    // Comes after sipsess_accept has made a session, because FreeCall lowers activeCalls for calls
    // that have one.
    Count([](Counts& c) {
      ++c.callsIn;
      ++c.activeCalls;
    });
  }

  // The port went off hook: 200 with our SDP answer, and the sound flows.
  void PortAnswered(Entry* entry) {
    SipCall::Sip& s = entry->call->sip;
    // The call may have ended, or been answered already, before the port's news got here.
    if (s.over || s.session == nullptr || s.answered) return;
    mbuf* answer = nullptr;
    int err = sdp_encode(&answer, s.sdp, false);
    if (err == 0) err = sipsess_answer(s.session, 200, "OK", answer, "");
    // Our reference goes whether or not the answer was sent; mem_deref takes a null as well.
    mem_deref(answer);
    if (err != 0) {
      exchange.HangUpOutside(entry->call.get());
      HangUpSip(entry);
      return;
    }
    s.answered = true;
    // Silence is measured from the answer, so the far end has the full timeout for its first
    // packet.
    s.lastRtp = SipCall::Clock::now();
    entry->call->StartMedia(false);
  }

  // An error returned here refuses the re-INVITE. SendAndWatch reads the codec and the address
  // again for each packet, so an accepted move takes hold with the next one sent.
  static int OnOffer(mbuf** answer, const sip_msg* msg, void* arg) {
    // A re-INVITE: the far end moves its media.
    auto* entry = static_cast<Entry*>(arg);
    SipCall::Sip& s = entry->call->sip;
    int err = sdp_decode(s.sdp, msg->mb, true);
    if (err == 0 && !entry->loop->Negotiate(entry)) err = EPROTO;
    if (err == 0) err = sdp_encode(answer, s.sdp, false);
    return err;
  }

  static int OnAnswer(const sip_msg* msg, void* arg) {
    auto* entry = static_cast<Entry*>(arg);
    SipCall::Sip& s = entry->call->sip;
    // An answer without SDP is no error here; OnEstablished checks whether an earlier response
    // settled a codec.
    if (!HasSdp(msg)) return 0;
    const int err = sdp_decode(s.sdp, msg->mb, false);
    if (err != 0 || !entry->loop->Negotiate(entry)) return err != 0 ? err : EPROTO;
    return 0;
  }

  static void OnEstablished(const sip_msg*, void* arg) {
    auto* entry = static_cast<Entry*>(arg);
    Loop* loop = entry->loop;
    SipCall::Sip& s = entry->call->sip;
    if (entry->call->side() == SipCall::Side::kIncoming) return;  // the ACK of our 200
    if (s.payloadType < 0) {
      // A 200 whose SDP we cannot take: the call cannot carry sound.
      loop->exchange.OutsideFailed(entry->call.get());
      loop->HangUpSip(entry);
      return;
    }
    s.answered = true;
    s.lastRtp = SipCall::Clock::now();
    entry->call->StartMedia(false);
    loop->exchange.OutsideAnswered(entry->call.get());
  }

  static void OnProgress(const sip_msg* msg, void* arg) {
    auto* entry = static_cast<Entry*>(arg);
    Loop* loop = entry->loop;
    // Other provisional answers, such as 100, do not say that the far end rings.
    if (msg->scode != 180 && msg->scode != 183) return;
    // SDP we cannot use does not end the call at this point: the port is still told that it rings,
    // and the final answer may bring better.
    if (HasSdp(msg) && sdp_decode(entry->call->sip.sdp, msg->mb, false) == 0 &&
        loop->Negotiate(entry)) {
      entry->call->sip.lastRtp = SipCall::Clock::now();
      entry->call->StartMedia(true);  // early media instead of our ring-back
    }
    loop->exchange.OutsideRinging(entry->call.get());
  }

  static void OnClose(int, const sip_msg*, void* arg) {
    auto* entry = static_cast<Entry*>(arg);
    Loop* loop = entry->loop;
    SipCall* call = entry->call.get();
    if (call->side() == SipCall::Side::kOutgoing && !call->sip.answered) {
      loop->exchange.OutsideFailed(call);  // busy, unknown, refused: busy tone
    } else {
      loop->exchange.HangUpOutside(call);  // BYE, CANCEL
    }
    // The session has ended already, so this goes to FreeCall and not to HangUpSip, which would
    // try to reject an unanswered caller.
    loop->FreeCall(entry);
  }

  // ---- Calls out ----

  std::shared_ptr<OutsideLine> RouteOut(const std::string& number, const std::string& from) {
    // The exchange's step, its lock held: only a posted job from here.
    if (!config.trunk) return nullptr;
    std::unique_ptr<Entry> owned = NewCall(SipCall::Side::kOutgoing);
    std::shared_ptr<SipCall> call = owned->call;
    // A std::function must be copyable and a unique_ptr is not, so the entry travels in a shared
    // holder that Dial empties.
    auto holder = std::make_shared<std::unique_ptr<Entry>>(std::move(owned));
    mailbox->Post([this, holder, number, from] { Dial(std::move(*holder), number, from); });
    // Handed to the exchange before anything is dialled; a failure reaches it later through
    // OutsideFailed.
    return call;
  }

  void Dial(std::unique_ptr<Entry> owned, const std::string& number, const std::string& from) {
    Entry* entry = owned.get();
    calls.emplace(entry->call.get(), std::move(owned));
    const std::string trunk = config.trunk->host + ":" + std::to_string(config.trunk->port);
    const std::string here = config.listen.host + ":" + std::to_string(config.listen.port);
    // Without a user of its own the trunk calls in the name of the port that dials.
    const std::string user = config.user.empty() ? from : config.user;
    const std::string to = "sip:" + number + "@" + trunk;
    const std::string self = "sip:" + user + "@" + here;
    mbuf* offer = nullptr;
    // A job may run after the trunk began to stop. ESHUTDOWN sends it down the same path as any
    // other failure.
    int err = stopping ? ESHUTDOWN : SetUpMedia(entry);
    if (err == 0) err = sdp_encode(&offer, entry->call->sip.sdp, true);
    if (err == 0) {
      err = sipsess_connect(&entry->call->sip.session, sessions, to.c_str(), nullptr, self.c_str(),
                            user.c_str(), nullptr, 0, "application/sdp", offer, &Loop::OnAuth, this,
                            false, &Loop::OnOffer, &Loop::OnAnswer, &Loop::OnProgress,
                            &Loop::OnEstablished, nullptr, nullptr, &Loop::OnClose, entry, "");
    }
    mem_deref(offer);
    if (err != 0) {
      // The exchange has held this line since RouteOut, so it has to be told before the entry
      // goes.
      exchange.OutsideFailed(entry->call.get());
      FreeCall(entry);
      return;
    }
    Count([](Counts& c) {
      ++c.callsOut;
      ++c.activeCalls;
    });
  }

  // ---- Ending ----

  // Our side hangs up: BYE once answered, CANCEL (or 480 to a caller) before.
  void HangUpSip(Entry* entry) {
    SipCall::Sip& s = entry->call->sip;
    // Only a caller still waiting for an answer is rejected explicitly. In the other cases
    // releasing the session in FreeCall makes the stack send the BYE or CANCEL.
    if (!s.over && s.session != nullptr && !s.answered &&
        entry->call->side() == SipCall::Side::kIncoming) {
      sipsess_reject(s.session, 480, "Temporarily Unavailable", "");
    }
    FreeCall(entry);
  }

  // `entry` is destroyed here and must not be used afterwards. The SipCall itself may live on in
  // the exchange's hands, which is why its fields are cleared and not just dropped.
  void FreeCall(Entry* entry) {
    SipCall::Sip& s = entry->call->sip;
    // Tested before `over` and the session change, so a call is taken off the count once, and one
    // that failed before it had a session is not taken off at all.
    if (!s.over && s.session != nullptr) Count([](Counts& c) { --c.activeCalls; });
    s.over = true;
    s.session = static_cast<::sipsess*>(mem_deref(s.session));
    // Leaves the poll before the next line gives the socket up.
    UnwatchRtp(s);
    s.rtp = static_cast<struct ::rtp_sock*>(mem_deref(s.rtp));
    // The media line belongs to the SDP session and goes with it, so it is cleared, not released.
    // OnRtp takes the null as a sign to ignore packets.
    s.media = nullptr;
    s.sdp = static_cast<::sdp_session*>(mem_deref(s.sdp));
    s.events = static_cast<::telev*>(mem_deref(s.events));
    const JitterBuffer::Counts tally = entry->call->Tally();
    const PlayoutDelays delays = entry->call->Delays();
    Count([&tally, &delays](Counts& c) {
      c.late += tally.late;
      c.lost += tally.lost;
      c.concealedSamples += tally.concealed;
      c.droppedSamples += tally.dropped;
      c.playoutDelays.Add(delays);
    });
    // DrainProgress must come after this, as it looks for an empty map.
    calls.erase(entry->call.get());  // frees the entry
    DrainProgress();
  }
};

SipTrunk::SipTrunk(VirtualExchange& exchange, SipConfig config)
    : loop_(std::make_unique<Loop>(exchange, std::move(config))) {
  // Returns once the trunk listens, or throws SipTrunkError with the reason.
  loop_->Start();
}

// Blocks while the goodbyes go out, at least 200 ms, and then joins the loop's thread.
SipTrunk::~SipTrunk() { loop_->Stop(); }

const SipConfig& SipTrunk::Config() const { return loop_->config; }

// Returns at once; `drained` is called later on the loop's thread. It must not destroy the trunk
// from there, since the destructor joins that very thread. A trunk destroyed first drops the
// callback uncalled.
void SipTrunk::Drain(std::function<void()> drained) {
  Loop* loop = loop_.get();
  loop->mailbox->Post(
      [loop, done = std::move(drained)]() mutable { loop->StartDrain(std::move(done)); });
}

SipTrunk::Counts SipTrunk::Tally() const {
  // The return value is copied before the lock is released, so the counts belong to one moment.
  std::lock_guard lock(loop_->countsMutex);
  return loop_->counts;
}

}  // namespace tellan::sim
