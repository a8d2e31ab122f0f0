// bench_sip [CALLS] [RATE] [JITTER_MS] [PTIME]: CALLS (40) calls at once from SIPp, set up at
// RATE (20) a second, to a group of 40 ports behind the SIP trunk (its jitter buffer JITTER_MS
// deep, the default unless given). Each call sends 7 s of A-law speech and four RFC 2833 digits:
// SIPp's own recording in 30 ms packets, or with PTIME 20 speech-like sound in 20 ms packets
// (what the trunk itself sends, and most telephones); each port's telephone answers and talks back
// the whole time. Prints, beside the goals: the CPU the SIP/RTP side took (the process less the
// switchboard's thread) as a share of one core, and the trunk's thread alone; the delay the trunk
// adds between an RTP packet's arrival and its sound reaching the line (median and p99 over every
// packet of every call); the rate at which SIPp saw its calls answered and its failed calls; the
// trunk's packet counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <spandsp.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tellansim/exchange/speech_like_sound.h"
#include "tests/sip/real_switchboard.h"

namespace {

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double ProcessCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

// CPU seconds of this process's thread named `name` (0 when there is none). A thread's CPU
// clock is made from its id as the kernel's posix-cpu-timers define it.
double NamedThreadCpu(const std::string& name) {
  constexpr int kPerThreadSchedClock = 6;  // CPUCLOCK_PERTHREAD_MASK | CPUCLOCK_SCHED
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string n;
    std::getline(comm, n);
    if (n != name) continue;
    const auto tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
    const auto clock = static_cast<clockid_t>((~tid) * 8 | kPerThreadSchedClock);
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  }
  return 0;
}

// The last row of SIPp's statistics file, by column name.
std::string SippStatistic(const std::string& file, const std::string& column) {
  std::ifstream in(file);
  std::string header;
  std::string line;
  std::string last;
  std::getline(in, header);
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  std::vector<std::string> names;
  std::vector<std::string> values;
  std::stringstream h(header);
  std::stringstream v(last);
  for (std::string x; std::getline(h, x, ';');) names.push_back(x);
  for (std::string x; std::getline(v, x, ';');) values.push_back(x);
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
    if (names[i] == column) return values[i];
  }
  return "?";
}

// When SIPp saw each call's 200 (ms), from its response-time trace ("date_ms;rtt_ms;rtd").
std::vector<double> AnswerTimes(const std::string& folder) {
  std::vector<double> times;
  for (const auto& f : std::filesystem::directory_iterator(folder)) {
    if (f.path().string().find("_rtt.csv") == std::string::npos) continue;
    std::ifstream in(f.path());
    for (std::string line; std::getline(in, line);) {
      char* end = nullptr;
      const double ms = std::strtod(line.c_str(), &end);
      if (end != line.c_str() && *end == ';') times.push_back(ms);
    }
  }
  std::sort(times.begin(), times.end());
  return times;
}

