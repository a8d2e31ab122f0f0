// tellanstock: speaks the phrase stock, one WAV and one SIG file for every name the speaking
// rules can give (AllPhraseNames), in Brazilian Portuguese, with espeak-ng and SoX:
//
//   tellanstock [--espeak PROGRAM] [--sox PROGRAM] DIR
//
// Each phrase is synthesized, trimmed of its leading and trailing silence, resampled to 8000
// samples per second and levelled to the same peak, then written as NAME.wav and NAME.sig
// (stock_files.h). The build runs it once: DIR/.recipe records how the files were made, and a
// later run with the same recipe only makes the files that are missing. Files of names no
// longer in the set are removed. Nothing is fetched from anywhere.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <spawn.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tellanlib200/phrases/phrase_names.h"
#include "tellanlib200/phrases/phrase_path.h"
#include "tools/tellanstock/spoken_text.h"
#include "tools/tellanstock/stock_files.h"

extern char** environ;

namespace tellan::stock {
namespace {

namespace fs = std::filesystem;

constexpr int kSampleRate = 8000;
// Short ramps at the cut ends, so a trimmed word does not start or stop with a click.
constexpr std::size_t kFadeInSamples = 16;    // 2 ms
constexpr std::size_t kFadeOutSamples = 40;   // 5 ms
constexpr std::size_t kShortestSpeech = 400;  // 50 ms: less means the synthesizer said nothing

// The synthesizer's voice and pace, and SoX's treatment of its output. Both are part of the
// recipe: changing either remakes every file.
const std::vector<std::string> kEspeakOptions = {"-v", "pt-br", "-s", "150", "-a", "100"};
const std::vector<std::string> kSoxEffects = {
    // Leading silence off, then (reversed) the trailing silence.
    "silence", "1", "0.005", "0.1%", "reverse", "silence", "1", "0.005", "0.1%", "reverse",
    // To the boards' 8000 samples per second.
    "rate", "-h", "8000",
    // Every phrase peaks at -3 dBFS: the words of one sentence sound equally loud.
    "norm", "-3"};

struct Options {
  std::string espeak = "espeak-ng";
  std::string sox = "sox";
  fs::path dir;
};

bool RunProgram(const std::vector<std::string>& argv, std::string* error) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) {
    *error = "cannot run " + argv[0] + ": " + std::strerror(rc);
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = "lost " + argv[0] + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = argv[0] + " failed";
    return false;
  }
  return true;
}

