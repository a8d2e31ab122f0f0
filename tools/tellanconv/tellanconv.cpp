/*
 * Parses the command line and runs one command over the files it names. RunTellanconv sorts the
 * words into options and files, hands info and repair to their own functions and looks conversions
 * up in a table. Convert works out the destinations and refuses clashes before the first
 * conversion starts, then runs the sources in order, removes what a failed one created and carries
 * on. A conversion's result code becomes both a message, through DescribeFailure, and a possible
 * exit status, where the first failure wins.
 */
#include "tools/tellanconv/tellanconv.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "tellanlib200/audiofiles/file.h"
#include "tellanlib200/audiofiles/gsm_conversion.h"
#include "tellanlib200/audiofiles/gsm_header.h"
#include "tellanlib200/audiofiles/sig_conversion.h"
#include "tellanlib200/audiofiles/sig_header.h"
#include "tellanlib200/audiofiles/wave_header.h"
#include "tellanlib200/audiofiles/wave_reader.h"
#include "tools/tellanconv/file_info.h"
#include "tools/tellanconv/repair.h"

namespace tellan::conv {

namespace {

// The text repeats values that the code holds elsewhere, such as the limit of 4 sources in Convert
// and the 255 of ExitStatus, so a change there needs one here.
constexpr std::string_view kHelp =
    "usage: tellanconv COMMAND ARGUMENTS\n"
    "\n"
    "  sig2wav SRC DST [--gain G]   SIG to 16-bit WAV through the replay filter; G > 0 "
    "multiplies,\n"
    "                               G < 0 divides (-2 halves), 0 silences (default 1)\n"
    "  wav2sig SRC DST              WAV (16-bit, 8000 Hz mono) to SIG; the sound is read from\n"
    "                               byte 46 on (after the card's 46-byte header), so the first\n"
    "                               sample of a WAV with a 44-byte header is left out\n"
    "  wav2gsm SRC DST              16-bit linear WAV (8000 Hz mono) to GSM 06.10\n"
    "  gsm2wav SRC DST              GSM 06.10 to 16-bit WAV\n"
    "  info FILE...                 what the headers of WAV, SIG and GSM files say\n"
    "  repair FILE...               write the final header of a recording that was cut off\n"
    "                               (WAV and GSM; the header then counts the sound present)\n"
    "\n"
    "  Sources and destinations are regular files (not devices, FIFOs or folders). A conversion\n"
    "  takes several sources when DST is a folder (or SRC... DIR): each source is written there\n"
    "  under its own name with the new extension, and the others go on when one fails. Nothing\n"
    "  is converted when two sources would have the same destination or a destination is one\n"
    "  of the sources. A destination that a failed conversion created is removed. With more than 4 "
    "sources a progress line is shown on a terminal\n"
    "  (--progress forces it, --quiet hides it).\n"
    "\n"
    "exit status: 0 done; otherwise the result code of the first failing conversion\n"
    "  1 source cannot be opened (or is not long enough, for sig2wav)\n"
    "  2 destination cannot be created\n"
    "  3 sig2wav, wav2sig: writing failed; wav2gsm: not a 16-bit mono 8000 Hz WAV or writing\n"
    "    failed; gsm2wav: a frame does not decode\n"
    "  4 wav2sig: source not an accepted WAV (destination removed); gsm2wav: writing failed\n"
    "  255 the GSM codec cannot be created; 64 bad command line\n"
    "repair: 0 repaired or nothing to repair (a complete recording on a read-only disk too);\n"
    "  1 cannot open; 2 cannot write; 3 not a recording; with several files, the status of the\n"
    "  first that failed\n";

struct Command {
  std::string_view name;
  std::string_view extension;  // of a destination named after its source
  // Takes source, destination and gain and returns 0 on success. The meaning of another code
  // depends on the command, and DescribeFailure sorts that out.
  std::function<int16_t(const std::string&, const std::string&, double)> convert;
};

// The shared signature hands a gain to every row, but only sig2wav uses it; RunTellanconv refuses
// --gain for the others. A new row is enough to run a command, while TooLongForWave and
// DescribeFailure compare names and need their own cases.
const Command kCommands[] = {
    {"sig2wav", ".wav", [](auto& s, auto& d, double gain) { return Sig2Wave(s, d, gain); }},
    {"wav2sig", ".sig", [](auto& s, auto& d, double) { return Wave2Sig(s, d); }},
    {"wav2gsm", ".gsm", [](auto& s, auto& d, double) { return WaveToGsm(s, d); }},
    {"gsm2wav", ".wav", [](auto& s, auto& d, double) { return GsmToWave(s, d); }},
};

// Whether wav2gsm takes `source`: tells a rejected source from a failed write when it answers 3.
bool IsGsmConvertibleWave(const std::string& source) {
  File file = File::OpenForReading(source);
  WaveInfo info;
  return file.IsOpen() && ReadWaveHeader(file, info) && WaveToGsmAccepts(info);
}

std::optional<uint64_t> SizeOf(const std::string& path) {
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  // On an error file_size returns the largest value of its type, which must not pass for a size,
  // so ec decides.
  return ec ? std::nullopt : std::optional(size);
}

// Whether a conversion's output from `source` is more than a WAV header can count.
bool TooLongForWave(std::string_view command, const std::string& source) {
  // A size that cannot be read counts as 0, which is never too long.
  const uint64_t size = SizeOf(source).value_or(0);
  if (command == "sig2wav") {
    // Each mu-law byte becomes a 16-bit sample, so the output is twice the input. Halving the
    // limit instead of doubling the size avoids an overflow, and the first test keeps the unsigned
    // subtraction from wrapping.
    return size > kSigHeaderSize && size - kSigHeaderSize > kMaxWaveDataBytes / 2;
  }
  if (command == "gsm2wav") {
    // Whole frames are counted, each decoding to kGsmFrameSamples samples of two bytes; a partial
    // frame at the end adds nothing.
    return size > kGsmHeaderSize && (size - kGsmHeaderSize) / kGsmFrameBytes >
                                        kMaxWaveFactDataBytes / (2 * kGsmFrameSamples);
  }
  return false;
}

// The file a failure is about, and what went wrong, for one line on standard error.
std::string DescribeFailure(std::string_view command, int16_t code, const std::string& source,
                            const std::string& destination) {
  const auto about = [](const std::string& file, std::string_view what) {
    return file + ": " + std::string(what);
  };
  // The tests run from the special to the general, and their order is part of the result: a folder
  // given as source must be caught before the plain code 1 message, and a code that no test claims
  // ends as a write failure. Some tests look at the files again, so the answer describes the disk
  // after the conversion has failed.
  if (code == -1) return about(source, "cannot create the GSM codec");
  if (code == 1 && IsSpecialFile(source)) {
    return about(source, "not a regular file (a folder, device, FIFO or socket)");
  }
  if (code == 2 && IsSpecialFile(destination)) {
    return about(destination, "not a regular file (a folder, device, FIFO or socket)");
  }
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
                 "not an accepted WAV (needs 16-bit linear samples, one channel, 8000 Hz, and a "
                 "16- to 18-byte fmt chunk); destination removed");
  }
  // Code 3 of wav2gsm stands for a rejected source or a failed write. Reading the source's header
  // again tells which, and an accepted source falls through to the write message.
  if (command == "wav2gsm" && code == 3 && !IsGsmConvertibleWave(source)) {
    return about(source,
                 "not a RIFF/WAVE file with a data chunk of 16-bit linear samples, one channel, "
                 "8000 Hz");
  }
  // Comes before the frame message, so a gsm2wav source that is too long is reported for its size
  // even with code 3.
  if (TooLongForWave(command, source)) {
    return about(source, "holds more sound than a WAV file can count (4 GiB)");
  }
  if (command == "gsm2wav" && code == 3) {
    return about(source, "a frame does not decode (not a GSM 06.10 frame)");
  }
  return about(destination, "cannot write the destination");
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  // With an error code a missing path gives false instead of throwing.
  return std::filesystem::is_directory(path, ec);
}

