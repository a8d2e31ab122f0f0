// The four conversions on a 10-minute file, timed against what a user would run instead:
// SoX for the mu-law and band-pass work, libgsm's toast and untoast (and SoX) for GSM, and the
// bare libgsm codec loop without any file work. Every measurement of one run is interleaved with
// the others, and the report gives medians and ratios from that same run, then each goal's
// figure beside its reference.
//
//   bench_conversions [REPETITIONS]     (default 7)
//   bench_conversions --short           one round on a 30-second file: proves the bench runs,
//                                       its figures mean nothing
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/audiofiles/wave_header.h"

namespace {

using Clock = std::chrono::steady_clock;
size_t kSamples = 10 * 60 * 8000;

std::vector<int16_t> SpeechLikeSignal() {
  std::vector<int16_t> out(kSamples);
  uint32_t seed = 1;
  for (size_t i = 0; i < kSamples; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / 8000.0;
    const double envelope = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * 3.1 * t);  // syllables
    const double voice = 0.5 * std::sin(2 * std::numbers::pi * 180 * t) +
                         0.3 * std::sin(2 * std::numbers::pi * 720 * t) +
                         0.2 * std::sin(2 * std::numbers::pi * 2240 * t);
    const double noise = (static_cast<double>(seed >> 16) - 32768.0) / 32768.0;
    out[i] = static_cast<int16_t>(std::lround(12000 * envelope * voice + 600 * noise));
  }
  return out;
}

void Write(const std::string& path, const void* data, size_t size, const void* head = nullptr,
           size_t headSize = 0) {
  std::ofstream f(path, std::ios::binary);
  if (head) f.write(static_cast<const char*>(head), static_cast<std::streamsize>(headSize));
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct Job {
  Job(std::string n, std::function<bool()> r) : name(std::move(n)), run(std::move(r)) {}
  std::string name;
  std::function<bool()> run;
  std::vector<double> ms;   // wall time
  std::vector<double> cpu;  // user + system time of this process and its finished children
};

// CPU time used so far by this process plus its waited-for children, in milliseconds: on a
// busy machine it shows the work itself where wall time also shows the waiting.
double CpuMs() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  }
  return total;
}

