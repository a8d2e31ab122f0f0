/*
 * Tells the kind of a file from its name alone, without touching the disk, and builds the paths of
 * converted and saved copies. The tests go through NameContains(), which looks only at what
 * FileNameOf() leaves of the path.
 */
#include "tellanplayer/player_files.h"

#include <algorithm>

namespace tellan::player {

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string_view FileNameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool NameContains(std::string_view path, std::string_view part) {
  const std::string_view name = FileNameOf(path);
  // The part may stand anywhere in the name, so "a.sig.bak" counts as a SIG file. std::search
  // finds an empty part at the start of a name, hence the separate test for it below.
  const auto found = std::search(name.begin(), name.end(), part.begin(), part.end(),
                                 [](char a, char b) { return UpperAscii(a) == UpperAscii(b); });
  return !part.empty() && found != name.end();
}

FileKind KindOf(std::string_view path) {
  // GSM is tested first, so "x.sig.gsm" and "x.gsm.sig" are both kGsm.
  if (NameContains(path, ".GSM")) return FileKind::kGsm;
  if (NameContains(path, ".SIG")) return FileKind::kSig;
  return FileKind::kAsIs;
}

std::string TemporaryFileFor(FileKind kind, std::string_view temporaryFolder) {
  const char* name = kind == FileKind::kGsm   ? kGsmTemporaryName
                     : kind == FileKind::kSig ? kSigTemporaryName
                                              : nullptr;
  if (name == nullptr) return {};
  std::string path(temporaryFolder);
  // "/tmp/p" and "/tmp/p/" give the same path; an empty folder gives the bare name, not one under
  // "/".
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

std::string SaveDestination(std::string_view chosen) {
  std::string destination(chosen);
  if (!NameContains(chosen, ".WAV")) destination += ".WAV";
  return destination;
}

std::string FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

}  // namespace tellan::player
