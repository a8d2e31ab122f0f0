#include "tools/tellanconv/tellanconv.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>

#include "tellanlib200/audiofiles/file.h"
#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "tellanlib200/audiofiles/wave_reader.h"
#include "tools/tellanconv/file_info.h"

namespace tellan::conv {

namespace {

constexpr std::string_view kHelp =
    "usage: tellanconv COMMAND ARGUMENTS\n"
    "\n"
    "  sig2wav SRC DST [--gain G]   SIG to 16-bit WAV through the replay filter; G > 0 "
    "multiplies,\n"
    "                               G < 0 divides (-2 halves), 0 silences (default 1)\n"
    "  wav2sig SRC DST              WAV (8000 Hz mono, 46-byte header) to SIG\n"
    "  wav2gsm SRC DST              16-bit linear WAV to GSM 06.10\n"
    "  gsm2wav SRC DST              GSM 06.10 to 16-bit WAV\n"
    "  info FILE...                 what the headers of WAV, SIG and GSM files say\n"
    "\n"
    "  A conversion takes several sources when DST is a folder (or SRC... DIR): each source is\n"
    "  written there under its own name with the new extension, and the others go on when one\n"
    "  fails. With more than 4 sources a progress line is shown on a terminal (--progress\n"
    "  forces it, --quiet hides it).\n"
    "\n"
    "exit status: 0 done; otherwise the result code of the first failing conversion\n"
    "  1 source cannot be opened (or is not long enough, for sig2wav)\n"
    "  2 destination cannot be created\n"
    "  3 sig2wav, wav2sig: writing failed; wav2gsm: not a linear WAV or writing failed;\n"
    "    gsm2wav: a frame does not decode\n"
    "  4 wav2sig: source not an accepted WAV (destination removed); gsm2wav: writing failed\n"
    "  255 the GSM codec cannot be created; 64 bad command line\n";

struct Command {
  std::string_view name;
  std::string_view extension;  // of a destination named after its source
  std::function<int16_t(const std::string&, const std::string&, double)> convert;
};

const Command kCommands[] = {
    {"sig2wav", ".wav", [](auto& s, auto& d, double gain) { return Sig2Wave(s, d, gain); }},
    {"wav2sig", ".sig", [](auto& s, auto& d, double) { return Wave2Sig(s, d); }},
    {"wav2gsm", ".gsm", [](auto& s, auto& d, double) { return WaveToGsm(s, d); }},
    {"gsm2wav", ".wav", [](auto& s, auto& d, double) { return GsmToWave(s, d); }},
};

// Whether `source` reads as a linear WAV: tells a rejected source from a failed write when
// wav2gsm answers 3.
bool IsLinearWave(const std::string& source) {
  File file = File::OpenForReading(source);
  WaveInfo info;
  return file.IsOpen() && ReadWaveHeader(file, info) && info.formatTag == 1;
}

// The file a failure is about, and what went wrong, for one line on standard error.
std::string DescribeFailure(std::string_view command, int16_t code, const std::string& source,
                            const std::string& destination) {
  const auto about = [](const std::string& file, std::string_view what) {
    return file + ": " + std::string(what);
  };
  if (code == -1) return about(source, "cannot create the GSM codec");
  if (code == 1) {
    return about(source,
                 command == "sig2wav"
                     ? "cannot open the source, or it is shorter than the 138-byte SIG header"
                     : "cannot open the source");
  }
  if (code == 2) {
    return about(destination, command == "sig2wav"
                                  ? "cannot create the destination or write its WAV header"
                                  : "cannot create the destination");
  }
  if (command == "wav2sig" && code == 4) {
    return about(source,
                 "not an accepted WAV (needs a 16- to 18-byte fmt chunk, one channel, 8000 Hz); "
                 "destination removed");
  }
  if (command == "wav2gsm" && code == 3 && !IsLinearWave(source)) {
    return about(source, "not a RIFF/WAVE file with a data chunk and 16-bit linear samples");
  }
  if (command == "gsm2wav" && code == 3) {
    return about(source, "a frame does not decode (not a GSM 06.10 frame)");
  }
  return about(destination, "cannot write the destination");
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

int ExitStatus(int16_t code) { return static_cast<uint8_t>(code); }  // -1 becomes 255

int Convert(const Command& command, std::vector<std::string> files, double gain, int progress,
            std::ostream& err, bool terminal) {
  if (files.size() < 2) {
    err << "tellanconv: " << command.name << ": needs a source and a destination\n";
    return kUsageError;
  }
  const std::string target = files.back();
  files.pop_back();
  const bool intoFolder = files.size() > 1 || IsFolder(target);
  if (intoFolder && !IsFolder(target)) {
    err << "tellanconv: " << target << ": not a folder (several sources need one)\n";
    return kUsageError;
  }
  // progress: -1 hidden, 1 forced, 0 automatic.
  const bool showProgress = progress > 0 || (progress == 0 && terminal && files.size() > 4);
  int status = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& source = files[i];
    std::string destination = target;
    if (intoFolder) {
      std::filesystem::path name = std::filesystem::path(source).filename();
      name.replace_extension(command.extension);
      destination = (std::filesystem::path(target) / name).string();
    }
    if (showProgress) {
      // On a terminal one line is redrawn in place; elsewhere each file gets its own line.
      err << (terminal ? "\r" : "") << command.name << " " << i + 1 << "/" << files.size() << ": "
          << source << (terminal ? "\x1b[K" : "\n") << std::flush;
    }
    const int16_t code = command.convert(source, destination, gain);
    if (code != 0) {
      if (showProgress && terminal) err << "\n";
      err << "tellanconv: " << DescribeFailure(command.name, code, source, destination) << " (code "
          << code << ")\n";
      if (status == 0) status = ExitStatus(code);
    }
  }
  if (showProgress && terminal) {
    err << "\r" << command.name << " " << files.size() << "/" << files.size() << " done\x1b[K\n";
  }
  return status;
}

int Info(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  if (files.empty()) {
    err << "tellanconv: info: needs at least one file\n";
    return kUsageError;
  }
  int status = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out << "\n";
    std::string error;
    const int code = DescribeAudioFile(files[i], out, error);
    if (code != 0) {
      err << "tellanconv: " << files[i] << ": " << error << "\n";
      if (status == 0) status = code;
    }
  }
  return status;
}

bool ParseGain(const std::string& text, double& gain) {
  char* end = nullptr;
  gain = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(gain);
}

}  // namespace

