#pragma once
// The per-user registry: a small tree of keys with named string values, kept in one text file,
// standing in for the platform's class registry (what HKEY_CLASSES_ROOT holds for a user).
//
// RegistryStore is the tree in memory. Key paths are backslash-separated ("CLSID\{...}\ProgID")
// and compare case-insensitively (ASCII), as registry keys do; value names likewise; the empty
// value name is the key's default value. Registry is the file: $XDG_DATA_HOME/tellan/registry,
// or ~/.local/share/tellan/registry when XDG_DATA_HOME is unset, empty or not absolute.
//
// File format, UTF-8:
//
//   tellan-registry 1
//   [CLSID\{8C1E3B5A-0F2D-4E61-9A47-1D2C3B4A5F60}]
//   @="TellanLib200 Control"
//   [CLSID\{8C1E3B5A-0F2D-4E61-9A47-1D2C3B4A5F60}\InprocServer32]
//   @="/usr/lib/libtellanlib200.so"
//   "ThreadingModel"="Apartment"
//
// A key line is the path in brackets; a value line is @ (the default value) or a quoted name,
// '=', and a quoted value (quoted_text.h); empty lines and lines starting with '#' or ';' are
// comments. Reading is lenient, since the file is shared by every program of the user: lines
// that do not parse are skipped, the rest is kept. Writing is not: a file with a line that does
// not parse (a bad escape, a newer format, bytes that are no registry at all) is never rewritten,
// since the rewritten file would lose that line and whatever another program kept in it; the
// update fails and names the line. Writing replaces the file atomically (a temporary file in the
// same folder, flushed, then renamed) under an exclusive lock on "registry.lock", so concurrent
// writers never lose each other's changes and a reader sees the old or the new file, never a
// mix.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tellanlib200/automation/hresult.h"

namespace tellan {

class RegistryStore {
 public:
  // Creates the key and any missing parent keys. Throws std::invalid_argument for a path with an
  // empty component or a control character.
  void CreateKey(std::string_view path);
  // Creates the key as needed and sets the value ("" = default value).
  void SetValue(std::string_view path, std::string_view name, std::string_view value);
  std::optional<std::string> GetValue(std::string_view path, std::string_view name = "") const;
  bool KeyExists(std::string_view path) const;
  // Removes the key, its values and every key below it. False when it did not exist.
  bool DeleteTree(std::string_view path);
  // Names of the keys directly below `path` ("" = the top level), as written.
  std::vector<std::string> SubKeys(std::string_view path) const;

  std::string Serialize() const;
  // Reads what parses; the 1-based numbers of the lines that do not (and of the value lines lost
  // with a bad key line) go to `badLines` when given.
  static RegistryStore Parse(std::string_view text, std::vector<std::size_t>* badLines = nullptr);

 private:
  struct Less {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
  };
  struct Key {
    std::string path;  // as first written
    std::map<std::string, std::pair<std::string, std::string>, Less>
        values;  // name -> (name, value)
  };
  std::map<std::string, Key, Less> keys_;
};

class Registry {
 public:
  explicit Registry(std::filesystem::path file) : file_(std::move(file)) {}
  // The user's registry at its default place.
  static Registry Default();
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& path() const { return file_; }

  // The registry's content; an absent file is an empty registry. On a file that exists but cannot
  // be read, returns REGDB_E_READREGDB and a text in `error`.
  HRESULT Load(RegistryStore& store, std::string* error = nullptr) const;
  // S_OK when the file reads whole (or is absent); REGDB_E_READREGDB, with the reason in
  // `error`, when it cannot be read or holds a line that does not parse, so that Update would
  // refuse to rewrite it.
  HRESULT CheckWhole(std::string* error = nullptr) const;
  // Loads, lets `change` edit the tree, and writes it back, all under the lock. Nothing is
  // written when `change` fails (its code is returned) or the file cannot be read, or read
  // whole: REGDB_E_READREGDB, with the first line that does not parse named in `error`. Returns
  // REGDB_E_WRITEREGDB when the new file cannot be written.
  HRESULT Update(const std::function<HRESULT(RegistryStore&)>& change,
                 std::string* error = nullptr);

 private:
  HRESULT LoadText(std::string& text, std::string* error) const;
  // Parses `text`; REGDB_E_READREGDB, naming the first line that does not parse, unless whole.
  HRESULT ParseWhole(std::string_view text, RegistryStore& store, std::string* error) const;

  std::filesystem::path file_;
};

}  // namespace tellan
