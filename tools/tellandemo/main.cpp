// tellandemo: a small IVR on the simulated boards and the virtual exchange behind them.
//
// Two box boards (ports 1-8). Port 1 answers an outside caller by itself (idle answering, with the
// caller's number sent before the first ring), plays a menu, takes the caller's option, says an
// amount and a date, records a message ended by '#' and converts it to GSM and back. Port 5 then
// calls port 2 (which answers on its second ring) and a busy number, with call-progress
// analysis. The caller is scripted: it presses its keys as DTMF in the sound, and every event
// the control fires prints as one line of the timeline.
//
//   tellandemo [--real-time] [--sip FILE] [--phrases DIR] [--out DIR]
//              [--monitor ADDR [--hold SECONDS]]
//
// --monitor serves the ports' live page, metrics and status (monitor/monitor.h) while the demo
// runs; --hold keeps the boards up that many seconds of wall clock after the timeline, so the
// page can be looked at.
//
// With --sip FILE (on the wall clock) a SIP trunk configured by FILE stands behind the lines and
// the caller of port 1 is a real one: the demo waits for a call to port 1's user (201 unless
// the file says otherwise), which then goes through the same menu, amount, date and recording.
//
// The recordings go to a folder of its own in /tmp, removed at the end, unless --out names one.
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdlib.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "monitor/monitor.h"
#include "tellanlib200/channel/tx_enum_texts.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellansim/exchange/speech_like_sound.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/installation.h"
#include "tellansim/trunk/sip_config.h"

using namespace std::chrono_literals;
using namespace tellan;

namespace {

// Prints each event as "  12.345 s  port 1  OnCallerID "1234"" and reacts to the few the
// IVR needs: the application's side of the demo.
class Ivr : public ControlEvents {
 public:
  Ivr(CTellanLib200Ctrl& ctrl, const Clock& clock, std::string folder)
      : ctrl_(ctrl), clock_(clock), start_(clock.Now()), folder_(std::move(folder)) {}

  std::string Message() const { return folder_ + "/message.wav"; }
  bool menuPlaying = false, recording = false, recorded = false;
  int16_t lastCallResult = -1;

  void OnRingDetected(int16_t p) override { Log(p, "OnRingDetected"); }
  void OnDigitDetected(int16_t p, int16_t d) override {
    Log(p, "OnDigitDetected", std::string("'") + static_cast<char>(d) + "'");
  }
  void OnCallerID(int16_t p, const std::string& number) override {
    Log(p, "OnCallerID", Quoted(number));
  }
  void OnAfterPickUp(int16_t p) override {
    Log(p, "OnAfterPickUp");
    if (p == 1) {
      // The menu: "um ... dois" from the phrase stock, then one digit of "12" within 5 s.
      ctrl_.PlayListClear(1);
      ctrl_.PlayListAdd(1, ptNumber, "1", "", 0);
      ctrl_.PlayListAdd(1, ptNumber, "2", "", 300);
      ctrl_.MenuStart(1, "@", "12", 5000);
    } else {
      ctrl_.PlayTime(p, "12:30", "", 0);  // the answering port says something
    }
  }
  void OnMenu(int16_t p, const std::string& option, int16_t status) override {
    Log(p, "OnMenu", Quoted(option) + " " + Text(kTxMenuStatusTexts, status & 3));
    if (status == msValidOptionDetected) {
      step_ = Step::kAmount;
      ctrl_.PlayCurrency(p, "123,40", "", 0);  // "cento e vinte e tres reais e quarenta centavos"
    }
  }
  void OnPlayStart(int16_t p) override {
    Log(p, "OnPlayStart");
    menuPlaying = menuPlaying || (p == 1 && step_ == Step::kMenu);
  }
  void OnPlayStop(int16_t p, int16_t status) override {
    Log(p, "OnPlayStop", Text(kTxStopStatusTexts, status & 3));
    if (p != 1) return;
    if (step_ == Step::kAmount) {
      step_ = Step::kDate;
      ctrl_.PlayDate(p, "05/03/2027", "d/m/y", "", 300);  // "5 de marco de 2027"
    } else if (step_ == Step::kDate) {
      step_ = Step::kRecord;
      ctrl_.SetFileFormat(ffWavePCM);  // 16-bit PCM, which converts to GSM
      ctrl_.RecordFile(p, Message(), "#");
    }
  }
  void OnRecordStart(int16_t p) override {
    Log(p, "OnRecordStart", Message());
    recording = true;
  }
  void OnRecordStop(int16_t p, int16_t status) override {
    Log(p, "OnRecordStop", Text(kTxStopStatusTexts, status & 3));
    recorded = true;
  }
  void OnLineOff(int16_t p) override {
    Log(p, "OnLineOff");
    ctrl_.HangUp(p);  // the far end has gone: hang up; idle answering watches again
  }
  void OnCallStateChange(int16_t p, int16_t state) override {
    Log(p, "OnCallStateChange", Text(kStatusMakeCallTexts, state));
  }
  void OnAfterMakeCall(int16_t p, int16_t result) override {
    Log(p, "OnAfterMakeCall", Text(kTxAfterMakeCallTexts, result));
    lastCallResult = result;
  }
  void OnBusyDetected(int16_t p) override { Log(p, "OnBusyDetected"); }
  void OnCalling(int16_t p) override { Log(p, "OnCalling"); }
  void OnAnswerDetected(int16_t p) override { Log(p, "OnAnswerDetected"); }
  void OnDialToneDetected(int16_t p) override { Log(p, "OnDialToneDetected"); }
  void OnAfterDial(int16_t p) override { Log(p, "OnAfterDial"); }
  void OnFaxDetected(int16_t p) override { Log(p, "OnFaxDetected"); }
  void OnErrorDetected(int16_t p, int16_t error) override {
    Log(p, "OnErrorDetected", std::to_string(error));
  }