// A capture SIPp can play: `seconds` of speech-like sound as A-law RTP in 20 ms packets over
// UDP on 127.0.0.1 (SIPp keeps only the RTP and sends it from its media port).
void WriteSpeechCapture(const std::string& path, int seconds) {
  constexpr std::size_t kSamples = 160;
  constexpr std::uint32_t kPcapMagic = 0xa1b2c3d4;
  constexpr std::uint32_t kLinkEthernet = 1;
  constexpr std::uint8_t kPayloadPcma = 8;
  const std::vector<std::int16_t> sound =
      tellan::sim::SpeechLikeSound::Make(8000 * static_cast<std::size_t>(seconds), 3, -18.0);
  std::ofstream out(path, std::ios::binary);
  const auto put = [&out](auto value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
  };
  put(kPcapMagic);
  put(std::uint16_t{2});
  put(std::uint16_t{4});
  put(std::int32_t{0});
  put(std::uint32_t{0});
  put(std::uint32_t{65535});
  put(kLinkEthernet);
  for (std::size_t p = 0; p * kSamples + kSamples <= sound.size(); ++p) {
    std::vector<std::uint8_t> frame(14 + 20 + 8 + 12 + kSamples, 0);
    frame[12] = 0x08;  // IPv4
    std::uint8_t* ip = &frame[14];
    const std::size_t ipLength = frame.size() - 14;
    ip[0] = 0x45;
    ip[2] = static_cast<std::uint8_t>(ipLength >> 8);
    ip[3] = static_cast<std::uint8_t>(ipLength);
    ip[8] = 64;
    ip[9] = 17;  // UDP
    ip[12] = ip[16] = 127;
    ip[15] = ip[19] = 1;
    std::uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2) sum += (ip[i] << 8) | ip[i + 1];
    while (sum > 0xffff) sum = (sum & 0xffff) + (sum >> 16);
    ip[10] = static_cast<std::uint8_t>(~sum >> 8);
    ip[11] = static_cast<std::uint8_t>(~sum);
    std::uint8_t* udp = ip + 20;
    const std::size_t udpLength = ipLength - 20;
    udp[0] = udp[2] = 0x27;  // 10000 to 10000
    udp[1] = udp[3] = 0x10;
    udp[4] = static_cast<std::uint8_t>(udpLength >> 8);
    udp[5] = static_cast<std::uint8_t>(udpLength);
    std::uint8_t* rtp = udp + 8;
    const auto sequence = static_cast<std::uint16_t>(p);
    const auto timestamp = static_cast<std::uint32_t>(p * kSamples);
    rtp[0] = 0x80;
    rtp[1] = kPayloadPcma;
    rtp[2] = static_cast<std::uint8_t>(sequence >> 8);
    rtp[3] = static_cast<std::uint8_t>(sequence);
    for (int i = 0; i < 4; ++i) rtp[4 + i] = static_cast<std::uint8_t>(timestamp >> (24 - 8 * i));
    rtp[8] = 0x12;  // SSRC
    for (std::size_t i = 0; i < kSamples; ++i)
      rtp[12 + i] = linear_to_alaw(sound[p * kSamples + i]);
    const auto ms = static_cast<std::uint32_t>(p * 20);
    put(std::uint32_t{ms / 1000});
    put(std::uint32_t{(ms % 1000) * 1000});
    put(static_cast<std::uint32_t>(frame.size()));
    put(static_cast<std::uint32_t>(frame.size()));
    out.write(reinterpret_cast<const char*>(frame.data()),
              static_cast<std::streamsize>(frame.size()));
  }
}

