/*
 * Puts forty simulated ports under random calls from the application and random signals from the
 * far ends, and tests after every step that the library's events and files still agree. Run writes
 * the sound files, starts the library and repeats Step, RunFor and Check until the time is up or
 * twenty violations are noted; Finish then stops everything, waits, checks again and shuts down.
 * Events arrive as lines of text in log_, and Check turns them into one playing and one recording
 * flag per port. StartRecording leaves the path and format of each accepted recording for the
 * header check made at its stop. Time is read from the runtime's clock, simulated unless the
 * options bring a real runtime.
 */
#include "tests/soak/soak.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <unistd.h>

#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/recording_header.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/audiofiles/wave_header.h"
#include "tellanlib200/automation/automation_error.h"
#include "tellanlib200/automation/safe_array.h"
#include "tellanlib200/channel/library.h"
#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/control/library_process.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/platform/simulated_runtime.h"
#include "tellansim/kit/card_side.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"
#include "tests/dispatch/event_log.h"

namespace tellan::soak {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Start refuses to go on unless the library reports exactly kPorts ports for these boards, so the
// two numbers change together, four ports to a board.
constexpr int kBoards = 10;
constexpr int kPorts = 40;
// Ports 1-20 play, record, collect digits, speak and stream samples; ports 21-40 call, run
// menus, prompts and idle answering. The plays of a call, a menu or a prompt report their start
// but not their stop (the dialogue reports its own end), so the pairing of OnPlayStart and
// OnPlayStop is checked on the first twenty ports, where every play is the application's.
constexpr int kVoicePorts = 20;

// A file that cannot be opened reads as empty, which CheckHeader then reports as too short for its
// header.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}
// Takes any header type with begin() and end(), as the header makers need not all return the same
// type.
template <class Header>
Bytes Cat(const Header& header, const Bytes& body) {
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// At 8000 samples a second, n = 8000 is one second. The tone swells three times a second between
// 0.2 and 1.0 of its peak of 6000, well inside 16 bits.
std::vector<std::int16_t> Speech(std::size_t n, double pitch) {
  std::vector<std::int16_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 8000;
    out[i] = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * pitch * t) *
                                       (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)));
  }
  return out;
}

// The files the soak plays: one of each coding, about a second each.
void MakeSoundFiles(const std::string& folder) {
  const std::vector<std::int16_t> sound = Speech(8000, 440);
  Bytes mulaw;
  for (std::int16_t s : sound) mulaw.push_back(MuLawEncode(s));
  WriteFile(folder + "/a.sig", Cat(MakeSigHeader(static_cast<std::uint32_t>(mulaw.size())), mulaw));
  WriteFile(
      folder + "/b.wav",
      Cat(MakeWaveHeader(WaveSamples::kMuLaw, static_cast<std::uint32_t>(mulaw.size())), mulaw));
  Bytes linear;
  // Linear samples are stored low byte first: 0x1234 becomes 0x34, 0x12. The cast to unsigned
  // keeps the sign out of the shift. 4000 samples make 8000 bytes.
  for (std::size_t i = 0; i < 4000; ++i) {
    linear.push_back(static_cast<std::uint8_t>(sound[i]));
    linear.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(sound[i]) >> 8));
  }
  WriteFile(
      folder + "/c.wav",
      Cat(MakeWaveHeader(WaveSamples::kLinear, static_cast<std::uint32_t>(linear.size())), linear));
  // One codec serves all the blocks, because GSM coding carries state from each frame to the next.
  GsmCodec codec = *GsmCodec::Create();
  Bytes frames;
  // Only whole blocks of 160 samples are coded: 8000 samples give 50 frames, and a shorter rest
  // would be left out.
  for (std::size_t i = 0; i + 160 <= sound.size(); i += 160) {
    GsmBlock block;
    std::copy_n(sound.begin() + static_cast<std::ptrdiff_t>(i), 160, block.begin());
    GsmFrame frame;
    codec.Encode(block, frame);
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  const auto n = static_cast<std::uint32_t>(frames.size());
  WriteFile(folder + "/d.gsm", Cat(MakeGsmHeader(kGsmFmtSizeConverted, n / 2 + 38, n / 2), frames));
}

