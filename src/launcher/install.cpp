#include "launcher/install.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>

#include "launcher/install_content.h"
#include "launcher/settings.h"
#include "text/ascii.h"
#include "dos/devices.h"

namespace ascii = platform::ascii;

namespace launcher {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrinterConfigPath = "PAK/dorv.pcd";

// Program file names in the program directory and the binaries they stand for.
struct ProgramLink {
  const char* dos_name;
  const char* binary;
};
// Two names may share a binary: CHOOSER.EXE and INTAKE.EXE both link to chooser.
constexpr ProgramLink kPrograms[] = {
    {"OWL.EXE", "owl"},         {"POWL.EXE", "powl"},       {"CHOOSER.EXE", "chooser"},
    {"INTAKE.EXE", "chooser"},  {"PAGEOUT.COM", "pageout"},
};

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, as it would match everywhere and
  // the loop would not end.
  for (auto p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

mode_t current_umask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// Each line keeps its newline, so joining the pieces gives back the exact input; only the last may
// lack one. The views point into the text, which must outlive them.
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
  // lpr takes the job name after -J, lp after -t.
  return "print:" + command + " -o cpi=12 -o lpi=8" + title + std::string(platform::devices::kJobPlaceholder);
}

std::string queue_printer_first(std::string_view pcd) {
  const std::vector<std::string_view> lines = lines_of(pcd);
  // Lines that begin with a blank are comments; '*' lines end the printer
  // table, the settings, each definition, and (a '*' of its own) the list
  // of definitions. A definition's second T line is its device.
  std::vector<std::size_t> table;  // the printer table's N lines
  // Counts the '*' lines passed: 0 is the printer table, 1 the settings, 2 the first definition,
  // so a definition's number is group - 1.
  int group = 0;
  int t_lines = 0;
  bool empty_group = true;
  int queue_definition = 0;
  for (std::size_t i = 0; i < lines.size() && !queue_definition; ++i) {
    const std::string_view line = ascii::trim(lines[i]);
    if (lines[i].empty() || lines[i][0] == ' ' || line.empty()) continue;
    if (line[0] == '*') {
      // Two '*' lines with nothing but comments between them end the list; what follows is not
      // searched.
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
  // An entry without a number reads as 0. That can equal queue_definition only when no queue was
  // found, and then the text is returned unchanged anyway.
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
    // The chosen line is left out of its old place because it is added before table[0]. The two
    // are different lines, since at is above 0 here.
    if (i == table[at]) continue;
    if (i == table[0]) {
      // Both added lines begin with a blank, which makes them comments by the rule above.
      out += "  trove init found a system print queue: its printer (definition " +
             std::to_string(queue_definition) + ") is\n  listed first here, so it is printer 1.\n";
      // This line brings its own newline: a definition was found further down, so it cannot be the
      // last line of the text.
      out += lines[table[at]];
    }
    out += lines[i];
  }
  return out;
}

std::string find_print_command() {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  // The whole PATH is searched for lp before lpr is tried, so lp wins even when lpr stands in an
  // earlier directory.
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
  // Where the /proc link cannot be read, the current directory stands in.
  return ec ? fs::current_path() : self.parent_path();
}

namespace {

// The directories of the layout: the data folders, which every reviewer of
// a shared installation writes, and those whose files the programs run or
// obey, which only the installation's owner may change.
constexpr const char* kDataDirectories[] = {"DATA", "DEFAULTS", "DOCS",    "SKETCH", "ADDENDA", "TEXT",
                                            "COM",  "COPY",     "ARCHIVE", "OUTPUT", "PHOTOS"};
constexpr const char* kOwnerDirectories[] = {"PAK", "PROGRAMS"};

bool is_data_file(std::string_view path) {
  for (const char* d : kDataDirectories)
    if (path.size() > std::strlen(d) && path.substr(0, std::strlen(d)) == d && path[std::strlen(d)] == '/') return true;
  return false;
}

// The modes of the layout: owner-only writable, unless shared.
struct Layout {
  std::optional<gid_t> group;  // --shared GROUP
  mode_t umask_now = 022;

  mode_t file_mode(std::string_view path) const {
    if (!group) return 0666 & ~umask_now & ~(is_data_file(path) ? 0 : 022);
    return is_data_file(path) ? 0660 : 0640;
  }
  mode_t directory_mode(bool data) const {
    if (!group) return 0777 & ~umask_now & ~(data ? 0 : 022);
    return data ? 02770 : 0750;
  }
};

// The file as trove writes it now, and the forms an earlier trove may have
// written it in (with or without a system print queue): a file that is
// byte for byte the start of one of them was cut short.
struct ContentForms {
  std::string path;  // relative, '/'-separated
  std::string bytes;
  std::vector<std::string> forms;
};

std::string settings_text(std::string_view template_text, const std::string& print_target) {
  return replace_all(std::string(template_text), "@PRINT_TARGET@", print_target);
}

std::vector<ContentForms> content_forms(const std::string& print_command) {
  std::vector<ContentForms> out;
  for (const auto& f : install_content()) {
    ContentForms c;
    c.path = std::string(f.path);
    if (f.path == kSettingsFile) {
      c.bytes = settings_text(f.bytes, print_queue_target(print_command));
      for (const char* command : {"", "lp", "lpr"}) c.forms.push_back(settings_text(f.bytes, print_queue_target(command)));
    } else if (f.path == kPrinterConfigPath) {
      c.bytes = print_command.empty() ? std::string(f.bytes) : queue_printer_first(f.bytes);
      c.forms = {std::string(f.bytes), queue_printer_first(f.bytes)};
    } else {
      c.bytes = std::string(f.bytes);
      c.forms = {c.bytes};
    }
    out.push_back(std::move(c));
  }
  // The settings file last: its presence marks a complete installation.
  std::stable_partition(out.begin(), out.end(), [](const ContentForms& c) { return c.path != kSettingsFile; });
  return out;
}

// How long the file that is there is, when it is the start of what trove
// writes and was cut short writing it: empty, or cut within a line of a
// text (a user who shortens a text by hand ends it at a line end). Null
// when it is complete, or is the user's.
std::optional<std::size_t> cut_short(const fs::path& p, const ContentForms& c) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::size_t longest = 0;
  for (const std::string& f : c.forms) longest = std::max(longest, f.size());
  if (static_cast<std::uintmax_t>(st.st_size) >= longest) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  std::string have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return std::nullopt;
  for (const std::string& f : c.forms) {
    if (have.size() >= f.size() || f.compare(0, have.size(), have) != 0) continue;
    const bool text = f.find('\0') == std::string::npos;
    if (have.empty() || !text || have.back() != '\n') return have.size();
  }
  return std::nullopt;
}

// ".~NAME.EXT." and six hexadecimal digits: a save's temporary file, as
// the programs name theirs.
std::string temp_prefix(const fs::path& target) { return ".~" + target.filename().string() + "."; }

bool is_temp_of(const std::string& name, const std::string& prefix) {
  return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// What an interrupted write of the target left beside it (a write under
// way holds its temporary file locked, and keeps it).
void remove_interrupted_writes(const fs::path& target) {
  const std::string prefix = temp_prefix(target);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(target.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (!is_temp_of(name, prefix)) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(e.path().c_str());
    ::close(fd);
  }
}

void sync_directory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes the file as a save writes it: a temporary file beside it, written
// whole and flushed, then put in its place, so that an install cut off at
// any moment leaves the file either whole or not there. With replace
// false a file already there (another trove made it meanwhile) is kept.
bool write_whole(const fs::path& target, std::string_view bytes, mode_t mode, std::optional<gid_t> group, bool replace,
                 std::string& error) {
  remove_interrupted_writes(target);
  static std::mt19937 random{std::random_device{}()};
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%06X", static_cast<unsigned>(random() & 0xFFFFFF));
    temp = target.parent_path() / (temp_prefix(target) + suffix);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = "cannot write " + target.string() + ": " + std::strerror(errno);
    return false;
  }
  ::flock(fd, LOCK_EX);  // a write under way: no other trove takes it for a leftover
  const auto fail = [&](int err) {
    error = "cannot write " + target.string() + ": " + std::strerror(err);
    ::unlink(temp.c_str());
    ::close(fd);
    return false;
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  if (group && ::fchown(fd, static_cast<uid_t>(-1), *group) != 0) return fail(errno);
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return fail(errno);
  if (replace) {
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  } else if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without it: a link fails as well where a file is.
      if (::link(temp.c_str(), target.c_str()) != 0 && errno != EEXIST) return fail(errno);
    } else if (errno != EEXIST) {
      return fail(errno);
    }
    ::unlink(temp.c_str());
  }
  ::close(fd);
  sync_directory(target.parent_path());
  return true;
}

std::string repaired_text(const std::string& path, std::size_t had, std::size_t whole) {
  return path + " was cut short (" + std::to_string(had) + " of " + std::to_string(whole) +
         " bytes, an installation interrupted while it was written): written again";
}

// Makes a directory of the layout with its mode (and group); one that is
// there already keeps its own unless the layout is shared.
bool make_directory(const fs::path& dir, mode_t mode, const Layout& layout, std::string& error) {
  std::error_code ec;
  const bool made = fs::create_directory(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  if (!made && !layout.group) return true;
  if (layout.group && ::chown(dir.c_str(), static_cast<uid_t>(-1), *layout.group) != 0) {
    error = "cannot give " + dir.string() + " to the group: " + std::strerror(errno);
    return false;
  }
  if (::chmod(dir.c_str(), mode) != 0) {
    error = "cannot set the mode of " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool in_group(gid_t gid) {
  if (::geteuid() == 0 || ::getegid() == gid) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(n, 0), gid) != groups.begin() + std::max(n, 0);
}

}  // namespace

// Whether a file of the installation content is whole where it stands (or
// not there, or the user's): asked at every start, so for most files from
// their size alone; the settings and the printer configuration, which have
// forms of their own, are compared with them.
bool whole_in_place(const fs::path& dir, const ContentFile& f) {
  const fs::path target = dir / fs::path(std::string(f.path));
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if (f.path != kSettingsFile && f.path != kPrinterConfigPath)
    return static_cast<std::uintmax_t>(st.st_size) >= f.bytes.size();
  ContentForms c;
  if (f.path == kSettingsFile)
    for (const char* command : {"", "lp", "lpr"}) c.forms.push_back(settings_text(f.bytes, print_queue_target(command)));
  else
    c.forms = {std::string(f.bytes), queue_printer_first(f.bytes)};
  return !cut_short(target, c);
}

std::vector<std::string> repair_installation(const fs::path& dir) {
  std::vector<std::string> said;
  if (std::all_of(install_content().begin(), install_content().end(),
                  [&](const ContentFile& f) { return whole_in_place(dir, f); }))
    return said;
  const Layout layout{std::nullopt, current_umask()};
  for (const ContentForms& c : content_forms(find_print_command())) {
    const fs::path target = dir / fs::path(c.path);
    const auto had = cut_short(target, c);
    if (!had) continue;
    struct stat st;
    const bool known = ::stat(target.c_str(), &st) == 0;
    std::string error;
    const mode_t mode = known ? (st.st_mode & 0777 & ~(is_data_file(c.path) ? 0 : 022)) : layout.file_mode(c.path);
    if (write_whole(target, c.bytes, mode, std::nullopt, true, error))
      said.push_back(repaired_text(c.path, *had, c.bytes.size()));
    else
      said.push_back(error);
  }
  return said;
}

InitResult init_installation(const fs::path& dir, const fs::path& binary_dir, const InitOptions& options) {
  InitResult r;
  std::error_code ec;
  if (fs::exists(dir / kSettingsFile)) {
    r.message = dir.string() + " already holds an installation (" + kSettingsFile + "); nothing was changed.";
    return r;
  }
  Layout layout{std::nullopt, current_umask()};
  if (options.shared_group) {
    const group* g = ::getgrnam(options.shared_group->c_str());
    if (!g) {
      r.message = "there is no group " + *options.shared_group + " here (groupadd " + *options.shared_group +
                  " makes one; its members are the reviewers); nothing was laid out.";
      return r;
    }
    layout.group = g->gr_gid;
    if (!in_group(g->gr_gid)) {
      r.message = "you are not a member of the group " + *options.shared_group +
                  ", so its files cannot be given to it; nothing was laid out.";
      return r;
    }
  }
  const bool completing = fs::exists(dir) && !fs::is_empty(dir, ec);
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (ec) {
    r.message = "cannot create " + dir.parent_path().string() + ": " + ec.message();
    return r;
  }
  std::string error;
  bool ok = make_directory(dir, layout.directory_mode(false), layout, error);
  for (const char* d : kDataDirectories) ok = ok && make_directory(dir / d, layout.directory_mode(true), layout, error);
  for (const char* d : kOwnerDirectories) ok = ok && make_directory(dir / d, layout.directory_mode(false), layout, error);
  if (!ok) {
    r.message = error;
    return r;
  }
  // Files an earlier, interrupted install left whole stay; those it cut
  // short are written again; any other the user made stays as it is.
  const std::string print = find_print_command();
  std::vector<std::string> repaired;
  std::vector<ContentForms> files = content_forms(print);
  const auto settings = files.end() - 1;
  for (auto f = files.begin(); f != files.end(); ++f) {
    if (f == settings) break;
    const fs::path target = dir / fs::path(f->path);
    if (!make_directory(target.parent_path(), layout.directory_mode(is_data_file(f->path)), layout, error)) {
      r.message = error;
      return r;
    }
    const auto had = cut_short(target, *f);
    if (!had && fs::exists(fs::symlink_status(target))) continue;
    if (!write_whole(target, f->bytes, layout.file_mode(f->path), layout.group, had.has_value(), error)) {
      r.message = error;
      return r;
    }
    if (had) repaired.push_back(repaired_text(f->path, *had, f->bytes.size()));
  }
  std::string linked;
  for (const auto& p : kPrograms) {
    const fs::path bin = binary_dir / p.binary;
    const fs::path link = dir / "PROGRAMS" / p.dos_name;
    if (!fs::exists(bin) || fs::exists(fs::symlink_status(link))) continue;
    fs::create_symlink(fs::absolute(bin), link, ec);
    if (ec && ec != std::errc::file_exists) {
      r.message = "cannot link " + link.string() + ": " + ec.message();
      return r;
    }
    linked += std::string(linked.empty() ? "" : ", ") + p.dos_name;
  }
  // The settings file last: its presence marks a complete installation.
  const auto had = cut_short(dir / kSettingsFile, *settings);
  if (!write_whole(dir / kSettingsFile, settings->bytes, layout.file_mode(kSettingsFile), layout.group, had.has_value(),
                   error)) {
    r.message = error;
    return r;
  }
  if (had) repaired.push_back(repaired_text(kSettingsFile, *had, settings->bytes.size()));
  r.ok = true;
  r.repaired = repaired;
  r.message = std::string(completing ? "Installation completed in " : "New installation in ") + dir.string() +
              " (programs: " + (linked.empty() ? "as they were" : linked) + "; printer: " +
              (print.empty() ? "OUTPUT/PRN.PRN" : "the print queue through " + print + ", printer 1") +
              (layout.group ? "; shared by the group " + *options.shared_group : "") + ").";
  return r;
}

}  // namespace launcher
