// bench_sip [CALLS] [RATE]: CALLS (40) calls at once from SIPp, set up at RATE (20) a second,
// to a group of 40 ports behind the SIP trunk. Each call sends 7 s of A-law speech and four
// RFC 2833 digits; each port's telephone answers and talks back the whole time. Prints the CPU
// the SIP/RTP side took (the process less the switchboard's thread) as a share of one core,
// the trunk's packet counts and SIPp's verdict.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include "tellansim/exchange/speech_like_sound.h"
#include "tests/sip/real_switchboard.h"

namespace {

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double ProcessCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tellan::sim;
  const int calls = argc > 1 ? std::atoi(argv[1]) : 40;
  const int rate = argc > 2 ? std::atoi(argv[2]) : 20;
  const int base = 26000 + (static_cast<int>(getpid()) % 200) * 100;
  const std::string config = "listen = 127.0.0.1:" + std::to_string(base) +
                             "\nallow = 127.0.0.1/32\nrtp-ports = " + std::to_string(base + 2) +
                             "-" + std::to_string(base + 98) + "\ngroup.100 = 1-40\n";
  RealSwitchboard board(40);
  board.With([](std::vector<Telephone>& phones) {
    for (Telephone& p : phones) p.say = SpeechLikeSound::Make(8000 * 3, 5, -18.0);
    return 0;
  });
  board.trunk = std::make_unique<SipTrunk>(*board.exchange, SipConfig::Parse(config, "bench"));
  const double cpuBefore = ProcessCpu();
  const double switchboardBefore = board.ThreadCpu();
  const auto start = std::chrono::steady_clock::now();
  const std::string command =
      "timeout 300 sipp -sf " TELLAN_SIP_SCENARIOS "/uac_audio_digits.xml -s 100 127.0.0.1:" +
      std::to_string(base) + " -i 127.0.0.1 -mi 127.0.0.1 -p " + std::to_string(base + 1) +
      " -mp " + std::to_string(base + 100) + " -m " + std::to_string(calls) + " -l " +
      std::to_string(calls) + " -r " + std::to_string(rate) +
      " -timeout 240 -timeout_error -nostdin >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double sipp = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // What SIPp's process took is not ours: only this process is counted.
  const double cpu = ProcessCpu() - cpuBefore;
  const double switchboard = board.ThreadCpu() - switchboardBefore;
  const SipTrunk::Counts c = board.trunk->Tally();
  std::printf("calls %d at once, set up at %d/s: SIPp exit %g (0: every call succeeded)\n", calls,
              rate, sipp);
  std::printf(
      "wall %.1f s; CPU of the process %.2f s, of the switchboard (lines, exchange, "
      "telephones) %.2f s\n",
      wall, cpu, switchboard);
  std::printf("SIP/RTP side: %.2f s of CPU = %.2f %% of one core over the run\n", cpu - switchboard,
              100.0 * (cpu - switchboard) / wall);
  std::printf(
      "calls in %llu, refused %llu; RTP in %llu, out %llu; lost %llu, late %llu, "
      "malformed %llu, from strangers %llu\n",
      static_cast<unsigned long long>(c.callsIn), static_cast<unsigned long long>(c.refused),
      static_cast<unsigned long long>(c.packetsIn), static_cast<unsigned long long>(c.packetsOut),
      static_cast<unsigned long long>(c.lost), static_cast<unsigned long long>(c.late),
      static_cast<unsigned long long>(c.malformed), static_cast<unsigned long long>(c.strangers));
  return sipp == 0 ? 0 : 1;
}