int RunTellanconv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool terminal) {
  if (args.empty()) {
    err << "tellanconv: no command (try --help)\n";
    return kUsageError;
  }
  const std::string& name = args[0];
  if (name == "--help" || name == "-h" || name == "help") {
    out << kHelp;
    return 0;
  }
  std::vector<std::string> files;
  double gain = 1.0;
  bool gainGiven = false;
  int progress = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kHelp;
      return 0;
    } else if (a == "--gain") {
      if (i + 1 >= args.size() || !ParseGain(args[i + 1], gain)) {
        err << "tellanconv: --gain needs a number\n";
        return kUsageError;
      }
      gainGiven = true;
      ++i;
    } else if (a == "--progress") {
      progress = 1;
    } else if (a == "--quiet") {
      progress = -1;
    } else if (a == "--") {
      files.insert(files.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      err << "tellanconv: unknown option " << a << "\n";
      return kUsageError;
    } else {
      files.push_back(a);
    }
  }
  if (name == "info") return Info(files, out, err);
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    if (gainGiven && name != "sig2wav") {
      err << "tellanconv: --gain applies to sig2wav only\n";
      return kUsageError;
    }
    return Convert(command, files, gain, progress, err, terminal);
  }
  err << "tellanconv: unknown command " << name << " (try --help)\n";
  return kUsageError;
}

}  // namespace tellan::conv