int ExitStatus(int16_t code) { return static_cast<uint8_t>(code); }  // -1 becomes 255

// Whether two paths name one file: the same file on disk when both exist, else the same path
// once "." and ".." and symbolic links of its existing part are resolved.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Compares the files themselves, so two hard links or a symbolic link and its target count as
  // one file.
  if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
  // A destination often does not exist yet, and then only its path can be compared: with an
  // existing folder out, out/./a.wav and out/a.wav both resolve to the same path. If resolving
  // fails, the plain text decides.
  const std::filesystem::path x = std::filesystem::weakly_canonical(a, ec);
  if (ec) return a == b;
  const std::filesystem::path y = std::filesystem::weakly_canonical(b, ec);
  return ec ? a == b : x == y;
}

// A conversion run that would lose a file: a destination that is another listed source (it
// would be emptied before that source is read) or the destination of two sources (the second
// result would replace the first). The reason, or nullopt when every destination is its own.
// A destination that is its own source is left to the conversion, which refuses it (code 2).
std::optional<std::string> FindClash(const std::vector<std::string>& sources,
                                     const std::vector<std::string>& destinations) {
  // Both lists run in step: destinations[i] belongs to sources[i].
  for (size_t i = 0; i < destinations.size(); ++i) {
    for (size_t j = 0; j < sources.size(); ++j) {
      // For example, gsm2wav x.gsm x.wav with the current folder as DST would write ./x.wav over
      // the second source before its turn.
      if (j != i && SameFile(destinations[i], sources[j])) {
        return destinations[i] + ": the destination of " + sources[i] +
               " is also a source to convert";
      }
    }
    // Looking only at earlier entries checks each pair once. Sources a/x.wav and b/x.wav clash
    // here, since both become x.sig in the folder.
    for (size_t j = 0; j < i; ++j) {
      if (SameFile(destinations[i], destinations[j])) {
        return destinations[i] + ": the destination of both " + sources[j] + " and " + sources[i];
      }
    }
  }
  return std::nullopt;
}