// The calling scenario, its recording replaced by `capture`.
void WriteScenario(const std::string& path, const std::string& capture) {
  std::ifstream in(TELLAN_SIP_SCENARIOS "/uac_audio_digits.xml");
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  const std::string stock = "/usr/share/sip-tester/g711a.pcap";
  if (const auto at = s.find(stock); at != std::string::npos) s.replace(at, stock.size(), capture);
  std::ofstream(path) << s;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tellan::sim;
  const int calls = argc > 1 ? std::atoi(argv[1]) : 40;
  const int rate = argc > 2 ? std::atoi(argv[2]) : 20;
  const std::string jitter = argc > 3 ? "jitter-buffer = " + std::string(argv[3]) + "\n" : "";
  const bool twentyMs = argc > 4 && std::atoi(argv[4]) == 20;
  const int base = 26000 + (static_cast<int>(getpid()) % 200) * 100;
  const std::string config = "listen = 127.0.0.1:" + std::to_string(base) +
                             "\nallow = 127.0.0.1/32\nrtp-ports = " + std::to_string(base + 2) +
                             "-" + std::to_string(base + 98) + "\ngroup.100 = 1-40\n" + jitter;
  RealSwitchboard board(40);
  board.With([](std::vector<Telephone>& phones) {
    for (Telephone& p : phones) p.say = SpeechLikeSound::Make(8000 * 3, 5, -18.0);
    return 0;
  });
  board.trunk = std::make_unique<SipTrunk>(*board.exchange, SipConfig::Parse(config, "bench"));
  char folderName[] = "/tmp/bench_sip.XXXXXX";
  if (mkdtemp(folderName) == nullptr) return 2;
  const std::string folder = folderName;
  std::string scenario = TELLAN_SIP_SCENARIOS "/uac_audio_digits.xml";
  if (twentyMs) {
    WriteSpeechCapture(folder + "/speech20.pcap", 7);
    scenario = folder + "/uac_speech20.xml";
    WriteScenario(scenario, folder + "/speech20.pcap");
  }
  const double cpuBefore = ProcessCpu();
  const double switchboardBefore = board.ThreadCpu();
  const double trunkBefore = NamedThreadCpu("tellan-sip");
  const auto start = std::chrono::steady_clock::now();
  // The trunk's thread while every call is up: from 3 s (the last call set up at 2 s) to 9 s
  // (the first ends after 10 s of sound and digits).
  double steadyTrunk = -1;
  std::thread steady([&steadyTrunk, start] {
    std::this_thread::sleep_until(start + std::chrono::seconds(3));
    const double from = NamedThreadCpu("tellan-sip");
    std::this_thread::sleep_until(start + std::chrono::seconds(9));
    steadyTrunk = (NamedThreadCpu("tellan-sip") - from) / 6.0;
  });
  // SIPp's traces go to its working folder: statistics, and each call's time to its 200.
  const std::string command =
      "cd " + folder + " && timeout 300 sipp -sf " + scenario +
      " -s 100 127.0.0.1:" + std::to_string(base) + " -i 127.0.0.1 -mi 127.0.0.1 -p " +
      std::to_string(base + 1) + " -mp " + std::to_string(base + 100) + " -m " +
      std::to_string(calls) + " -l " + std::to_string(calls) + " -r " + std::to_string(rate) +
      " -trace_stat -stf stat.csv -trace_rtt -rtt_freq 1" +
      " -timeout 240 -timeout_error -nostdin >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  steady.join();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double sipp = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // What SIPp's process took is not ours: only this process is counted.
  const double cpu = ProcessCpu() - cpuBefore;
  const double switchboard = board.ThreadCpu() - switchboardBefore;
  const double trunk = NamedThreadCpu("tellan-sip") - trunkBefore;
  const SipTrunk::Counts c = board.trunk->Tally();
  const std::vector<double> answered = AnswerTimes(folder);
  const std::string failed = SippStatistic(folder + "/stat.csv", "FailedCall(C)");
  const std::string succeeded = SippStatistic(folder + "/stat.csv", "SuccessfulCall(C)");
  std::filesystem::remove_all(folder);
  std::printf("calls %d at once, offered at %d/s, %s: SIPp exit %g (0: every call succeeded)\n",
              calls, rate,
              twentyMs ? "speech in 20 ms packets" : "SIPp's recording in 30 ms packets", sipp);
  if (answered.size() > 1) {
    const double span = (answered.back() - answered.front()) / 1000.0;
    std::printf(
        "set up: %zu calls answered in %.2f s from the first 200 to the last = %.1f calls/s "
        "(goal >= 20/s); SIPp: %s succeeded, %s failed (goal 0)\n",
        answered.size(), span, double(answered.size() - 1) / std::max(span, 1e-3),
        succeeded.c_str(), failed.c_str());
  } else {
    std::printf("set up: SIPp traced %zu answered calls; %s succeeded, %s failed (goal 0)\n",
                answered.size(), succeeded.c_str(), failed.c_str());
  }
  std::printf(
      "wall %.1f s; CPU of the process %.2f s, of the switchboard (lines, exchange, "
      "telephones) %.2f s\n",
      wall, cpu, switchboard);
  std::printf(
      "SIP/RTP side: %.2f s of CPU = %.2f %% of one core over the run (goal <= 3 %%); the "
      "trunk's thread alone %.2f s = %.2f %%\n",
      cpu - switchboard, 100.0 * (cpu - switchboard) / wall, trunk, 100.0 * trunk / wall);
  if (calls == 40 && rate >= 20) {
    std::printf("the trunk's thread while all %d calls are up (3 s to 9 s): %.2f %% of one core\n",
                calls, 100.0 * steadyTrunk);
  }
  const PlayoutDelays& d = c.playoutDelays;
  std::printf(
      "delay added, RTP packet in to its sound on the line: median %d ms, p99 %d ms (goal <= 60 "
      "ms); p90 %d, most %d, over %llu packets\n",
      d.Percentile(0.5), d.Percentile(0.99), d.Percentile(0.9), d.Percentile(1.0),
      static_cast<unsigned long long>(d.Packets()));
  std::printf(
      "calls in %llu, refused %llu; RTP in %llu, out %llu; lost %llu, late %llu, "
      "malformed %llu, from strangers %llu\n",
      static_cast<unsigned long long>(c.callsIn), static_cast<unsigned long long>(c.refused),
      static_cast<unsigned long long>(c.packetsIn), static_cast<unsigned long long>(c.packetsOut),
      static_cast<unsigned long long>(c.lost), static_cast<unsigned long long>(c.late),
      static_cast<unsigned long long>(c.malformed), static_cast<unsigned long long>(c.strangers));
  std::printf(
      "jitter buffer (%d ms): %.0f ms of sound made up while dry, %.0f ms dropped for waiting too "
      "long, over all calls\n",
      board.trunk->Config().jitterBufferMs, double(c.concealedSamples) / 8.0,
      double(c.droppedSamples) / 8.0);
  return sipp == 0 ? 0 : 1;
}