// Runs a command line as one process, with no shell between (a shell would add its own start to
// every figure): words split at spaces, single quotes removed, "< file" and "> file" redirect.
// True when it exits with 0.
bool RunProcess(const std::string& command) {
  std::vector<std::string> words;
  std::string input;
  std::string output;
  std::istringstream in(command);
  for (std::string word; in >> word;) {
    std::erase(word, '\'');
    if (word == "<" || word == ">") {
      std::string file;
      in >> file;
      std::erase(file, '\'');
      (word == "<" ? input : output) = file;
    } else {
      words.push_back(word);
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One goal: `ours` against `reference` (indexes into the jobs). A speed-up goal asks
// reference / ours >= target; any other asks ours / reference <= target.
struct Goal {
  std::string figure;
  size_t ours;
  size_t reference;
  bool speedUp;
  double target;
};

// The replay filter's five sections as SoX biquads (b0 b1 b2 a0 a1 a2), so SoX does the same
// filtering work as Sig2Wave.
constexpr const char* kSoxReplayFilter =
    " biquad 0.479585 0.0 -0.479585 1 -0.737313 0.040882"
    " biquad 0.67483 1.117737 0.674628 1 0.90095 0.644042"
    " biquad 0.926629 -1.843088 0.926577 1 -1.877353 0.90958"
    " biquad 0.921128 1.321423 0.921079 1 1.269384 0.941173"
    " biquad 1.026367 -2.033121 1.026356 1 -1.963545 0.987641";

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--short";
  const int repetitions = quick ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  if (quick) kSamples = 30 * 8000;
  std::string tmpl = (std::filesystem::temp_directory_path() / "tellan-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(tmpl.data());
  const auto at = [&](const char* name) { return (dir / name).string(); };

  // Inputs: the same 10 minutes as a linear WAV, raw samples, SIG, raw mu-law, GSM, raw frames;
  // and a SIG file of silence as long.
  const std::vector<int16_t> samples = SpeechLikeSignal();
  const auto wavHeader =
      tellan::MakeWaveHeader(tellan::WaveSamples::kLinear, static_cast<uint32_t>(2 * kSamples));
  Write(at("in.wav"), samples.data(), 2 * kSamples, wavHeader.data(), wavHeader.size());
  Write(at("in.raw"), samples.data(), 2 * kSamples);
  std::vector<uint8_t> muLaw(kSamples);
  for (size_t i = 0; i < kSamples; ++i) muLaw[i] = tellan::MuLawEncode(samples[i]);
  const auto sigHeader = tellan::MakeSigHeader(static_cast<uint32_t>(kSamples));
  Write(at("in.sig"), muLaw.data(), kSamples, sigHeader.data(), sigHeader.size());
  Write(at("in.ul"), muLaw.data(), kSamples);
  const std::vector<uint8_t> silence(kSamples, 0xFF);
  Write(at("silence.sig"), silence.data(), kSamples, sigHeader.data(), sigHeader.size());
  if (tellan::WaveToGsm(at("in.wav"), at("in.gsm")) != 0) return 1;
  {
    std::ifstream in(at("in.gsm"), std::ios::binary);
    in.seekg(302);
    std::ofstream out(at("frames.gsm"), std::ios::binary);
    out << in.rdbuf();
  }

  const auto shell = [](std::string command) { return [command] { return RunProcess(command); }; };
  const std::string q = "'" + dir.string() + "/";
  std::vector<Job> jobs;
  const auto job = [&](const std::string& name, std::function<bool()> run) {
    jobs.emplace_back(name, std::move(run));
    return jobs.size() - 1;
  };
  using tellan::GsmToWave, tellan::Sig2Wave, tellan::Wave2Sig, tellan::WaveToGsm;
  // Sig2Wave at gain 1.5, as the SoX reference below with its vol 1.5.
  const size_t sig2wave =
      job("Sig2Wave", [&] { return Sig2Wave(at("in.sig"), at("out.wav"), 1.5) == 0; });
  const size_t sig2waveSilence = job(
      "Sig2Wave, silence", [&] { return Sig2Wave(at("silence.sig"), at("out0.wav"), 1.5) == 0; });
  const size_t wave2sig =
      job("Wave2Sig", [&] { return Wave2Sig(at("in.wav"), at("out.sig")) == 0; });
  const size_t waveToGsm =
      job("WaveToGsm", [&] { return WaveToGsm(at("in.wav"), at("out.gsm")) == 0; });
  const size_t gsmToWave =
      job("GsmToWave", [&] { return GsmToWave(at("in.gsm"), at("out2.wav")) == 0; });
  // The same conversions as whole processes, as a user runs them beside SoX.
  size_t sig2waveProcess = SIZE_MAX;
  size_t wave2sigProcess = SIZE_MAX;
#ifdef TELLANCONV_PATH
  const std::string conv = std::string("'") + TELLANCONV_PATH + "' ";
  sig2waveProcess = job("tellanconv sig2wav --gain 1.5 (process)",
                        shell(conv + "sig2wav " + q + "in.sig' " + q + "outp.wav' --gain 1.5"));
  wave2sigProcess = job("tellanconv wav2sig (process)",
                        shell(conv + "wav2sig " + q + "in.wav' " + q + "outp.sig'"));
#endif
  const size_t ours = jobs.size();
  // What the reference does for each of ours (index into jobs).
  std::vector<size_t> against;
  const auto reference = [&](size_t of, const std::string& name, std::function<bool()> run) {
    against.push_back(of);
    return job(name, std::move(run));
  };
  size_t soxFilter = SIZE_MAX;
  size_t soxMuLaw = SIZE_MAX;
  if (Have("sox")) {
    soxFilter = reference(sig2waveProcess == SIZE_MAX ? sig2wave : sig2waveProcess,
                          "sox -D ul->wav vol 1.5, 5 biquads",
                          shell("sox -D -t ul -r 8000 -c 1 " + q + "in.ul' -b 16 -e signed " + q +
                                "sox1.wav' vol 1.5" + kSoxReplayFilter));
    reference(
        sig2wave, "sox ul->wav (expansion only)",
        shell("sox -D -t ul -r 8000 -c 1 " + q + "in.ul' -b 16 -e signed " + q + "sox1b.wav'"));
    soxMuLaw = reference(wave2sigProcess == SIZE_MAX ? wave2sig : wave2sigProcess, "sox -D wav->ul",
                         shell("sox -D " + q + "in.wav' -t ul " + q + "sox2.ul'"));
    reference(waveToGsm, "sox wav->gsm", shell("sox " + q + "in.wav' " + q + "sox3.gsm'"));
    reference(gsmToWave, "sox gsm->wav",
              shell("sox -t gsm -r 8000 -c 1 " + q + "frames.gsm' -b 16 " + q + "sox4.wav'"));
  }
  if (Have("toast")) {
    reference(waveToGsm, "toast -l", shell("toast -l -c < " + q + "in.raw' > " + q + "toast.gsm'"));
  }
  if (Have("untoast")) {
    reference(gsmToWave, "untoast -l",
              shell("untoast -l -c < " + q + "frames.gsm' > " + q + "untoast.raw'"));
  }
  // The bare codec, no files: the floor for the GSM conversions.
  const size_t encodeLoop = reference(waveToGsm, "libgsm encode loop (no I/O)", [&] {
    auto codec = tellan::GsmCodec::Create();
    tellan::GsmBlock block;
    tellan::GsmFrame frame;
    for (size_t i = 0; i + 160 <= kSamples; i += 160) {
      std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(i), 160, block.begin());
      codec->Encode(block, frame);
    }
    return true;
  });
  std::vector<uint8_t> frames;
  {
    std::ifstream in(at("frames.gsm"), std::ios::binary);
    frames.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t decodeLoop = reference(gsmToWave, "libgsm decode loop (no I/O)", [&] {
    auto codec = tellan::GsmCodec::Create();
    tellan::GsmFrame frame;
    tellan::GsmBlock block;
    for (size_t i = 0; i + 33 <= frames.size(); i += 33) {
      std::copy_n(frames.begin() + static_cast<std::ptrdiff_t>(i), 33, frame.begin());
      if (!codec->Decode(frame, block)) return false;
    }
    return true;
  });

  std::vector<Goal> goals;
  if (soxFilter != SIZE_MAX) {
    // Each against what the SoX row was set beside: the whole process when tellanconv is built.
    goals.push_back({"SIG->WAV vs SoX", against[soxFilter - ours], soxFilter, true, 3.0});
    goals.push_back({"WAV->SIG vs SoX", against[soxMuLaw - ours], soxMuLaw, true, 3.0});
  }
  goals.push_back({"SIG->WAV silence vs speech", sig2waveSilence, sig2wave, false, 1.2});
  goals.push_back({"GSM encoding vs bare libgsm loop", waveToGsm, encodeLoop, false, 1.1});
  goals.push_back({"GSM decoding vs bare libgsm loop", gsmToWave, decodeLoop, false, 1.1});

  // Every job starts on a quiet disk and writes a new file: the outputs of the jobs before it are
  // removed and the rest written back first, outside the timing. Otherwise a job's wall time
  // holds the write-back of the job before it (a truncation waits for pages still being
  // written), and which job pays depends on the order of the list, not on its own work.
  const std::vector<std::string> inputs = {"in.wav",      "in.raw", "in.sig",    "in.ul",
                                           "silence.sig", "in.gsm", "frames.gsm"};
  const auto quietDisk = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) {
        std::filesystem::remove(entry.path());
      }
    }
    sync();
  };
  const int rounds = quick ? repetitions : repetitions + 1;  // the first round warms caches
  for (int r = 0; r < rounds; ++r) {
    for (Job& j : jobs) {
      quietDisk();
      const double cpuStart = CpuMs();
      const auto start = Clock::now();
      if (!j.run()) {
        std::fprintf(stderr, "bench_conversions: %s failed\n", j.name.c_str());
        return 1;
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      const double cpu = CpuMs() - cpuStart;
      if (quick || r > 0) {
        j.ms.push_back(ms);
        j.cpu.push_back(cpu);
      }
    }
  }

  std::printf("%.1f-minute file (%zu samples at 8000/s), median of %d runs, one process%s\n\n",
              static_cast<double>(kSamples) / 8000 / 60, kSamples, repetitions,
              quick ? " (short mode: the figures mean nothing)" : "");
  std::printf("%-42s %9s %9s %9s %9s\n", "", "wall ms", "ref/ours", "cpu ms", "ref/ours");
  for (size_t i = 0; i < ours; ++i) {
    const double mine = Median(jobs[i].ms);
    const double mineCpu = Median(jobs[i].cpu);
    std::printf("%-42s %9.1f %9s %9.1f\n", jobs[i].name.c_str(), mine, "", mineCpu);
    for (size_t k = 0; k < against.size(); ++k) {
      if (against[k] != i) continue;
      const Job& ref = jobs[ours + k];
      const double theirs = Median(ref.ms);
      const double theirsCpu = Median(ref.cpu);
      std::printf("  %-40s %9.1f %9.2f %9.1f %9.2f\n", ref.name.c_str(), theirs, theirs / mine,
                  theirsCpu, theirsCpu / mineCpu);
    }
  }

  // The goals: medians of wall time (and of CPU time, which the machine's other load disturbs
  // less), the ratio in the goal's own direction.
  std::printf("\n%-34s %9s %9s %8s %8s %-10s %s\n", "goal", "ours ms", "ref ms", "ratio", "cpu",
              "goal", "met (wall/cpu)");
  for (const Goal& g : goals) {
    const double mine = Median(jobs[g.ours].ms);
    const double theirs = Median(jobs[g.reference].ms);
    const double mineCpu = Median(jobs[g.ours].cpu);
    const double theirsCpu = Median(jobs[g.reference].cpu);
    const double ratio = g.speedUp ? theirs / mine : mine / theirs;
    const double ratioCpu = g.speedUp ? theirsCpu / mineCpu : mineCpu / theirsCpu;
    const auto met = [&](double r) { return g.speedUp ? r >= g.target : r <= g.target; };
    char goal[16];
    std::snprintf(goal, sizeof goal, "%s %.1fx", g.speedUp ? ">=" : "<=", g.target);
    std::printf("%-34s %9.1f %9.1f %8.2f %8.2f %-10s %s/%s\n", g.figure.c_str(), mine, theirs,
                ratio, ratioCpu, goal, met(ratio) ? "yes" : "no", met(ratioCpu) ? "yes" : "no");
  }
  std::printf("\nratio: reference / ours for a >= goal, ours / reference for a <= goal\n");
  std::filesystem::remove_all(dir);
  return 0;
}
