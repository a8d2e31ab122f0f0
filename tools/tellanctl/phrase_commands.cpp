/*
 * Runs the shell's `phrases` line, which either names the phrases a value is said with or lists
 * the phrases a folder has no file for. RunPhrasesCommand checks the words and picks the path; a
 * malformed line returns the usage text as an error before anything is printed. No control is
 * involved and nothing is kept between calls.
 */
#include "tools/tellanctl/phrase_commands.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "tellanlib200/phrases/phrase_names.h"
#include "tellanlib200/phrases/phrase_path.h"
#include "tellanlib200/phrases/spoken_values.h"

namespace tellan::ctl {

namespace {

constexpr const char* kUsage =
    "usage: phrases cardinal|currency|number|time VALUE | phrases date VALUE MASK | "
    "phrases missing DIR [wav|sig]";

constexpr std::array<std::pair<std::string_view, phrases::SpokenKind>, 5> kKinds = {{
    {"cardinal", phrases::SpokenKind::kCardinal},
    {"currency", phrases::SpokenKind::kCurrency},
    {"number", phrases::SpokenKind::kNumber},
    {"time", phrases::SpokenKind::kTime},
    {"date", phrases::SpokenKind::kDate},
}};

ShellError Usage() { return ShellError{E_INVALIDARG, kUsage}; }

// A name is there when its file is a regular file (or a link to one) in the folder.
bool HasFile(const std::string& folder, std::string_view name, bool sig) {
  // The error_code overload does not throw: a path that cannot be examined counts as no file.
  std::error_code ec;
  return std::filesystem::is_regular_file(phrases::PhraseFilePath(folder, name, sig), ec);
}

// Without a fourth word either form of file is enough, so a name is reported only when both are
// absent; "wav" or "sig" demands that one form.
std::optional<ShellError> Missing(const std::vector<Word>& words, std::ostream& out) {
  if (words.size() != 3 && words.size() != 4) return Usage();
  const bool anyKind = words.size() == 3;
  if (!anyKind && words[3].text != "wav" && words[3].text != "sig") return Usage();
  const bool wav = anyKind || words[3].text == "wav";
  const bool sig = anyKind || words[3].text == "sig";
  std::string folder = words[2].text;
  // The empty test must come first, since back() on an empty string is undefined.
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    return ShellError{E_FAIL, "not a folder: " + words[2].text};
  }
  std::size_t missing = 0;
  for (std::string_view name : phrases::AllPhraseNames()) {
    if ((wav && HasFile(folder, name, false)) || (sig && HasFile(folder, name, true))) continue;
    out << "missing " << name << '\n';
    ++missing;
  }
  // Missing files are a result, not an error: a complete folder prints "phrases -> 0 missing".
  out << "phrases -> " << missing << " missing\n";
  return std::nullopt;
}

}  // namespace

std::optional<ShellError> RunPhrasesCommand(const std::vector<Word>& words, std::ostream& out) {
  // The kind must be a bare word: `phrases "time" ...` is refused.
  if (words.size() < 2 || words[1].quoted) return Usage();
  if (words[1].text == "missing") return Missing(words, out);
  const auto kind = std::find_if(kKinds.begin(), kKinds.end(),
                                 [&](const auto& k) { return k.first == words[1].text; });
  if (kind == kKinds.end()) return Usage();
  const bool date = kind->second == phrases::SpokenKind::kDate;
  // A date takes exactly four words and the other kinds three, which also makes reading words[3]
  // below valid.
  if (words.size() != (date ? 4u : 3u)) return Usage();

  const phrases::SpokenPhrases said =
      phrases::SpeakValue(kind->second, words[2].text, date ? words[3].text : std::string());
  out << "phrases -> ";
  // A value that yields no phrases is answered with "(none)" and still counts as success.
  if (!said) {
    out << "(none)\n";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < said->size(); ++i) out << (i > 0 ? "|" : "") << (*said)[i];
  out << '\n';
  return std::nullopt;
}

}  // namespace tellan::ctl
