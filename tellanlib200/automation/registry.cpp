/*
 * Holds a tree of keys with string values in one sorted map and keeps it in a text file.
 * RegistryStore orders full paths without regard to case, so the keys below a parent form one run
 * that DeleteTree and SubKeys walk from lower_bound. Parse and Serialize convert between map and
 * text. Registry::Load drops lines it cannot read, whereas Update refuses such a file, because
 * writing it back would lose them. Update holds a lock while it reads, applies the change and
 * renames a new file into place, so Load can read without the lock and see either the old or the
 * new content.
 */
#include "tellanlib200/automation/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tellanlib200/automation/ascii.h"
#include "tellanlib200/automation/quoted_text.h"

namespace tellan {
namespace {

constexpr std::string_view kHeader = "tellan-registry 1";
// A registry of a few hundred classes is some tens of kilobytes; anything this big is not ours.
constexpr std::size_t kMaxFileSize = 16u << 20;

// Control characters are refused because Serialize writes paths without escapes, and a newline
// would break the line apart. A backslash at either end would mean an empty component.
bool ValidPath(std::string_view path) {
  if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
  char previous = 0;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (c == '\\' && previous == '\\') return false;  // empty component
    previous = c;
  }
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  // The folding must agree with that of Less, which decides where a run of keys begins.
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(s[i]) != AsciiLower(prefix[i])) return false;
  }
  return true;
}

// Reads errno, so call it before anything else can overwrite the failed call's value.
std::string ErrnoText(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// Writes all of `data`; false on error (errno set).
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // A write may take just part of the data; the loop goes on with the rest.
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool RegistryStore::Less::operator()(std::string_view a, std::string_view b) const {
  const std::size_t n = std::min(a.size(), b.size());
  // Keys share long prefixes (every key begins with its parent's path), and equal bytes are
  // equal in any case: runs of them are passed eight at a time.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    // A block that differs, even if only in case, is handed to the byte loop from its start. The
    // blocks are tested for equality alone, so the machine's byte order has no effect on sorting.
    if (x != y) break;
  }
  for (; i < n; ++i) {
    const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y;
  }
  // When one path begins the other, the shorter sorts first, which puts a parent ahead of its
  // children.
  return a.size() < b.size();
}