int Convert(const Command& command, std::vector<std::string> files, double gain, int progress,
            std::ostream& err, bool terminal) {
  if (files.size() < 2) {
    err << "tellanconv: " << command.name << ": needs a source and a destination\n";
    return kUsageError;
  }
  const std::string target = files.back();
  files.pop_back();
  // One source with a folder as target is also written under its own name; one source with any
  // other target uses that name as given, extension included.
  const bool intoFolder = files.size() > 1 || IsFolder(target);
  if (intoFolder && !IsFolder(target)) {
    err << "tellanconv: " << target << ": not a folder (several sources need one)\n";
    return kUsageError;
  }
  std::vector<std::string> destinations;
  for (const std::string& source : files) {
    if (!intoFolder) {
      destinations.push_back(target);
      continue;
    }
    std::filesystem::path name = std::filesystem::path(source).filename();
    // Only the last extension is replaced: calls/a.b.sig becomes a.b.wav in the target folder.
    name.replace_extension(command.extension);
    destinations.push_back((std::filesystem::path(target) / name).string());
  }
  // Must stay ahead of the loop below, so that a refused run has not touched a file.
  if (const std::optional<std::string> clash = FindClash(files, destinations)) {
    err << "tellanconv: " << *clash << "; nothing converted\n";
    return kUsageError;
  }
  // progress: -1 hidden, 1 forced, 0 automatic.
  const bool showProgress = progress > 0 || (progress == 0 && terminal && files.size() > 4);
  int status = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& source = files[i];
    const std::string& destination = destinations[i];
    if (showProgress) {
      // On a terminal one line is redrawn in place; elsewhere each file gets its own line.
      err << (terminal ? "\r" : "") << command.name << " " << i + 1 << "/" << files.size() << ": "
          << source << (terminal ? "\x1b[K" : "\n") << std::flush;
    }
    std::error_code ec;
    // Has to be asked before the conversion, which may create the file. symlink_status does not
    // follow links, so a link whose target is missing counts as existing and is not removed after
    // a failure.
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(destination, ec));
    const int16_t code = command.convert(source, destination, gain);
    if (code != 0) {
      // What the conversion created before it failed (an empty or partial file) goes; a file
      // that was there before is left as the conversion left it.
      if (!existed && !IsSpecialFile(destination)) std::filesystem::remove(destination, ec);
      // Leaves the redrawn progress line, which the error message would otherwise continue.
      if (showProgress && terminal) err << "\n";
      err << "tellanconv: " << DescribeFailure(command.name, code, source, destination) << " (code "
          << code << ")\n";
      if (status == 0) status = ExitStatus(code);
    }
  }
  if (showProgress && terminal) {
    // The count is of sources handled, failed ones included; their messages stand above this line.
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
    // The blank line separates the files' descriptions, so the first gets none.
    if (i > 0) out << "\n";
    std::string error;
    const int code = DescribeAudioFile(files[i], out, error);
    if (code != 0) {
      err << "tellanconv: " << files[i] << ": " << error << "\n";
      // A later failure does not change the status, and the remaining files are still described.
      if (status == 0) status = code;
    }
  }
  return status;
}

bool ParseGain(const std::string& text, double& gain) {
  char* end = nullptr;
  gain = std::strtod(text.c_str(), &end);
  // The whole text must be a number: for 1.5x strtod stops at the x and the gain is refused. An
  // empty text would pass that test, since end then points at its terminator, so it is tested by
  // itself. isfinite turns down inf, nan and values too large for a double, such as 1e999.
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
  // Options may stand before, between or after the files; words that are not options keep their
  // order, which matters because Convert takes the last as destination.
  std::vector<std::string> files;
  double gain = 1.0;
  bool gainGiven = false;
  int progress = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help wins over any work, because no command runs until all words are read.
    if (a == "--help" || a == "-h") {
      out << kHelp;
      return 0;
    } else if (a == "--gain") {
      // The next word is taken as the value whatever it starts with, so --gain -2 is not mistaken
      // for an unknown option.
      if (i + 1 >= args.size() || !ParseGain(args[i + 1], gain)) {
        err << "tellanconv: --gain needs a number\n";
        return kUsageError;
      }
      gainGiven = true;
      // Steps over the value, which would otherwise be read again as a file or an option.
      ++i;
    } else if (a == "--progress") {
      progress = 1;
    } else if (a == "--quiet") {
      progress = -1;
    } else if (a == "--") {
      // Everything after the double dash is a file, so a name that starts with a dash can be
      // given.
      files.insert(files.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      // A single dash does not get here: the length test leaves it to be a file name.
      err << "tellanconv: unknown option " << a << "\n";
      return kUsageError;
    } else {
      files.push_back(a);
    }
  }
  if (name == "info") return Info(files, out, err);
  if (name == "repair") {
    if (gainGiven) {
      err << "tellanconv: --gain applies to sig2wav only\n";
      return kUsageError;
    }
    return Repair(files, out, err);
  }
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