// How many open descriptors of this process name files under `folder`.
int OpenFilesUnder(const std::string& folder) {
  int n = 0;
  DIR* fds = ::opendir("/proc/self/fd");
  // Where /proc cannot be read the count is 0, and the checks on open files then have nothing to
  // report.
  if (fds == nullptr) return 0;
  while (const dirent* e = ::readdir(fds)) {
    // readlink writes no terminator, so the text is built from the returned length. Entries that
    // are no links, such as "." and "..", give -1 and are passed over.
    std::array<char, 4096> target{};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t len = ::readlink(link.c_str(), target.data(), target.size() - 1);
    // rfind from position 0 can match only at the very start, so this asks whether the target
    // begins with the folder; sockets and pipes do not.
    if (len > 0 &&
        std::string(target.data(), static_cast<std::size_t>(len)).rfind(folder, 0) == 0) {
      ++n;
    }
  }
  ::closedir(fds);
  return n;
}

// Good for one Run: Finish destroys the control and the world, and the figures are not reset.
class Soak {
 public:
  explicit Soak(const SoakOptions& options) : options_(options), random_(options.seed) {}

  SoakFigures Run() {
    MakeSoundFiles(options_.folder);
    if (!Start()) return figures_;
    // The end is set on the runtime's clock, not the processor's, so under a simulated runtime the
    // duration is simulated time.
    const auto end = Now() + options_.duration;
    auto nextProgress = Now() + std::chrono::minutes(1);
    // Twenty violations end the run early; Finish still follows and may add more.
    while (Now() < end && figures_.violations.size() < 20) {
      ++figures_.steps;
      Step();
      // A wait of 0 ms is allowed, so two steps can fall on the same moment with no time for the
      // library in between.
      RunFor(std::chrono::milliseconds(Pick(0, 120)));
      Check();
      if (options_.progress && Now() >= nextProgress) {
        nextProgress += std::chrono::minutes(1);
        options_.progress(Describe(options_, figures_));
      }
    }
    Finish();
    return figures_;
  }

