#pragma once
// baresip as the far end of the SIP trunk, headless on 127.0.0.1: a config folder written for the
// run, its `aufile` module playing a WAV as its microphone (the call ends when the file does),
// its `sndfile` module keeping what it heard, and the player a bridge that needs no sound card.
// It runs as a child for a bounded time (it quits by itself at the end of it); its console
// output is kept.
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tellan::sim {

inline bool HaveBaresip() { return std::system("command -v baresip >/dev/null 2>&1") == 0; }

// A 16-bit mono WAVE file at 8 kHz.
inline void WriteWave(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto u16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xff));
    out.put(static_cast<char>(v >> 8));
  };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out << "RIFF";
  u32(36 + bytes);
  out << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  out << "data";
  u32(bytes);
  for (const std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
}

// The sound of a 16-bit PCM WAVE file, to its end (a file whose writer was stopped before it
// closed it may still say its data is empty).
inline std::vector<std::int16_t> ReadWave(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto data = bytes.find("data");
  std::vector<std::int16_t> samples;
  if (data == std::string::npos) return samples;
  for (std::size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
  }
  return samples;
}

class Baresip {
 public:
  // `user` numeric; `sipPort` and the next one (TLS) taken; RTP in [rtpFirst, rtpFirst + 9].
  Baresip(const std::string& name, const std::string& user, int sipPort, int rtpFirst,
          const std::string& accountParams, const std::vector<std::int16_t>& source,
          int controlPort = 0)
      : controlPort_(controlPort),
        dir_(std::filesystem::temp_directory_path() /
             ("tellan_baresip_" + std::to_string(getpid()) + "_" + name)) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "rec");
    WriteWave(dir_ / "source.wav", source);
    std::ofstream config(dir_ / "config");
    config << "module_path /usr/lib/baresip/modules\nmodule g711.so\nmodule aufile.so\n"
              "module aubridge.so\nmodule sndfile.so\nmodule_app account.so\n"
              "module_app menu.so\nsip_listen 127.0.0.1:"
           << sipPort << "\nnet_interface 127.0.0.1\nrtp_ports " << rtpFirst << "-" << rtpFirst + 9
           << "\naudio_player aubridge,nil\naudio_alert aubridge,nil\n"
              "audio_source aufile,"
           << (dir_ / "source.wav").string() << "\nsnd_path " << (dir_ / "rec").string() << "\n";
    if (controlPort != 0) {
      config << "module_app ctrl_tcp.so\nctrl_tcp_listen 127.0.0.1:" << controlPort << "\n";
    }
    std::ofstream(dir_ / "accounts")
        << "<sip:" << user << "@127.0.0.1:" << sipPort << ">;regint=0" << accountParams << "\n";
  }
  ~Baresip() {
    Stop();
    std::filesystem::remove_all(dir_);
  }

  // Runs it for at most `seconds` with `commands` (each one `-e`), listening from about a second
  // on.
  void Start(int seconds, const std::vector<std::string>& commands = {}) {
    std::vector<std::string> args{"baresip",   "-f", dir_.string(),          "-n",
                                  "127.0.0.1", "-t", std::to_string(seconds)};
    for (const std::string& c : commands) {
      args.push_back("-e");
      args.push_back(c);
    }
    const std::string log = (dir_ / "log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp("baresip", argv.data());
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // Ends it (when it has not ended by itself) and waits for it.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Sends one of its commands (`/sndcode 12` is "sndcode" with "12") through its ctrl_tcp
  // module, as a netstring of JSON; false when it could not be reached.
  bool Command(const std::string& command, const std::string& params) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(controlPort_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (sent) {
      const std::string json =
          R"({"command":")" + command + R"(","params":")" + params + R"(","token":"t"})";
      const std::string netstring = std::to_string(json.size()) + ":" + json + ",";
      sent = ::send(fd, netstring.data(), netstring.size(), 0) ==
             static_cast<ssize_t>(netstring.size());
      // Its answer, so the command has been taken before the connection closes.
      timeval t{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
      char answer[512];
      (void)::recv(fd, answer, sizeof answer, 0);
    }
    ::close(fd);
    return sent;
  }
  std::string Log() const {
    std::ifstream in(dir_ / "log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // What it heard in its call (its sndfile's "…-dec.wav"), empty before it wrote one.
  std::vector<std::int16_t> Heard() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "rec")) {
      const std::string file = entry.path().filename().string();
      if (file.size() > 8 && file.ends_with("-dec.wav")) return ReadWave(entry.path());
    }
    return {};
  }

 private:
  int controlPort_;
  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

}  // namespace tellan::sim
