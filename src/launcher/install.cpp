#include "launcher/install.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "launcher/install_content.h"
#include "launcher/settings.h"
#include "platform/ascii.h"
#include "platform/devices.h"

namespace ascii = platform::ascii;

namespace launcher {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrinterConfigPath = "PAK/dorv.pcd";

// Directories of the path table (and the outputs, programs and photos).
constexpr const char* kDirectories[] = {"DATA", "DEFAULTS", "DOCS", "SKETCH", "ADDENDA", "TEXT", "PAK",
                                        "COM", "COPY", "ARCHIVE", "OUTPUT", "PROGRAMS", "PHOTOS"};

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

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::size_t n = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

}  // namespace

std::string print_queue_target(const std::string& command) {
  if (command.empty()) return "file:OUTPUT/PRN.PRN";
  // The pages are up to 85 columns and 75 rows: at 12 characters and 8
  // lines an inch they fit a sheet, which the queue's 10 and 6 do not.
  const std::string title = command == "lpr" ? " -J " : " -t ";
  return "print:" + command + " -o cpi=12 -o lpi=8" + title + std::string(platform::devices::kJobPlaceholder);
}

std::string queue_printer_first(std::string_view pcd) {
  const std::vector<std::string_view> lines = lines_of(pcd);
  // Lines that begin with a blank are comments; '*' lines end the printer
  // table, the settings, each definition, and (a '*' of its own) the list
  // of definitions. A definition's second T line is its device.
  std::vector<std::size_t> table;  // the printer table's N lines
  int group = 0;
  int t_lines = 0;
  bool empty_group = true;
  int queue_definition = 0;
  for (std::size_t i = 0; i < lines.size() && !queue_definition; ++i) {
    const std::string_view line = ascii::trim(lines[i]);
    if (lines[i].empty() || lines[i][0] == ' ' || line.empty()) continue;
    if (line[0] == '*') {
      if (group >= 2 && empty_group) break;
      ++group;
      t_lines = 0;
      empty_group = true;
      continue;
    }
    empty_group = false;
    if (group == 0 && line[0] == 'N') table.push_back(i);
    if (group >= 2 && line[0] == 'T' && ++t_lines == 2) {
      const std::string device = ascii::upper_text(ascii::trim(line.substr(1)));
      if (device == "PRN" || device == "PRN:") queue_definition = group - 1;
    }
  }
  auto definition_of = [&](std::size_t i) { return std::atoi(std::string(ascii::trim(lines[i].substr(1))).c_str()); };
  std::size_t at = table.size();
  for (std::size_t k = 0; k < table.size(); ++k)
    if (definition_of(table[k]) == queue_definition) {
      at = k;
      break;
    }
  if (!queue_definition || at == table.size() || at == 0) return std::string(pcd);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == table[at]) continue;
    if (i == table[0]) {
      out += "  trove init found a system print queue: its printer (definition " +
             std::to_string(queue_definition) + ") is\n  listed first here, so it is printer 1.\n";
      out += lines[table[at]];
    }
    out += lines[i];
  }
  return out;
}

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
  const std::string print_target = print_queue_target(print);
  const ContentFile* settings = nullptr;
  for (const auto& f : install_content()) {
    if (f.path == kSettingsFile) {
      settings = &f;
      continue;
    }
    const fs::path target = dir / fs::path(std::string(f.path));
    fs::create_directories(target.parent_path(), ec);
    const std::string bytes = !print.empty() && f.path == kPrinterConfigPath ? queue_printer_first(f.bytes)
                                                                             : std::string(f.bytes);
    if (!write_new_file(target, bytes)) {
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
              (print.empty() ? "OUTPUT/PRN.PRN" : "the print queue through " + print + ", printer 1") + ").";
  return r;
}

}  // namespace launcher