std::string Recipe(const std::vector<std::string_view>& names) {
  std::ostringstream recipe;
  recipe << "tellanstock 1\nespeak-ng";
  for (const std::string& o : kEspeakOptions) recipe << ' ' << o;
  recipe << "\nsox";
  for (const std::string& e : kSoxEffects) recipe << ' ' << e;
  recipe << "\nfade " << kFadeInSamples << ' ' << kFadeOutSamples << '\n';
  for (std::string_view name : names) recipe << name << '=' << SpokenText(name) << '\n';
  return recipe.str();
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The phrase's speech: 8 kHz mono 16-bit samples, trimmed, levelled, with faded ends.
bool Synthesize(const Options& options, std::string_view name, const fs::path& work,
                std::vector<std::int16_t>& speech, std::string* error) {
  const std::string voice = (work / "voice.wav").string();
  const std::string raw = (work / "speech.raw").string();
  std::vector<std::string> espeak = {options.espeak};
  espeak.insert(espeak.end(), kEspeakOptions.begin(), kEspeakOptions.end());
  espeak.insert(espeak.end(), {"-w", voice, SpokenText(name)});
  if (!RunProgram(espeak, error)) return false;
  // No dither (the same files every time), quiet unless it fails; 16-bit little-endian out.
  std::vector<std::string> sox = {options.sox, "-D", "-V1", voice};
  sox.insert(sox.end(), {"-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-c", "1"});
  sox.insert(sox.end(), {"-r", std::to_string(kSampleRate), raw});
  sox.insert(sox.end(), kSoxEffects.begin(), kSoxEffects.end());
  if (!RunProgram(sox, error)) return false;

  const std::string bytes = ReadText(raw);
  speech.assign(bytes.size() / 2, 0);
  for (std::size_t i = 0; i < speech.size(); ++i) {
    const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    speech[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
  if (speech.size() < kShortestSpeech) {
    *error = "no speech for \"" + std::string(name) + "\"";
    return false;
  }
  for (std::size_t i = 0; i < kFadeInSamples; ++i) {
    speech[i] = static_cast<std::int16_t>(speech[i] * static_cast<int>(i) /
                                          static_cast<int>(kFadeInSamples));
  }
  for (std::size_t i = 0; i < kFadeOutSamples; ++i) {
    std::int16_t& s = speech[speech.size() - 1 - i];
    s = static_cast<std::int16_t>(s * static_cast<int>(i) / static_cast<int>(kFadeOutSamples));
  }
  return true;
}

// Writes through a ".part" file, so a run cut short leaves no file that looks finished.
bool MakePhrase(const Options& options, std::string_view name, const fs::path& work,
                std::string* error) {
  std::vector<std::int16_t> speech;
  if (!Synthesize(options, name, work, speech, error)) return false;
  const std::string wav = phrases::PhraseFilePath(options.dir.string() + "/", name, false);
  const std::string sig = phrases::PhraseFilePath(options.dir.string() + "/", name, true);
  if (!WriteStockWav(wav + ".part", speech, error) ||
      !WriteStockSig(sig + ".part", (work / "linear.wav").string(), speech, error)) {
    return false;
  }
  std::error_code ec;
  fs::rename(wav + ".part", wav, ec);
  if (!ec) fs::rename(sig + ".part", sig, ec);
  if (ec) {
    *error = "cannot name " + wav + " or " + sig + ": " + ec.message();
    return false;
  }
  return true;
}

// Files of the stock's kinds whose names are not in the set (or were cut short).
void RemoveStale(const fs::path& dir, const std::set<std::string>& keep) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    const std::string file = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    const bool ours =
        ext == phrases::kWavExtension || ext == phrases::kSigExtension || ext == ".part";
    if (ours && entry.is_regular_file() && keep.count(file) == 0) fs::remove(entry.path(), ec);
  }
}

int Usage() {
  std::cerr << "usage: tellanstock [--espeak PROGRAM] [--sox PROGRAM] DIR\n";
  return 2;
}

int Run(int argc, char** argv) {
  Options options;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--espeak" || args[i] == "--sox") && i + 1 < args.size()) {
      (args[i] == "--espeak" ? options.espeak : options.sox) = args[i + 1];
      ++i;
    } else if (options.dir.empty() && !args[i].empty() && args[i][0] != '-') {
      options.dir = args[i];
    } else {
      return Usage();
    }
  }
  if (options.dir.empty()) return Usage();

  const std::vector<std::string_view> names = phrases::AllPhraseNames();
  const std::string recipe = Recipe(names);
  const fs::path recipeFile = options.dir / ".recipe";
  std::error_code ec;
  fs::create_directories(options.dir, ec);
  if (ec) {
    std::cerr << "tellanstock: cannot make " << options.dir << ": " << ec.message() << '\n';
    return 1;
  }
  const bool sameRecipe = ReadText(recipeFile) == recipe;
  if (!sameRecipe) fs::remove(recipeFile, ec);

  std::string pattern = (fs::temp_directory_path() / "tellanstock-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "tellanstock: cannot make a work folder: " << std::strerror(errno) << '\n';
    return 1;
  }
  const fs::path work = pattern;

  std::set<std::string> keep;
  int made = 0;
  std::string error;
  for (std::string_view name : names) {
    const std::string wav = std::string(name) + std::string(phrases::kWavExtension);
    const std::string sig = std::string(name) + std::string(phrases::kSigExtension);
    keep.insert(wav);
    keep.insert(sig);
    if (sameRecipe && fs::is_regular_file(options.dir / wav) &&
        fs::is_regular_file(options.dir / sig)) {
      continue;
    }
    if (!MakePhrase(options, name, work, &error)) break;
    ++made;
  }
  fs::remove_all(work, ec);
  if (!error.empty()) {
    std::cerr << "tellanstock: " << error << '\n';
    return 1;
  }
  RemoveStale(options.dir, keep);
  std::ofstream(recipeFile, std::ios::binary) << recipe;
  std::cout << "tellanstock: " << names.size() << " phrases in " << options.dir.string() << " ("
            << made << " spoken now)\n";
  return 0;
}

}  // namespace
}  // namespace tellan::stock

int main(int argc, char** argv) { return tellan::stock::Run(argc, argv); }
