// The four conversions on a 10-minute file, timed against what a user would run instead:
// SoX for the mu-law and band-pass work, libgsm's toast and untoast (and SoX) for GSM, and the
// bare libgsm codec loop without any file work. Every measurement of one run is interleaved with
// the others, and the report gives medians and ratios from that same run.
//
//   bench_conversions [REPETITIONS]     (default 7)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "tellanlib200/audiofiles/gsm_codec.h"
#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/mulaw.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/audiofiles/wave_header.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kSamples = 10 * 60 * 8000;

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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::string tmpl = (std::filesystem::temp_directory_path() / "tellan-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(tmpl.data());
  const auto at = [&](const char* name) { return (dir / name).string(); };

  // Inputs: the same 10 minutes as a linear WAV, raw samples, SIG, raw mu-law, GSM, raw frames.
  const std::vector<int16_t> samples = SpeechLikeSignal();
  const auto wavHeader = tellan::MakeWaveHeader(tellan::WaveSamples::kLinear, 2 * kSamples);
  Write(at("in.wav"), samples.data(), 2 * kSamples, wavHeader.data(), wavHeader.size());
  Write(at("in.raw"), samples.data(), 2 * kSamples);
  std::vector<uint8_t> muLaw(kSamples);
  for (size_t i = 0; i < kSamples; ++i) muLaw[i] = tellan::MuLawEncode(samples[i]);
  const auto sigHeader = tellan::MakeSigHeader(kSamples);
  Write(at("in.sig"), muLaw.data(), kSamples, sigHeader.data(), sigHeader.size());
  Write(at("in.ul"), muLaw.data(), kSamples);
  if (tellan::WaveToGsm(at("in.wav"), at("in.gsm")) != 0) return 1;
  {
    std::ifstream in(at("in.gsm"), std::ios::binary);
    in.seekg(302);
    std::ofstream out(at("frames.gsm"), std::ios::binary);
    out << in.rdbuf();
  }

  const auto shell = [](std::string command) {
    return [command] { return std::system(command.c_str()) == 0; };
  };
  const std::string q = "'" + dir.string() + "/";
  std::vector<Job> jobs;
  using tellan::GsmToWave, tellan::Sig2Wave, tellan::Wave2Sig, tellan::WaveToGsm;
  jobs.emplace_back("Sig2Wave", [&] { return Sig2Wave(at("in.sig"), at("out.wav"), 1) == 0; });
  jobs.emplace_back("Wave2Sig", [&] { return Wave2Sig(at("in.wav"), at("out.sig")) == 0; });
  jobs.emplace_back("WaveToGsm", [&] { return WaveToGsm(at("in.wav"), at("out.gsm")) == 0; });
  jobs.emplace_back("GsmToWave", [&] { return GsmToWave(at("in.gsm"), at("out2.wav")) == 0; });
  const size_t ours = jobs.size();
  // What the reference does for each of ours (index into jobs).
  std::vector<size_t> against;
  const auto reference = [&](size_t of, const std::string& name, std::function<bool()> run) {
    jobs.emplace_back(name, std::move(run));
    against.push_back(of);
  };
  if (Have("sox")) {
    reference(0, "sox ul->wav highpass 200 lowpass 2900",
              shell("sox -t ul -r 8000 -c 1 " + q + "in.ul' -b 16 -e signed " + q +
                    "sox1.wav' highpass 200 lowpass 2900"));
    reference(0, "sox ul->wav (expansion only)",
              shell("sox -t ul -r 8000 -c 1 " + q + "in.ul' -b 16 -e signed " + q + "sox1b.wav'"));
    reference(1, "sox wav->ul", shell("sox " + q + "in.wav' -t ul " + q + "sox2.ul'"));
    reference(2, "sox wav->gsm", shell("sox " + q + "in.wav' " + q + "sox3.gsm'"));
    reference(3, "sox gsm->wav",
              shell("sox -t gsm -r 8000 -c 1 " + q + "frames.gsm' -b 16 " + q + "sox4.wav'"));
  }
  if (Have("toast")) {
    reference(2, "toast -l", shell("toast -l -c < " + q + "in.raw' > " + q + "toast.gsm'"));
  }
  if (Have("untoast")) {
    reference(3, "untoast -l",
              shell("untoast -l -c < " + q + "frames.gsm' > " + q + "untoast.raw'"));
  }
  // The bare codec, no files: the floor for the GSM conversions.
  reference(2, "libgsm encode loop (no I/O)", [&] {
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
  reference(3, "libgsm decode loop (no I/O)", [&] {
    auto codec = tellan::GsmCodec::Create();
    tellan::GsmFrame frame;
    tellan::GsmBlock block;
    for (size_t i = 0; i + 33 <= frames.size(); i += 33) {
      std::copy_n(frames.begin() + static_cast<std::ptrdiff_t>(i), 33, frame.begin());
      if (!codec->Decode(frame, block)) return false;
    }
    return true;
  });

  for (int r = 0; r < repetitions + 1; ++r) {  // the first round warms caches and is dropped
    for (Job& job : jobs) {
      const double cpuStart = CpuMs();
      const auto start = Clock::now();
      if (!job.run()) {
        std::fprintf(stderr, "bench_conversions: %s failed\n", job.name.c_str());
        return 1;
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      const double cpu = CpuMs() - cpuStart;
      if (r > 0) {
        job.ms.push_back(ms);
        job.cpu.push_back(cpu);
      }
    }
  }

  std::printf("10-minute file (%zu samples at 8000/s), median of %d runs, one process\n\n",
              kSamples, repetitions);
  std::printf("%-40s %9s %9s %9s %9s\n", "", "wall ms", "ref/ours", "cpu ms", "ref/ours");
  for (size_t i = 0; i < ours; ++i) {
    const double mine = Median(jobs[i].ms);
    const double mineCpu = Median(jobs[i].cpu);
    std::printf("%-40s %9.1f %9s %9.1f\n", jobs[i].name.c_str(), mine, "", mineCpu);
    for (size_t k = 0; k < against.size(); ++k) {
      if (against[k] != i) continue;
      const Job& ref = jobs[ours + k];
      const double theirs = Median(ref.ms);
      const double theirsCpu = Median(ref.cpu);
      std::printf("  %-38s %9.1f %9.2f %9.1f %9.2f\n", ref.name.c_str(), theirs, theirs / mine,
                  theirsCpu, theirsCpu / mineCpu);
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