void RegistryStore::CreateKey(std::string_view path) {
  if (!ValidPath(path))
    throw std::invalid_argument("bad registry key \"" + std::string(path) + "\"");
  // The parents of every key exist, so the walk up stops at the nearest key that does; the
  // missing ones below it are made top down. A key that exists costs one lookup, however deep.
  std::size_t existing = path.size();
  // For CLSID\X\ProgID with just CLSID present, `existing` goes 14, 7, 5. The loop below then
  // starts at 6 and adds CLSID\X and CLSID\X\ProgID.
  while (keys_.find(path.substr(0, existing)) == keys_.end()) {
    const std::size_t slash = path.rfind('\\', existing - 1);
    if (slash == std::string_view::npos) {
      existing = 0;
      break;
    }
    existing = slash;
  }
  if (existing == path.size()) return;
  std::size_t start = existing == 0 ? 0 : existing + 1;
  while (true) {
    const std::size_t end = path.find('\\', start);
    const std::string_view prefix = path.substr(0, end);
    // Each new key is spelled as in `path`, while parents already present keep their own spelling.
    keys_.emplace(std::string(prefix), Key{std::string(prefix), {}});
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

// Creates the key and its parents if needed, and throws std::invalid_argument for a bad path.
// Replacing a value keeps the name as it was first stored.
void RegistryStore::SetValue(std::string_view path, std::string_view name, std::string_view value) {
  CreateKey(path);
  auto& values = keys_.find(path)->second.values;
  const auto it = values.find(name);
  if (it != values.end()) {
    it->second.second = value;
  } else {
    values.emplace(std::string(name), std::pair(std::string(name), std::string(value)));
  }
}

// Gives nullopt for a missing key as well as a missing value; a value that is present but empty
// gives an empty string.
std::optional<std::string> RegistryStore::GetValue(std::string_view path,
                                                   std::string_view name) const {
  const auto key = keys_.find(path);
  if (key == keys_.end()) return std::nullopt;
  const auto it = key->second.values.find(name);
  if (it == key->second.values.end()) return std::nullopt;
  return it->second.second;
}

bool RegistryStore::KeyExists(std::string_view path) const {
  return keys_.find(path) != keys_.end();
}

bool RegistryStore::DeleteTree(std::string_view path) {
  const auto key = keys_.find(path);
  if (key == keys_.end()) return false;
  // The key is erased apart from its subkeys because siblings can sort between them: "a.b" comes
  // after "a" but before "a\c".
  keys_.erase(key);
  // Every key below `path` starts with "path\", and such keys sort together.
  const std::string prefix = std::string(path) + '\\';
  auto it = keys_.lower_bound(prefix);
  while (it != keys_.end() && StartsWithNoCase(it->first, prefix)) it = keys_.erase(it);
  return true;
}

// An empty path lists the top-level keys. The walk visits all descendants and keeps those with no
// further backslash: below CLSID, {id} is kept and {id}\ProgID is not.
std::vector<std::string> RegistryStore::SubKeys(std::string_view path) const {
  std::vector<std::string> names;
  const std::string prefix = path.empty() ? std::string() : std::string(path) + '\\';
  for (auto it = keys_.lower_bound(prefix);
       it != keys_.end() && StartsWithNoCase(it->first, prefix); ++it) {
    const std::string_view rest = std::string_view(it->second.path).substr(prefix.size());
    if (rest.find('\\') == std::string_view::npos) names.emplace_back(rest);
  }
  return names;
}

std::string RegistryStore::Serialize() const {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [unused, key] : keys_) {
    out += '[';
    out += key.path;
    out += "]\n";
    for (const auto& [unusedName, nameValue] : key.values) {
      // The unnamed value is written as a bare @, since Parse refuses an empty quoted name.
      out += nameValue.first.empty() ? std::string("@") : QuoteText(nameValue.first);
      out += '=';
      out += QuoteText(nameValue.second);
      out += '\n';
    }
  }
  return out;
}

RegistryStore RegistryStore::Parse(std::string_view text, std::vector<std::size_t>* badLines) {
  RegistryStore store;
  std::string current;  // the key of the lines that follow; empty after a bad key line
  std::size_t number = 0;
  const auto bad = [&] {
    if (badLines) badLines->push_back(number);
  };
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Comments are not kept in the store, so they vanish from the file at the next Update. The
    // header is skipped wherever it stands and is not required.
    if (line.empty() || line.front() == '#' || line.front() == ';' || line == kHeader) continue;
    if (line.front() == '[') {
      // The last bracket is taken because a path may contain one itself: [a]b] names the key a]b.
      const std::size_t close = line.rfind(']');
      const std::string_view path =
          close == std::string_view::npos ? std::string_view() : line.substr(1, close - 1);
      if (ValidPath(path) && close == line.size() - 1) {
        current = path;
        store.CreateKey(current);
      } else {
        // Without this, the values after a bad key line would land in the previous key.
        current.clear();
        bad();
      }
      continue;
    }
    if (current.empty()) {
      bad();
      continue;
    }
    std::string name;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else if (!UnquoteText(line, name) || name.empty()) {
      bad();
      continue;
    }
    std::string value;
    if (line.empty() || line.front() != '=') {
      bad();
      continue;
    }
    line.remove_prefix(1);
    if (!UnquoteText(line, value) || !line.empty()) {
      bad();
      continue;
    }
    // If a value is given twice, the later line wins.
    store.SetValue(current, name, value);
  }
  return store;
}

std::filesystem::path Registry::DefaultPath() {
  std::filesystem::path data;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, and HOME is used instead, then the password entry, then
  // the root folder.
  if (xdg != nullptr && xdg[0] == '/') {
    data = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw != nullptr ? pw->pw_dir : "/";
    }
    data = std::filesystem::path(home) / ".local" / "share";
  }
  return data / "tellan" / "registry";
}

