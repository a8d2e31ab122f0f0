#pragma once
// A fresh, empty per-user data folder for one test: XDG_DATA_HOME and HOME point into a new
// temporary folder while the object lives, and are restored (and the folder removed) after.
#include <filesystem>
#include <optional>
#include <stdlib.h>
#include <string>

namespace tellan::testing {

class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tellan-auto-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    Save("HOME", savedHome_);
    Save("XDG_DATA_HOME", savedXdg_);
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  ~TempHome() {
    Restore("HOME", savedHome_);
    Restore("XDG_DATA_HOME", savedXdg_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path registry() const { return root_ / "data" / "tellan" / "registry"; }

 private:
  static void Save(const char* name, std::optional<std::string>& saved) {
    if (const char* v = ::getenv(name)) saved = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& saved) {
    if (saved)
      ::setenv(name, saved->c_str(), 1);
    else
      ::unsetenv(name);
  }

  std::filesystem::path root_;
  std::optional<std::string> savedHome_;
  std::optional<std::string> savedXdg_;
};

}  // namespace tellan::testing
