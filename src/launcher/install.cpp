#include "launcher/install.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "launcher/install_content.h"
#include "launcher/settings.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

// Directories of the path table (and the outputs and programs).
constexpr const char* kDirectories[] = {"DATA", "DEFAULTS", "DOCS", "SKETCH", "ADDENDA", "TEXT", "PAK",
                                        "COM", "COPY", "ARCHIVE", "OUTPUT", "PROGRAMS"};

// Program file names in the program directory and the binaries they stand for.
struct ProgramLink {
  const char* dos_name;
  const char* binary;
};
constexpr ProgramLink kPrograms[] = {
    {"OWL.EXE", "owl"},         {"POWL.EXE", "powl"},       {"CHOOSER.EXE", "chooser"},
    {"INTAKE.EXE", "chooser"},  {"PAGEOUT.COM", "pageout"},
};

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (auto p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

bool write_new_file(const fs::path& p, std::string_view bytes) {
  if (fs::exists(p)) return true;
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

std::string find_print_command() {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  for (const char* cmd : {"lp", "lpr"}) {
    std::istringstream dirs(path);
    std::string d;
    while (std::getline(dirs, d, ':')) {
      if (d.empty()) continue;
      const fs::path candidate = fs::path(d) / cmd;
      if (::access(candidate.c_str(), X_OK) == 0) return cmd;
    }
  }
  return {};
}

fs::path own_binary_dir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

InitResult init_installation(const fs::path& dir, const fs::path& binary_dir) {
  InitResult r;
  std::error_code ec;
  if (fs::exists(dir / kSettingsFile)) {
    r.message = dir.string() + " already holds an installation (" + kSettingsFile + "); nothing was changed.";
    return r;
  }
  fs::create_directories(dir, ec);
  if (ec) {
    r.message = "cannot create " + dir.string() + ": " + ec.message();
    return r;
  }
  for (const char* d : kDirectories) {
    fs::create_directories(dir / d, ec);
    if (ec) {
      r.message = "cannot create " + (dir / d).string() + ": " + ec.message();
      return r;
    }
  }
  const std::string print = find_print_command();
  const std::string print_target = print.empty() ? "file:OUTPUT/PRN.PRN" : "print:" + print;
  const ContentFile* settings = nullptr;
  for (const auto& f : install_content()) {
    if (f.path == kSettingsFile) {
      settings = &f;
      continue;
    }
    const fs::path target = dir / fs::path(std::string(f.path));
    fs::create_directories(target.parent_path(), ec);
    if (!write_new_file(target, f.bytes)) {
      r.message = "cannot write " + target.string();
      return r;
    }
  }
  // The settings file last: its presence marks a complete installation.
  if (!settings || !write_new_file(dir / kSettingsFile,
                                   replace_all(std::string(settings->bytes), "@PRINT_TARGET@", print_target))) {
    r.message = "cannot write " + (dir / kSettingsFile).string();
    return r;
  }
  std::string linked;
  for (const auto& p : kPrograms) {
    const fs::path bin = binary_dir / p.binary;
    const fs::path link = dir / "PROGRAMS" / p.dos_name;
    if (!fs::exists(bin) || fs::exists(fs::symlink_status(link))) continue;
    fs::create_symlink(fs::absolute(bin), link, ec);
    if (ec) {
      r.message = "cannot link " + link.string() + ": " + ec.message();
      return r;
    }
    linked += std::string(linked.empty() ? "" : ", ") + p.dos_name;
  }
  r.ok = true;
  r.message = "New installation in " + dir.string() + " (programs: " + linked + "; printer: " +
              (print.empty() ? "OUTPUT/PRN.PRN" : "the print queue through " + print) + ").";
  return r;
}

}  // namespace launcher