 private:
  // Needs a live control. Violation calls it too, so nothing can be reported before Start has made
  // ctrl_ or after Finish has reset it.
  std::chrono::nanoseconds Now() const { return ctrl_->Environment().runtime->clock().Now(); }
  // Every random choice comes through here, and none depends on what the library answers. A seed
  // gives the same choices again within one build; where several are drawn as arguments of one
  // call, the compiler picks their order.
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }
  // Returns a reference into the array. When the array is a temporary the reference is good only
  // until the end of the full expression, so callers copy or use the item at once.
  template <class T, std::size_t N>
  const T& OneOf(const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(Pick(0, static_cast<int>(N) - 1))];
  }

  void Violation(const std::string& what) {
    std::ostringstream os;
    os << "step " << figures_.steps << " (" << Now() / 1ms << " ms): " << what;
    figures_.violations.push_back(os.str());
  }

  bool Start() {
    std::shared_ptr<Runtime> runtime = options_.realRuntime;
    if (!runtime) {
      // simulated_ is set only on this branch; with a real runtime it stays null, and so does
      // env.simulated.
      simulated_ = std::make_shared<SimulatedRuntime>();
      runtime = simulated_;
    }
    world_ = std::make_shared<sim::SimWorld>(
        sim::Installation{std::vector<sim::BoardModel>(kBoards, sim::BoardModel{0x9080}), {}});
    world_->AttachCardSide(runtime);
    ControlEnvironment env;
    env.runtime = runtime;
    env.simulated = simulated_;
    env.kitFactory = [w = world_] { return std::make_unique<sim::SimDriverKit>(w); };
    // The run has a LibraryProcess of its own, through which Check and Finish look at each port's
    // files.
    env.process = std::make_shared<LibraryProcess>();
    ctrl_ = std::make_unique<CTellanLib200Ctrl>(std::move(env));
    ctrl_->SetCardType(ctTBPCI);
    ctrl_->SetStockSigPath(options_.folder + "/");
    ctrl_->Events().Advise(std::make_shared<test::LoggedEvents>(log_));
    // 99 is the answer taken as success, here and at the shutdown.
    if (ctrl_->StartTellanLib() != 99 || ctrl_->GetPortsCount() != kPorts) {
      Violation("the library does not start with 40 ports");
      return false;
    }
    return true;
  }

  void RunFor(std::chrono::milliseconds duration) {
    ctrl_->Loop().RunFor(duration);
    // Adds the time asked for, not the time measured.
    figures_.lineTime += duration;
  }

  sim::VirtualLine& FarEnd(int port) { return *world_->cardSide()->Port(port)->line; }

  // ---- The random steps ----

  void Step() {
    // A quarter of the steps come from the far end, on any port, and do not count as calls.
    if (Chance(25)) return FarEndStep(Pick(1, kPorts));
    const int port = Pick(1, kPorts);
    // Counts one per application step, though some steps make several calls, such as filling a
    // play list and then playing it.
    ++figures_.calls;

    if (port <= kVoicePorts) {
      VoiceStep(port);
    } else {
      CallState(port);
    }
  }

  void FarEndStep(int port) {
    static constexpr std::array<const char*, 6> kDigits = {"1", "#", "12#", "5*", "9", "0000"};
    // Digits have two of the six cases, so they come twice as often as each other signal.
    switch (Pick(0, 5)) {
      case 0:
      case 1: FarEnd(port).Digits(OneOf(kDigits)); break;
      case 2:
        // 800 to 16000 samples are a tenth of a second to two seconds of sound at 8000 Hz.
        FarEnd(port).Send(Speech(static_cast<std::size_t>(Pick(800, 16000)), Pick(200, 900)));
        break;
      case 3: FarEnd(port).StopSound(); break;
      case 4: FarEnd(port).Ring(1); break;
      default:
        FarEnd(port).Event(OneOf(std::array<std::uint16_t, 4>{0x1D, 0x1E, 0x21, 0x25}));
        break;
    }
  }

  std::string RandomPlayFile() {
    // MakeSoundFiles writes neither missing.wav nor a.sig.gsm, so a third of the draws asks for a
    // file it did not provide and tries the failing start of a play.
    static constexpr std::array<const char*, 6> kFiles = {"a.sig", "b.wav",       "c.wav",
                                                          "d.gsm", "missing.wav", "a.sig.gsm"};
    return options_.folder + "/" + OneOf(kFiles);
  }
  std::string RandomTermDigits() { return OneOf(std::array<std::string, 4>{"", "#", "@", "*#"}); }

  // The step is drawn without a look at what the port is doing, so stops with nothing to stop and
  // starts on top of a running play both occur. Of eighteen equal cases, playing a file and
  // recording have two each.
  void VoiceStep(int port) {
    const auto p = static_cast<std::int16_t>(port);
    switch (Pick(0, 17)) {
      case 0:
      case 1:
        // This setting takes no port: it holds for every port until another step of this case
        // draws it again.
        ctrl_->SetForcePlay(Chance(30));
        ctrl_->PlayFile(p, RandomPlayFile(), RandomTermDigits(), Pick(-2, 1));
        break;
      case 2: ctrl_->StopPlayFile(p); break;
      case 3:
      case 4: StartRecording(port); break;
      case 5: ctrl_->StopRecordFile(p); break;
      case 6: ctrl_->RecordPause(p, Chance(50)); break;
      case 7:
        ctrl_->GetDigits(p, static_cast<std::int16_t>(Pick(0, 5)), RandomTermDigits(),
                         Pick(0, 3000), Pick(0, 1500));
        break;
      case 8:
        ctrl_->CancelGetDigits(p);
        ctrl_->ReadDigits(p);
        ctrl_->ClearDigits(p);
        break;
      case 9:
        ctrl_->PlayListClear(p);
        for (int i = Pick(1, 4); i > 0; --i) {
          const bool file = Chance(60);
          // Type 0 goes with a file name; types 1 to 5 go with a number written as text.
          ctrl_->PlayListAdd(p, static_cast<std::int16_t>(file ? 0 : Pick(1, 5)),
                             file ? RandomPlayFile() : std::to_string(Pick(0, 99999)), "",
                             Pick(0, 300));
        }
        ctrl_->PlayList(p, RandomTermDigits());
        break;
      case 10:
        ctrl_->PlayNumber(p, std::to_string(Pick(0, 1000000)), RandomTermDigits(), Pick(0, 200));
        break;
      case 11: ctrl_->PlayCurrency(p, "12,34", RandomTermDigits(), 0); break;
      case 12: ctrl_->PlayDate(p, "25/12/2024", "dd/mm/yyyy", RandomTermDigits(), 0); break;
      case 13: ctrl_->PlayTime(p, "13:45", RandomTermDigits(), 0); break;
      case 14:
        if (Chance(50)) {
          ctrl_->EnableSampleToApp(p);
        } else {
          ctrl_->DisableSampleToApp(p);
        }
        break;
      case 15: try { ctrl_->GetSamples(p);
        } catch (const AutomationError&) {
          // An empty queue or no stream: the method's documented answer.
        }
        break;
      case 16: {
        if (Chance(30)) {
          ctrl_->DisableSampleToCard(p);
          break;
        }
        ctrl_->EnableSampleToCard(p);
        // The block has 161 elements: the first is a number drawn from 0 to 100, not a sample, and
        // the 160 samples follow from index 1.
        std::vector<std::int16_t> block(161, 0);
        block[0] = static_cast<std::int16_t>(Pick(0, 100));
        const std::vector<std::int16_t> sound = Speech(160, 300);
        std::copy(sound.begin(), sound.end(), block.begin() + 1);
        Variant samples(SafeArray::Vector(block));
        ctrl_->PutSamples(p, &samples);
        break;
      }
      default: ctrl_->SetPlayFormat(p, static_cast<std::int16_t>(Pick(0, 3))); break;
    }
  }

  void StartRecording(int port) {
    const auto p = static_cast<std::int16_t>(port);
    const auto format = static_cast<std::int16_t>(Pick(0, 3));
    ctrl_->SetRecordFormat(p, format);
    // Now and then a name another port may be recording: refused then, never shared.
    const std::string path = Chance(20) ? options_.folder + "/shared.rec"
                                        : options_.folder + "/rec" + std::to_string(port);
    // Only an accepted recording is noted. A refused call must leave the entry alone, since it may
    // belong to a recording that is still running on this port.
    if (ctrl_->RecordFile(p, path, RandomTermDigits()) == 0) {
      recordings_[port] = {path, format};
    }
  }

  // As on the voice ports, calls, menus, prompts and idle answering are started and aborted in any
  // order, one on top of another, whatever state the port is in.
  void CallState(int port) {
    const auto p = static_cast<std::int16_t>(port);
    const std::string phrase = options_.folder + "/a.sig";
    switch (Pick(0, 13)) {
      case 0:
      case 1:
        // The numbers run from 201 to 240, as many as there are ports.
        ctrl_->MakeCall(p, static_cast<std::int16_t>(Pick(0, 1)),
                        std::to_string(200 + Pick(1, kPorts)), Chance(50) ? phrase : "", Chance(50),
                        dtTone);
        break;
      case 2: ctrl_->AbortCall(p); break;
      case 3: ctrl_->MenuStart(p, phrase, "123", static_cast<std::int16_t>(Pick(500, 4000))); break;
      case 4: ctrl_->MenuAbort(p); break;
      case 5:
        ctrl_->PromptStart(p, phrase, 1, 4, 3000, 1500, "#", Chance(50), Chance(50), 2);
        break;
      case 6: ctrl_->PromptAbort(p); break;
      case 7:
        ctrl_->IdleSettings(p, true, static_cast<std::int16_t>(Pick(1, 2)), 300, false, false, 0,
                            3000, 4, "#");
        ctrl_->IdleStart(p);
        break;
      case 8: ctrl_->IdleAbort(p); break;
      case 9: ctrl_->PickUp(p, Pick(0, 500)); break;
      case 10: ctrl_->HangUp(p); break;
      case 11: ctrl_->Dial(p, std::to_string(Pick(0, 9999)), Pick(0, 500), dtTone); break;
      case 12: ctrl_->Flash(p, Pick(100, 600), Pick(0, 500)); break;
      default: ctrl_->GetDigits(p, 3, "#", 2000, 1000); break;
    }
  }

  // ---- The invariants ----

  struct Recording {
    // Path and format are kept from the moment of the start, because a later step may set another
    // record format on the port while this recording runs.
    std::string path;
    std::int16_t format = 0;
  };

  // Called at a recording's stop. It rebuilds the header that a file of this size and format
  // should have and compares it byte by byte with what the file begins with.
  void CheckHeader(int port) {
    auto it = recordings_.find(port);
    if (it == recordings_.end()) return;
    // A copy, because the erase on the next line destroys the entry.
    const Recording rec = it->second;
    recordings_.erase(it);
    ++figures_.headersChecked;
    const Bytes file = ReadFile(rec.path);
    Bytes header;
    if (rec.format == ffSig) {
      // This header is made without a size, so it is the same for every recording in this format.
      const SigRecordingHeader sig = MakeSigRecordingHeader();
      header.assign(sig.begin(), sig.end());
    } else {
      // The header's length is taken off to get the size of the data: with 46 bytes, a file of
      // 8046 bytes must state 8000. A file shorter than its header counts as having no data.
      const std::size_t size = rec.format == ffGsm610 ? 302 : 46;
      header = RecordingHeaderImage(
          file.size() >= size ? static_cast<std::uint32_t>(file.size() - size) : 0, rec.format);
    }
    // The length is compared first, because std::equal reads as many bytes from the file as the
    // header has.
    if (file.size() < header.size() || !std::equal(header.begin(), header.end(), file.begin())) {
      Violation("port " + std::to_string(port) + ": the header of " + rec.path + " (format " +
                std::to_string(rec.format) + ", " + std::to_string(file.size()) +
                " bytes) does not match its size");
    }
  }

  // Takes the logged events in order, then looks at the ports and the open files as they stand
  // now.
  void Check() {
    ++figures_.checks;
    for (const std::string& line : log_.Take()) {
      ++figures_.events;
      // A line reads like "OnPlayStop(7": the name ends at the bracket and the port is the number
      // after it. Without a bracket, npos + 1 wraps to 0, atoi reads the name itself and gives 0,
      // and the line is reported as outside the count.
      const std::size_t open = line.find('(');
      const std::string name = line.substr(0, open);
      const int port = std::atoi(line.c_str() + open + 1);
      if (port < 1 || port > ctrl_->GetPortsCount()) {
        Violation("an event for a port outside the count: " + line);
        continue;
      }
      const auto slot = static_cast<std::size_t>(port - 1);

      const bool applicationPlays = port <= kVoicePorts && options_.checkPlayPairs;
      if (name == "OnPlayStart" && applicationPlays) {
        ++figures_.plays;
        if (playing_[slot]) Violation("a play started before the last one stopped: " + line);
        // The flag is set even after a violation, so one missing stop is reported once and the
        // next pair is judged afresh.
        playing_[slot] = true;
      } else if (name == "OnPlayStop" && applicationPlays) {
        if (!playing_[slot]) Violation("a play stopped that had not started: " + line);
        playing_[slot] = false;
      } else if (name == "OnRecordStart") {
        ++figures_.recordings;
        if (recording_[slot]) Violation("a recording started before the last one stopped: " + line);
        recording_[slot] = true;
      } else if (name == "OnRecordStop") {
        if (!recording_[slot]) Violation("a recording stopped that had not started: " + line);
        recording_[slot] = false;
        // The header is read only now, at the stop event, because its sizes depend on the finished
        // length of the file.
        CheckHeader(port);
      }
    }
    // A port that no longer plays or records holds no file.
    Library& library = ctrl_->Environment().process->library;
    for (int port = 1; port <= kPorts; ++port) {
      const bool playing = ctrl_->IsPlaying(static_cast<std::int16_t>(port));
      const bool recording = ctrl_->IsRecording(static_cast<std::int16_t>(port));
      PortFiles& files = *library.Files(port);
      // Both files are looked at under the port's own lock, so neither changes between the two
      // tests.
      std::lock_guard lock(files.lock);
      // The rule runs one way only: an open file needs a play, but a play without an open file is
      // not reported.
      if (!playing && files.play.IsOpen()) {
        Violation("port " + std::to_string(port) + " holds a play file with no play");
      }
      if (!recording && files.record.IsOpen()) {
        Violation("port " + std::to_string(port) + " holds a record file with no recording");
      }
    }
    // Two files per port at most: a leak shows long before the process runs out.
    if (OpenFilesUnder(options_.folder) > 2 * kPorts) Violation("files are left open");
  }

  // Ends whatever may still run on each port, without asking what does, then gives the last events
  // time to arrive before judging the pairs.
  void Finish() {
    for (int port = 1; port <= kPorts; ++port) {
      const auto p = static_cast<std::int16_t>(port);
      ctrl_->AbortCall(p);
      ctrl_->MenuAbort(p);
      ctrl_->PromptAbort(p);
      ctrl_->IdleAbort(p);
      ctrl_->StopPlayFile(p);
      ctrl_->StopRecordFile(p);
      ctrl_->DisableSampleToApp(p);
      ctrl_->DisableSampleToCard(p);
      ctrl_->CancelGetDigits(p);
      // Matches the nine calls above, 360 over the forty ports; a call added there changes this
      // number.
      figures_.calls += 9;
    }
    RunFor(3s);
    // This check must come before the loop below, as it takes in the stop events of the last three
    // seconds, which clear the flags.
    Check();
    for (int port = 1; port <= kPorts; ++port) {
      if (options_.checkPlayPairs && playing_[static_cast<std::size_t>(port - 1)]) {
        Violation("port " + std::to_string(port) + ": a play started and never stopped");
      }
      if (recording_[static_cast<std::size_t>(port - 1)]) {
        Violation("port " + std::to_string(port) + ": a recording started and never stopped");
      }
    }
    if (ctrl_->ShutdownTellanLib() != 99) Violation("the shutdown failed");
    // The library is reached through the control, so this look at its files has to come before
    // ctrl_ is reset.
    Library& library = ctrl_->Environment().process->library;
    for (PortFiles& files : library.portFiles) {
      std::lock_guard lock(files.lock);
      if (files.play.IsOpen() || files.record.IsOpen()) {
        Violation("a port's file stays open after the shutdown");
      }
    }
    // After the shutdown no file may be open, where Check allows two per port, 80 in all, during
    // the run.
    if (OpenFilesUnder(options_.folder) != 0) Violation("files stay open after the shutdown");
    ++figures_.checks;
    // The control goes before the world whose boards it drives.
    ctrl_.reset();
    world_.reset();
  }

  SoakOptions options_;
  std::mt19937_64 random_;
  std::shared_ptr<SimulatedRuntime> simulated_;
  std::shared_ptr<sim::SimWorld> world_;
  std::unique_ptr<CTellanLib200Ctrl> ctrl_;
  test::EventLog log_;
  // Indexed by port - 1, while recordings_ below is keyed by the port itself.
  std::array<bool, kPorts> playing_{};
  std::array<bool, kPorts> recording_{};
  // Accepted recordings whose stop has not been handled yet; CheckHeader removes the entry.
  std::map<int, Recording> recordings_;
  SoakFigures figures_;
};

}  // namespace

// An unset or empty variable gives the fallback. Base 0 lets the text choose its notation: "16",
// "0x10" and "020" all mean 16. Text that does not begin with a number gives 0, not the fallback.
std::uint64_t SeedFromEnvironment(std::uint64_t fallback) {
  const char* text = std::getenv("TELLAN_SOAK_SEED");
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

SoakFigures RunSoak(const SoakOptions& options) { return Soak(options).Run(); }

std::string Describe(const SoakOptions& options, const SoakFigures& f) {
  std::ostringstream os;
  // The time is first cut to whole milliseconds and then divided as a floating-point number: 90500
  // ms print as 90.5 s.
  os << "seed " << options.seed << ": " << f.lineTime / 1ms / 1000.0 << " s of line time, "
     << f.steps << " steps, " << f.calls << " calls, " << f.events << " events, " << f.plays
     << " plays, " << f.recordings << " recordings (" << f.headersChecked << " headers checked), "
     << f.checks << " invariant checks, " << f.violations.size() << " violations";
  return os.str();
}

}  // namespace tellan::soak
