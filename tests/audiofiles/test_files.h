#pragma once
// Helpers for the audio file tests: a private temporary folder, whole-file reads and writes,
// byte builders for hand-made headers, and running the external tools used as references.
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <numbers>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace tellan::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes Le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
inline Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
inline Bytes Fill(size_t n, uint8_t value) { return Bytes(n, value); }
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes SamplesLE(const std::vector<int16_t>& samples) {
  Bytes out;
  for (int16_t s : samples) {
    const Bytes b = Le16(static_cast<uint16_t>(s));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}
inline std::vector<int16_t> SamplesOf(const Bytes& bytes, size_t offset) {
  std::vector<int16_t> out;
  for (size_t i = offset; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return out;
}
inline uint32_t U32At(const Bytes& b, size_t offset) {
  return b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 | uint32_t{b[offset + 3]} << 24;
}

// A WAV built by hand, field by field: "RIFF", size, "WAVE", a fmt chunk of `fmtSize` bytes
// (format fields then zero padding), optional chunks, "data" and the samples.
struct WavFields {
  uint32_t fmtSize = 16;
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  Bytes before;  // chunks between fmt and data
  Bytes after;   // chunks after data

  WavFields& Fmt(uint32_t v) {
    fmtSize = v;
    return *this;
  }
  WavFields& Tag(uint16_t v) {
    tag = v;
    return *this;
  }
  WavFields& Channels(uint16_t v) {
    channels = v;
    return *this;
  }
  WavFields& Rate(uint32_t v) {
    rate = v;
    return *this;
  }
  WavFields& Bits(uint16_t v) {
    bits = v;
    return *this;
  }
  WavFields& Before(Bytes v) {
    before = std::move(v);
    return *this;
  }
  WavFields& After(Bytes v) {
    after = std::move(v);
    return *this;
  }
};
inline Bytes MakeWav(const WavFields& w, const Bytes& data) {
  Bytes fmt =
      Cat({Le16(w.tag), Le16(w.channels), Le32(w.rate), Le32(w.rate * w.channels * w.bits / 8),
           Le16(w.channels * w.bits / 8), Le16(w.bits)});
  fmt.resize(w.fmtSize, 0);
  Bytes body = Cat({Str("WAVE"), Str("fmt "), Le32(w.fmtSize), fmt, w.before, Str("data"),
                    Le32(static_cast<uint32_t>(data.size())), data, w.after});
  return Cat({Str("RIFF"), Le32(static_cast<uint32_t>(body.size())), body});
}

// Speech-like test signal: three partials and a little noise, deterministic.
inline std::vector<int16_t> TestSignal(size_t n, double level = 8000) {
  std::vector<int16_t> out(n);
  uint32_t seed = 12345;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double t = static_cast<double>(i) / 8000.0;
    const double v = level * (0.6 * std::sin(2 * std::numbers::pi * 310 * t) +
                              0.3 * std::sin(2 * std::numbers::pi * 1220 * t) +
                              0.1 * std::sin(2 * std::numbers::pi * 2630 * t)) +
                     static_cast<double>(seed >> 20) - 2048.0;
    out[i] = static_cast<int16_t>(v);
  }
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tellan-audio-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}
inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}
// Runs a shell command; returns its exit status and, when asked, its standard output.
inline int RunShell(const std::string& command, std::string* output = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What SoX says of a file: rate, channels, samples, bits per sample and encoding, one per line.
inline std::string SoxInfo(const std::string& path) {
  std::string info;
  std::string command;
  for (const char* flag : {"-r", "-c", "-s", "-b", "-e"}) {
    command += std::string("sox --i ") + flag + " '" + path + "';";
  }
  return RunShell(command, &info) == 0 ? info : "sox failed: " + info;
}

// While alive, files of this process cannot grow past `bytes`: writes beyond fail with EFBIG
// instead of raising SIGXFSZ. Makes "the disk refuses the rest" reproducible.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace tellan::test
