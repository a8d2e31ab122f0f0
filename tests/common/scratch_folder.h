#pragma once
// A private folder for one test's files, made by mkdtemp: a new unguessable name, created
// exclusively with mode 0700, so nobody else can have prepared it (or a link in its place) for
// the test to write into and remove, nor read what the test leaves there. Removed, with what it
// holds, when the object goes.
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tellan::test {

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "tellan-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Whether `folder` is private to this user: a folder of ours that nobody else may enter.
inline bool IsPrivateFolder(const std::filesystem::path& folder) {
  struct stat st = {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 0777) == 0700;
}

}  // namespace tellan::test