Registry Registry::Default() { return Registry(DefaultPath()); }

// If the file cannot be read, `store` keeps its old content.
HRESULT Registry::Load(RegistryStore& store, std::string* error) const {
  std::string text;
  if (HRESULT hr = LoadText(text, error); Failed(hr)) return hr;
  store = RegistryStore::Parse(text);
  return S_OK;
}

// `store` is filled with the readable lines even on failure, so callers must go by the result.
HRESULT Registry::ParseWhole(std::string_view text, RegistryStore& store,
                             std::string* error) const {
  std::vector<std::size_t> badLines;
  store = RegistryStore::Parse(text, &badLines);
  if (badLines.empty()) return S_OK;
  if (error) {
    *error = file_.string() + " line " + std::to_string(badLines.front()) +
             " cannot be read; the registry is left as it is (mend or remove the line)";
  }
  return REGDB_E_READREGDB;
}

HRESULT Registry::CheckWhole(std::string* error) const {
  std::string text;
  if (HRESULT hr = LoadText(text, error); Failed(hr)) return hr;
  RegistryStore store;
  return ParseWhole(text, store, error);
}

HRESULT Registry::LoadText(std::string& text, std::string* error) const {
  text.clear();
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A registry that does not exist yet reads as an empty one, which lets the first Update create
    // it.
    if (errno == ENOENT) return S_OK;
    if (error) *error = ErrnoText("cannot open", file_);
    return REGDB_E_READREGDB;
  }
  char buffer[8192];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = ErrnoText("cannot read", file_);
      ::close(fd);
      return REGDB_E_READREGDB;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Tested after each chunk, so no more than one buffer beyond the limit is ever held.
    if (text.size() > kMaxFileSize) {
      if (error) *error = file_.string() + " is too large to be a registry";
      ::close(fd);
      return REGDB_E_READREGDB;
    }
  }
  ::close(fd);
  return S_OK;
}

HRESULT Registry::Update(const std::function<HRESULT(RegistryStore&)>& change, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) {
    if (error) *error = "cannot create " + file_.parent_path().string() + ": " + ec.message();
    return REGDB_E_WRITEREGDB;
  }
  // The lock needs a file of its own: the rename below replaces the registry file, and a lock on
  // the old one would not stop a process that opens the new one.
  const std::filesystem::path lockPath =
      file_.parent_path() / (file_.filename().string() + ".lock");
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd < 0) {
    if (error) *error = ErrnoText("cannot open", lockPath);
    return REGDB_E_WRITEREGDB;
  }
  // Held until the lock file is closed, whichever way this function returns.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{lockFd};
  while (::flock(lockFd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      if (error) *error = ErrnoText("cannot lock", lockPath);
      return REGDB_E_WRITEREGDB;
    }
  }

  // Read after the lock is taken, so the change builds on the last finished update.
  std::string text;
  if (HRESULT hr = LoadText(text, error); Failed(hr)) return hr;
  RegistryStore store;
  if (HRESULT hr = ParseWhole(text, store, error); Failed(hr)) return hr;
  // A failing change returns before anything is written, leaving the file as it was.
  if (HRESULT hr = change(store); Failed(hr)) return hr;

  // Placed in the same folder because rename is atomic only within one file system.
  const std::filesystem::path temp =
      file_.parent_path() / (file_.filename().string() + ".tmp." + std::to_string(::getpid()));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = ErrnoText("cannot create", temp);
    return REGDB_E_WRITEREGDB;
  }
  // Synced before the rename, so that the name does not come to point at data that has not reached
  // the disk.
  const bool written = WriteAll(fd, store.Serialize()) && ::fsync(fd) == 0;
  // The close that follows may overwrite errno, and the message should report the failed write.
  const int savedErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), file_.c_str()) != 0) {
    if (!written) errno = savedErrno;
    if (error) *error = ErrnoText("cannot write", file_);
    ::unlink(temp.c_str());
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

}  // namespace tellan