  void Say(const std::string& text) {
    std::printf("%9.3f s  -- %s\n", Seconds(), text.c_str());
    std::fflush(stdout);
  }

 private:
  enum class Step { kMenu, kAmount, kDate, kRecord };

  double Seconds() const { return std::chrono::duration<double>(clock_.Now() - start_).count(); }
  void Log(int16_t port, const char* event, const std::string& args = "") {
    std::printf("%9.3f s  port %d  %s%s%s\n", Seconds(), port, event, args.empty() ? "" : "  ",
                args.c_str());
    std::fflush(stdout);
  }
  static std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
  template <std::size_t N>
  static std::string Text(const std::array<TxEnumText, N>& table, int value) {
    return std::string(TxEnumDescription(table, value));
  }

  CTellanLib200Ctrl& ctrl_;
  const Clock& clock_;
  std::chrono::nanoseconds start_;
  std::string folder_;
  Step step_ = Step::kMenu;
};

// The phrase stock: the one given, the build tree's, the one installed beside the program
// (PREFIX/bin/../share/...), or the one at the prefix the build was configured for.
std::string StockFolder(const char* given) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path beside = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path() /
                          "share/tellanlib200/phrases";
  for (const std::string& dir :
       {std::string(given ? given : ""), std::string(TELLANDEMO_BUILD_STOCK), beside.string(),
        std::string(TELLANDEMO_INSTALLED_STOCK)}) {
    if (!dir.empty() && fs::exists(fs::path(dir) / "cento.wav", error)) return dir + "/";
  }
  return "";
}

// Why the demo cannot keep its recordings in `folder` (made when missing), or "".
std::string UsableFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (fs::exists(status) && !fs::is_directory(status)) return "not a folder";
  if (!fs::exists(status) && !fs::create_directories(folder, error)) {
    return "cannot make the folder: " + error.message();
  }
  // A folder that takes no files (/proc, a read-only disk) is found out now, not by a recording
  // that never starts.
  std::string probe = folder + "/.tellandemo-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return std::string("cannot write in the folder: ") + std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return "";
}

