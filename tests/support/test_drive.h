#pragma once
// Host files and DOS drives for tests: a temporary directory that goes with
// everything in it, the same directory mapped as drive C: (and more drives
// below it), and whole host files read and written as bytes.
//
//   owl_test::TempDrive drive{"docs", {"DOCS", "DATA"}};  // C:\DOCS, C:\DATA
//   drive.write("DOCS/A-1-3.OWD", bytes);
//   EXPECT_EQ(owl_test::slurp(drive / "DATA" / "SMITH.OWL"), expected);
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "dos/dos.h"

namespace owl_test {

namespace fs = std::filesystem;

// The whole host file as bytes; empty when it cannot be read.
inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes the bytes as the whole host file, making its directory first.
inline void write_file(const fs::path& p, std::string_view bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A shell script with the given body that its owner may run; returns p.
inline fs::path write_script(const fs::path& p, std::string_view body) {
  write_file(p, "#!/bin/sh\n" + std::string(body) + "\n");
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// A fresh directory under the system's temporary directory, its name unique
// to the process and the object ("owl-<tag>-<pid>-<n>"), removed with all
// it holds when the object goes, even where a test took permissions away.
class TempDir {
 public:
  explicit TempDir(std::string_view tag = "test") : path_(unique_path(tag)) {
    remove_tree(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { remove_tree(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  operator const fs::path&() const { return path_; }
  fs::path operator/(const fs::path& relative) const { return path_ / relative; }

  // Directories below this one, with their parents.
  void make_dirs(std::initializer_list<fs::path> relatives) const {
    for (const fs::path& r : relatives) fs::create_directories(path_ / r);
  }
  void write(const fs::path& relative, std::string_view bytes) const { write_file(path_ / relative, bytes); }
  std::string read(const fs::path& relative) const { return slurp(path_ / relative); }
  bool exists(const fs::path& relative) const { return fs::exists(path_ / relative); }

 private:
  static fs::path unique_path(std::string_view tag) {
    static int serial = 0;
    return fs::temp_directory_path() /
           ("owl-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  }
  // Gives the owner back what a test may have taken (a directory that
  // cannot be written or entered cannot be emptied), without following links.
  static void allow_owner(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    if (ec || fs::is_symlink(st) || !fs::exists(st)) return;
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
    if (!fs::is_directory(st)) return;
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) allow_owner(it->path());
  }
  static void remove_tree(const fs::path& p) {
    std::error_code ec;
    if (fs::remove_all(p, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
    allow_owner(p);
    fs::remove_all(p, ec);
  }

  fs::path path_;
};

// A temporary directory mapped as drive C:, with C: the current drive at its
// root. map() adds drives (or moves C:) to directories below it. The drive
// map and the current drive the test found are put back when it goes.
class TempDrive : public TempDir {
 public:
  explicit TempDrive(std::string_view tag = "drive", std::initializer_list<fs::path> dirs = {})
      : TempDir(tag), saved_map_(platform::dos::drive_map()), saved_drive_(platform::dos::current_drive()) {
    make_dirs(dirs);
    platform::dos::set_drive_map({{'C', path()}});
    platform::dos::set_current_drive('C');
    platform::dos::change_directory("C:\\");
  }
  ~TempDrive() {
    platform::dos::set_drive_map(saved_map_);
    platform::dos::set_current_drive(saved_drive_);
  }

  // Maps the drive letter to the directory below this one (made when
  // missing; empty: this directory itself), keeping the other drives.
  TempDrive& map(char letter, const fs::path& relative = {}) {
    std::map<char, fs::path> drives = platform::dos::drive_map();
    const fs::path root = relative.empty() ? path() : path() / relative;
    fs::create_directories(root);
    drives[letter] = root;
    platform::dos::set_drive_map(drives);
    return *this;
  }

 private:
  std::map<char, fs::path> saved_map_;
  char saved_drive_;
};

}  // namespace owl_test