// Removes a folder of the demo's own, with what it holds, when the demo ends.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string path) : path_(std::move(path)) {}
  ~TemporaryFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  bool realTime = false;
  const char* phrases = nullptr;
  std::optional<sim::SipConfig> sip;
  std::string folder;
  const char* monitorAddress = nullptr;
  long holdSeconds = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--monitor") == 0 && i + 1 < argc) {
      monitorAddress = argv[++i];
    } else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) {
      char* end = nullptr;
      holdSeconds = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || holdSeconds < 0 || holdSeconds > 86400) {
        std::fprintf(stderr, "tellandemo: --hold takes whole seconds (0 to 86400)\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--real-time") == 0) {
      realTime = true;
    } else if (std::strcmp(argv[i], "--phrases") == 0 && i + 1 < argc) {
      phrases = argv[++i];
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      folder = argv[++i];
    } else if (std::strcmp(argv[i], "--sip") == 0 && i + 1 < argc) {
      try {
        sip = sim::SipConfig::Load(argv[++i]);
      } catch (const sim::SipConfigError& e) {
        std::fprintf(stderr, "tellandemo: %s\n", e.what());
        return 2;
      }
      realTime = true;
    } else {
      std::printf(
          "usage: tellandemo [--real-time] [--sip FILE] [--phrases DIR] [--out DIR]\n"
          "                  [--monitor ADDR [--hold SECONDS]]\n"
          "An IVR on simulated boards and a virtual exchange, its events as a timeline.\n"
          "  --real-time    run on the wall clock (default: virtual time, a fraction of a second)\n"
          "  --sip FILE     real calls: port 1 waits for a caller over the SIP trunk FILE\n"
          "                 configures (on the wall clock)\n"
          "  --phrases DIR  the phrase stock (default: the build's or the installed one)\n"
          "  --out DIR      keep the recordings in DIR (made if missing; default: a folder in\n"
          "                 /tmp, removed at the end)\n"
          "  --monitor ADDR serve the ports' page, /metrics and /status.json on ADDR (PORT or\n"
          "                 HOST:PORT; the host is 127.0.0.1 unless given)\n"
          "  --hold SECONDS with --monitor: keep the boards up this long after the timeline\n");
      return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
    }
  }
  if (holdSeconds > 0 && monitorAddress == nullptr) {
    std::fprintf(stderr, "tellandemo: --hold needs --monitor\n");
    return 2;
  }
  const std::string stock = StockFolder(phrases);
  if (stock.empty()) {
    std::fprintf(stderr, "tellandemo: no phrase stock found (give one with --phrases DIR)\n");
    return 1;
  }
  // The recordings' folder: the one given, which must be a folder the demo can write in, or a
  // new one in /tmp that goes again at the end.
  const bool keep = !folder.empty();
  if (!keep) {
    char name[] = "/tmp/tellandemo-XXXXXX";
    if (::mkdtemp(name) == nullptr) {
      std::fprintf(stderr, "tellandemo: cannot make a folder in /tmp: %s\n", std::strerror(errno));
      return 1;
    }
    folder = name;
  } else if (const std::string bad = UsableFolder(folder); !bad.empty()) {
    std::fprintf(stderr, "tellandemo: --out %s: %s\n", folder.c_str(), bad.c_str());
    return 1;
  }
  const TemporaryFolder scratch(keep ? "" : folder);

  // The control on the simulated boards: virtual time unless --real-time. The kit is made here
  // so that the demo reaches the exchange behind the lines (the caller's side).
  ControlEnvironment env =
      realTime ? ControlEnvironment::Default() : ControlEnvironment::Simulated();
  std::shared_ptr<sim::SimWorld> world;
  env.kitFactory = [runtime = env.runtime, &world, &sip]() -> std::unique_ptr<DriverKit> {
    sim::Installation boxes;
    boxes.boards = {sim::BoardModel(sim::kDeviceBox), sim::BoardModel(sim::kDeviceBox)};
    sim::CardSideOptions options = sim::ExchangeCardSide();
    options.sip = sip;
    std::unique_ptr<sim::SimDriverKit> kit;
    try {
      kit = sim::MakeSimulatedDriverKit(runtime, boxes, options);
    } catch (const sim::SipTrunkError& e) {
      std::fprintf(stderr, "tellandemo: %s\n", e.what());
      return nullptr;
    }
    world = kit->world();
    return kit;
  };
  const std::shared_ptr<Runtime> runtime = env.runtime;
  CTellanLib200Ctrl ctrl(std::move(env));
  auto ivr = std::make_shared<Ivr>(ctrl, runtime->clock(), folder);
  ctrl.Events().Advise(ivr);

  // The page of the ports, and the card's play underruns for its metrics.
  std::optional<monitor::Monitor> watch;
  if (monitorAddress != nullptr) {
    monitor::Options options;
    options.underruns = [&world]() -> std::uint64_t {
      sim::CardSide* card = world ? world->cardSide() : nullptr;
      std::uint64_t underruns = 0;
      for (int port = 1; card != nullptr && port <= kMaxPorts; ++port) {
        const auto place = card->Port(port);
        if (!place || place->engine == nullptr) break;
        underruns += place->engine->Channel(place->channel).playUnderruns;
      }
      return underruns;
    };
    try {
      watch.emplace(ctrl, monitorAddress, std::move(options));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tellandemo: %s\n", e.what());
      return 1;
    }
    ivr->Say("the ports' page is at " + watch->Url());
  }

  // Pumps the control's events until `done` or `limit` passes.
  const auto waitFor = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = runtime->clock().Now() + limit;
    while (!done() && runtime->clock().Now() < until) ctrl.Loop().RunFor(20ms);
    return done();
  };

  ctrl.SetCardType(ctTBPCI);
  ctrl.SetStockSigPath(stock);
  if (ctrl.StartTellanLib() != 99) {
    std::fprintf(stderr, "tellandemo: the library did not start\n");
    return 1;
  }
  sim::VirtualExchange& exchange = world->cardSide()->Exchange();
  ivr->Say(std::to_string(ctrl.GetPortsCount()) + " ports; port P has the number 20P");

  // Port 1 picks up by itself on the first ring and reads the caller's number before it.
  ctrl.IdleSettings(1, true, 1, 0, true, false, wtDTMF, 1000, 99, "");
  ctrl.IdleStart(1);
  if (sip) {
    ivr->Say("call sip:" + sip->UserOfPort(1) + "@" + sip->listen.host + ":" +
             std::to_string(sip->listen.port) +
             " within 2 minutes: choose 1, speak, end with #, hang up");
    if (!waitFor([&] { return ivr->recorded; }, 300s)) ivr->Say("no message was recorded");
    waitFor([] { return false; }, 2s);
  } else {
    ivr->Say("a caller from 1234 rings port 1 (its number sent as DTMF before the first ring)");
    exchange.CallPort(1, sim::CallerId{sim::CallerId::Format::kDtmf, "51234"}, "1234");
    const auto line1 = world->cardSide()->Port(1)->line;
    // The caller id, the ring, the pick-up, then the menu's message; the caller chooses 1.
    waitFor([&] { return ivr->menuPlaying; }, 10s);
    waitFor([] { return false; }, 1s);
    ivr->Say("the caller presses 1");
    line1->Press("1");
    // The amount and the date are said, then the recording starts.
    if (!waitFor([&] { return ivr->recording; }, 20s)) ivr->Say("no recording started");
    ivr->Say("the caller speaks for 3 s, then presses #");
    line1->Send(sim::SpeechLikeSound::Make(3 * 8000, 7, -16.0));
    waitFor([] { return false; }, 3s);
    line1->Press("#");
    if (!waitFor([&] { return ivr->recorded; }, 2s)) ivr->Say("the recording did not end");
  }
  const std::string gsm = folder + "/message.gsm", back = folder + "/message_from_gsm.wav";
  const int16_t toGsm = ctrl.WaveToGsm(ivr->Message(), gsm);
  const int16_t fromGsm = ctrl.GsmToWave(gsm, back);
  ivr->Say("the message converted to GSM (WaveToGsm -> " + std::to_string(toGsm) +
           ") and back (GsmToWave -> " + std::to_string(fromGsm) + ")");
  if (!sip) {
    ivr->Say("the caller hangs up");
    exchange.HangUpFarEnd(1);
    waitFor([] { return false; }, 2s);
  }

  // Port 5 calls port 2, which answers on its second ring, then a busy number.
  ctrl.IdleSettings(2, true, 2, 0, false, false, wtDTMF, 1000, 99, "");
  ctrl.IdleStart(2);
  ivr->Say("port 5 calls 202 (port 2 answers on its second ring)");
  ivr->lastCallResult = -1;
  ctrl.MakeCall(5, ctExternal, "202", "", true, dtTone);
  waitFor([&] { return ivr->lastCallResult >= 0; }, 60s);
  ctrl.HangUp(5);
  waitFor([] { return false; }, 3s);
  sim::PhoneBehaviour busy;
  busy.kind = sim::PhoneBehaviour::Kind::kBusy;
  exchange.SetPhone("5550000", busy);
  ivr->Say("port 5 calls 5550000, which is busy");
  ivr->lastCallResult = -1;
  ctrl.MakeCall(5, ctExternal, "5550000", "", true, dtTone);
  waitFor([&] { return ivr->lastCallResult >= 0; }, 60s);

  if (watch && holdSeconds > 0) {
    ivr->Say("the page stays up for " + std::to_string(holdSeconds) + " s");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(holdSeconds);
    while (std::chrono::steady_clock::now() < end) {
      ctrl.Loop().RunFor(100ms);
      if (!realTime) std::this_thread::sleep_for(100ms);  // virtual time would race ahead
    }
  }
  ctrl.ShutdownTellanLib();
  watch.reset();
  const bool whole = ivr->recorded && toGsm == 0 && fromGsm == 0;
  if (!whole) {
    ivr->Say("done, but the message was not recorded and converted");
  } else if (keep) {
    ivr->Say("done; the recordings are in " + folder);
  } else {
    ivr->Say("done (--out DIR keeps the recordings)");
  }
  return whole ? 0 : 1;
}
