// Drives, current directories, DOS paths and their host counterparts, and
// the directory-level services (delete, rename, attributes, free space).
#include "dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "text/ascii.h"
#include "text/cp437.h"
#include "dos/devices.h"
#include "dos/dos_internal.h"

namespace platform::dos {

namespace fs = std::filesystem;

namespace {

// Maps DOS drives and paths onto host directories and carries out the directory-level services
// there. A path goes through canonical(), which makes it absolute, upper-case and 8.3, then
// through detail::lookup(), which walks the host directories name by name, and through
// detail::inside() when a link was met. Services that remove, rename or create names then work
// from a descriptor of the parent directory. This structure is the state they share for the whole
// process: drive roots, current directories, overrides and the last error. The services report
// failure by a false or null result and leave the reason here; success does not reset it, so read
// it right after a failure.
struct Drives {
  bool mapped = false;  // until a map is set, C: is the host's current directory
  // Keyed by upper-case letter; set_drive_map() stores absolute, normalized paths where the host
  // can make them so.
  std::map<char, fs::path> roots;
  std::map<char, fs::path> unmapped_view;  // what drive_map() shows before that
  std::map<char, std::string> curdirs;     // "\" or "\DATA\REVIEWS"
  char current = 'C';
  // A letter found here is answered by free_space() without asking the host.
  std::map<char, std::uint32_t> free_override;
  std::map<char, bool> remote_override;
  int error = 0;
  // The errno behind the error, or 0 when the refusal came from a DOS rule and no host call
  // failed.
  int host_error = 0;
  std::string error_detail;
};

Drives& drives() {
  static Drives d;
  return d;
}

// Holds the hidden, system and archive bits as hexadecimal text. Read-only and directory are not
// kept in it: they come from the host's mode bits.
constexpr const char* kAttributeName = "user.DOSATTRIB";

// Characters DOS refuses in a file name; '?' and '*' are left to patterns.
bool bad_name_char(unsigned char c) {
  // Bytes from 0x80 up pass, since they are characters of the PC set that host_name() can spell on
  // the host.
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '"': case '+': case ',': case '/': case ':': case ';': case '<': case '=': case '>': case '[': case '\\':
    case ']': case '|': case ' ':
      return true;
    default:
      return false;
  }
}

// One path component cut to 8.3 and upper-cased; null when DOS would refuse it.
std::optional<std::string> cut_83(std::string_view comp) {
  // Cuts at the first dot: "reviews1994.text" becomes "REVIEWS1.TEX", and "NAME." becomes "NAME".
  // A second dot is refused, so "." and ".." must be handled before this is called, as canonical()
  // does.
  const auto dot = comp.find('.');
  std::string name(comp.substr(0, dot));
  std::string ext(dot == std::string_view::npos ? std::string_view() : comp.substr(dot + 1));
  if (ext.find('.') != std::string::npos) return std::nullopt;
  if (name.empty() && ext.empty()) return std::nullopt;
  // The whole name is checked before it is cut, so a forbidden character beyond the eighth place
  // still refuses it.
  for (char c : name + ext)
    if (bad_name_char(static_cast<unsigned char>(c))) return std::nullopt;
  if (name.size() > 8) name.resize(8);
  if (ext.size() > 3) ext.resize(3);
  std::string out = name;
  if (!ext.empty()) out += "." + ext;
  for (char& c : out) c = ascii::upper(c);
  return out;
}

// Empty parts vanish, so "\A\\B\" gives A and B, and "\" gives an empty list, which the callers
// take as the root.
std::vector<std::string> split_components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

bool has_wildcard(std::string_view s) { return s.find_first_of("?*") != std::string_view::npos; }

// The common start of the services that need something already there. On success st describes what
// the path leads to, with links followed; otherwise the error is set. A device name counts as not
// found here, whereas detail::host_path() would say access denied.
std::optional<fs::path> existing_host(std::string_view dos_path, struct stat& st) {
  if (devices::device_of(dos_path)) {
    detail::fail(kFileNotFound);
    return std::nullopt;
  }
  detail::LookupInfo info;
  auto host = detail::host_path(dos_path, &info);
  if (!host) return std::nullopt;
  if (!detail::stat_found(*host, info, st)) {
    detail::fail(detail::missing_error(*host, info));
    return std::nullopt;
  }
  return host;
}

// The directory that holds a host path, opened beneath its drive (links
// on the way followed only where a write may follow them), and the name in
// it: what unlinkat, renameat and mkdirat work on, so that nothing outside
// that directory is touched whatever the names do meanwhile.
struct Parent {
  // Owned by this object, hence no copies. It is -1 when the directory could not be opened, and
  // the error is then already set, so callers just return false.
  int fd = -1;
  std::string name;
  explicit Parent(const fs::path& host) : name(host.filename().string()) {
    bool refused = false;
    fd = detail::open_directory(host.parent_path(), detail::Links::kTrusted, &refused);
    if (fd < 0) detail::fail_errno(errno);
  }
  ~Parent() {
    if (fd >= 0) ::close(fd);
  }
  Parent(const Parent&) = delete;
  Parent& operator=(const Parent&) = delete;
  bool ok() const { return fd >= 0; }
};

}  // namespace

// ---- errors ---------------------------------------------------------------

int last_error() { return drives().error; }
// Clears the host's errno and detail as well, so that neither outlives the error it belonged to.
// Whoever wants to keep an errno must store it after this call.
void set_last_error(int e) {
  drives().error = e;
  drives().host_error = 0;
  drives().error_detail.clear();
}
int last_errno() { return drives().host_error; }
// Prefers the host's own words, which say more than the DOS code when several errno values share
// one code.
std::string last_error_words() {
  if (const int err = last_errno()) return std::strerror(err);
  return error_text(last_error());
}
const std::string& last_error_detail() { return drives().error_detail; }
void set_last_error_detail(std::string detail) { drives().error_detail = std::move(detail); }

std::string error_text(int e) {
  switch (e) {
    case kOk: return "No error";
    case kInvalidFunction: return "Invalid function";
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Path not found";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "Access denied";
    case kInvalidHandle: return "Invalid handle";
    case kNotEnoughMemory: return "Insufficient memory";
    case kInvalidDrive: return "Invalid drive";
    case kNotSameDevice: return "Not same device";
    case kNoMoreFiles: return "No more files";
    case kWriteProtected: return "Write protected";
    case kNotReady: return "Device not ready";
    case kOutOfPaper: return "Printer out of paper";
    case kWriteFault: return "Write fault";
    case kReadFault: return "Read fault";
    case kGeneralFailure: return "General failure";
    case kSharingViolation: return "Sharing violation";
    case kLockViolation: return "Lock violation";
    case kDiskFull: return "Disk full";
    case kFileExists: return "File exists";
    case kFileTooLarge: return "File too large";
    default: return "Error " + std::to_string(e);
  }
}

namespace detail {

// Returns false so that a bool service can write "return fail(...)". A service returning an
// optional number must return nullopt separately: false would convert to a present value of 0.
bool fail(int dos_error) {
  set_last_error(dos_error);
  return false;
}

// The errno goes in second, because set_last_error() resets it to 0.
bool fail_host(int dos_error, int err) {
  set_last_error(dos_error);
  drives().host_error = err;
  return false;
}

bool fail_errno(int err, int fallback) { return fail_host(error_from_errno(err, fallback), err); }

// Several host errors fold into one DOS code, so the result cannot be turned back into an errno;
// fail_errno() stores both.
int error_from_errno(int err, int fallback) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kAccessDenied;
    case EROFS: return kWriteProtected;
    case EEXIST: return kFileExists;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    // A used-up quota and a file over the size limit read as a full disk too.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case ENOMEM: return kNotEnoughMemory;
    case EBADF: return kInvalidHandle;
    case EXDEV: return kNotSameDevice;
    case EIO: return kGeneralFailure;
    default: return fallback;
  }
}

// Takes either case. Null means there is no such drive and sets no error: callers choose their own
// code, such as invalid drive or path not found.
std::optional<fs::path> drive_root(char letter) {
  auto& d = drives();
  letter = ascii::upper(letter);
  if (!d.mapped) {
    // Without a map, C: is looked up anew at each call, so it moves when the process changes its
    // directory.
    if (letter != 'C') return std::nullopt;
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return std::nullopt;
    return cwd;
  }
  const auto it = d.roots.find(letter);
  if (it == d.roots.end()) return std::nullopt;
  return it->second;
}

// Spells a PC name for the host: ASCII stays, and each byte from 0x80 up becomes UTF-8, so 0x81 (u
// with diaeresis) turns into the two bytes C3 BC. dos_name() goes the other way.
std::string host_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80)
      out += c;
    else
      out += cp437_to_utf8(u);
  }
  return out;
}

// Null when the name holds a character the PC set lacks or bytes that are not proper UTF-8: DOS
// has no way to spell such a file.
std::optional<std::string> dos_name(std::string_view host) {
  std::string out;
  std::size_t i = 0;
  while (i < host.size()) {
    const auto b = static_cast<unsigned char>(host[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // Only the shortest form is UTF-8: each PC character has one host
    // spelling, so the case variants of a name are all its host names.
    const Utf8Char c = first_utf8_char(host.substr(i));
    if (!shortest_form(c)) return std::nullopt;
    const auto pc = unicode_to_cp437(c.cp);
    // A multi-byte character that maps below 0x80 would come back from host_name() as one ASCII
    // byte, which is not the name on the disk.
    if (!pc || *pc < 0x80) return std::nullopt;
    out += static_cast<char>(*pc);
    i += c.length;
  }
  return out;
}

// Refuses what cut_83() would shorten: a listed "LONGNAME1.TXT" shown as "LONGNAME.TXT" would name
// a different file.
std::optional<std::string> fit_83(std::string_view pc_name) {
  if (pc_name == "." || pc_name == "..") return std::string(pc_name);
  // Asked of every name of a listed directory: one pass, one string.
  const auto dot = pc_name.find('.');
  const std::size_t name_size = dot == std::string_view::npos ? pc_name.size() : dot;
  const std::size_t ext_size = dot == std::string_view::npos ? 0 : pc_name.size() - dot - 1;
  if (name_size > 8 || ext_size > 3) return std::nullopt;
  if (dot != std::string_view::npos && ext_size == 0) return std::nullopt;  // "NAME." is not a host name DOS could show
  if (name_size == 0 && ext_size == 0) return std::nullopt;
  std::string out(pc_name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (i == dot) continue;
    // This catches a second dot as well: "A.B.C" passes the size test, with "B.C" taken as three
    // characters of extension, and is refused here.
    if (c == '.' || c == '?' || c == '*' || bad_name_char(c)) return std::nullopt;
    out[i] = ascii::upper(static_cast<char>(c));
  }
  return out;
}

// Expects the form canonical() gives, such as "C:\DATA\X.OWL". With the root /home/u/owl and a
// host directory "data", the result is /home/u/owl/data/X.OWL. A path comes back even when nothing
// is there, so that a file can be created at it; info tells whether the last name was found and
// what its parent is. Null means no such drive or a path shorter than "C:\", and no error is set.
std::optional<fs::path> lookup(std::string_view canon, LookupInfo* info) {
  auto root = drive_root(canon.empty() ? 0 : canon[0]);
  if (!root || canon.size() < 3) return std::nullopt;
  LookupInfo local;
  LookupInfo& learnt = info ? *info : local;
  learnt = LookupInfo{};
  // Built as a string: a path's every append parses it again.
  std::string host = root->string();
  const auto below = [&host](std::string_view name) {
    // A drive rooted at "/" already ends in a separator and must not get a second one.
    if (host.empty() || host.back() != '/') host += '/';
    host += name;
  };
  begin_walk();
  // The stat() of the directory reached so far, when the walk knows it
  // (not through a link).
  struct stat dir_st {};
  bool dir_known = known_root(host, dir_st);
  if (!dir_known && ::stat(host.c_str(), &dir_st) == 0 && S_ISDIR(dir_st.st_mode)) {
    dir_known = true;
    learn_root(host, dir_st);
  }
  bool missing = false;  // a component is not there, so neither is anything below it
  const auto components = split_components(canon.substr(3));
  // The drive's root itself (a link there is the drive's own business).
  if (components.empty()) learnt.found = ::stat(host.c_str(), &learnt.st) == 0;
  for (std::size_t k = 0; k < components.size(); ++k) {
    const std::string& comp = components[k];
    const bool last = k + 1 == components.size();
    // Reset for each component, so that in the end it speaks of the last one alone.
    learnt.found = false;
    // Once a component is missing, the parent of everything below it is known to be absent. With A
    // missing, C:\A\F.TXT thus ends as path not found; with only F.TXT missing, the parent is a
    // known directory and it is file not found.
    learnt.parent_known = missing || dir_known;
    learnt.parent_is_directory = !missing && dir_known && S_ISDIR(dir_st.st_mode);
    if (missing) {
      below(host_name(comp));
      continue;
    }
    // A directory on the way that an earlier walk went through, with
    // nothing changed there since.
    std::string known;
    struct stat st;
    // Not used for the last component, whose own state the caller wants fresh from the host.
    if (!last && dir_known && known_subdirectory(dir_st, comp, known, st)) {
      below(known);
      learnt.found = true;
      learnt.st = dir_st = st;
      continue;
    }
    const std::string exact = host_name(comp);
    // Marks where the directory ends, so that the exact spelling can be cut off again before
    // another one is tried.
    const std::size_t dir_end = host.size();
    below(exact);
    bool there = false;
    if (!dir_known || !known_absent(dir_st, comp)) {
      there = ::lstat(host.c_str(), &st) == 0;
      // Only ENOENT proves that the name is absent. Other errors, such as a directory that may not
      // be searched, must not be remembered as absence.
      if (!there && errno == ENOENT && dir_known) learn_absent(dir_st, comp);
    }
    if (!there) {
      host.resize(dir_end);
      // Case-insensitive: the first match in byte order, so that the choice
      // never depends on the order the host lists a directory in.
      const auto other = other_case_name(host, comp, dir_known ? &dir_st : nullptr);
      // Without a match the DOS spelling stays, so a new file gets its upper-case name. The
      // lstat() after it is needed because a match may have gone by now.
      below(other ? *other : exact);
      there = other && ::lstat(host.c_str(), &st) == 0;
    }
    if (!there) {
      missing = true;
      continue;
    }
    // The status comes from lstat(), so a link to a directory is not remembered here and gets
    // examined again on each walk.
    if (!last && dir_known && S_ISDIR(st.st_mode)) {
      const std::size_t name_at = host.find_last_of('/') + 1;
      learn_subdirectory(host.substr(0, dir_end), dir_st, comp, std::string_view(host).substr(name_at), st);
    }
    learnt.found = true;
    learnt.st = st;
    // Stays set for the rest of the walk: one link anywhere on the way is enough for host_path()
    // to check that the result is still on the drive.
    learnt.through_link = learnt.through_link || S_ISLNK(st.st_mode);
    // After a link, st describes the link and not the directory behind it, so the next component
    // must do without the remembered entries.
    dir_known = !S_ISLNK(st.st_mode);
    dir_st = st;
  }
  return fs::path(host);
}

// Without a link the walk's own answer is reused, which saves a host call. With one, stat() is
// asked again to follow it, and a dangling link counts as not there.
bool stat_found(const fs::path& host, const LookupInfo& info, struct stat& st) {
  if (info.through_link) return ::stat(host.c_str(), &st) == 0;
  if (!info.found) return false;
  st = info.st;
  return true;
}

// Tells a missing name from a missing directory. The walk usually knows the parent already; the
// host is asked only when the parent was reached through a link or not learnt. rename() and
// make_directory() use it to check that the target's directory exists.
int missing_error(const fs::path& host, const LookupInfo& info) {
  if (info.parent_known) return info.parent_is_directory ? kFileNotFound : kPathNotFound;
  struct stat st;
  const fs::path parent = host.parent_path();
  if (!parent.empty() && (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return kPathNotFound;
  return kFileNotFound;
}

// Compares real paths component by component, not as text: /srv/owl2 is not inside /srv/owl
// although it begins with the same letters. The root itself counts as inside, and a path that
// cannot be resolved counts as outside.
bool inside(const fs::path& host, const fs::path& root) {
  std::error_code ec;
  // A drive root's real path, found once in a program's run.
  static std::map<std::string, fs::path> roots;
  auto known = roots.find(root.string());
  if (known == roots.end()) {
    fs::path real = fs::weakly_canonical(root, ec);
    if (ec) return false;
    // Keeps the cache bounded; a dropped root is simply resolved again.
    if (roots.size() > 64) roots.clear();
    known = roots.emplace(root.string(), std::move(real)).first;
  }
  const fs::path& real_root = known->second;
  // Follow a link in the last place by hand: weakly_canonical takes a
  // dangling link as a plain name, but creating through it would land
  // wherever it points.
  fs::path p = host;
  // The limit ends the loop when links point at one another in a ring.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) return false;
    // A relative target counts from the directory that holds the link, not from the current
    // directory.
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  const fs::path real = fs::weakly_canonical(p, ec);
  if (ec) return false;
  auto r = real_root.begin();
  auto q = real.begin();
  for (; r != real_root.end(); ++r, ++q) {
    if (r->empty()) continue;  // a trailing separator
    if (q == real.end() || *q != *r) return false;
  }
  return true;
}

bool read_only(const fs::path& host, const struct stat& st) {
  static const uid_t me = ::geteuid();  // the programs never change who they run as
  // For root access() would allow writing regardless of the mode, so a file is read-only here when
  // it has no write bit at all.
  if (me == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  // The owner's bit decides for the owner, even where the mode lets the group or others write.
  if (st.st_uid == me) return (st.st_mode & S_IWUSR) == 0;
  return ::access(host.c_str(), W_OK) != 0;
}

std::uint8_t attributes_of(const fs::path& host, const struct stat& st) {
  std::uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= kDirectory;
  if (read_only(host, st)) a |= kReadOnly;
  char buf[64];
  // One byte is left free for the terminator that strtoul() needs.
  const ssize_t n = ::getxattr(host.c_str(), kAttributeName, buf, sizeof buf - 1);
  unsigned long kept = 0;
  bool have = false;
  // Needs "0x" and at least one more character. A missing attribute gives -1 and ends up here too,
  // leaving the default for a file: archive set.
  if (n > 2) {
    buf[n] = 0;
    if (buf[0] == '0' && (buf[1] == 'x' || buf[1] == 'X')) {
      char* end = nullptr;
      kept = std::strtoul(buf + 2, &end, 16);
      have = end != buf + 2;
    }
  }
  if (have)
    a |= static_cast<std::uint8_t>(kept & (kHidden | kSystem | kArchive));
  else if (!S_ISDIR(st.st_mode))
    a |= kArchive;  // what DOS shows for a file written since the last backup
  return a;
}

// Packs local time into the two DOS words. Times before 1980, which the format cannot express,
// become its first day.
Stamp stamp_of(const struct stat& st) {
  std::tm tm{};
  const std::time_t t = st.st_mtime;
  Stamp s;
  if (!::localtime_r(&t, &tm) || tm.tm_year < 80) {
    s.date = (1 << 5) | 1;  // 1 Jan 1980, the earliest DOS date
    return s;
  }
  // Seven bits hold the year, so anything after 2107 shows as 2107.
  const int year = std::min(tm.tm_year + 1900 - 1980, 127);
  // Year from bit 9, month from bit 5, day below: 14 March 1994 is 14 << 9 | 3 << 5 | 14 = 7278.
  s.date = static_cast<std::uint16_t>(year << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  // Seconds are stored halved, so odd ones are lost: 10:30:45 is 10 << 11 | 30 << 5 | 22 = 21462.
  // A leap second of 60 is taken as 59.
  s.time = static_cast<std::uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | std::min(tm.tm_sec, 59) / 2);
  return s;
}

// Values that together show whether a file is still the same one with the same contents. The
// change time is included because it moves even when a program sets the modification time back.
FileVersion version_of(const struct stat& st) {
  constexpr std::int64_t kNs = 1000000000;
  FileVersion v;
  v.inode = static_cast<std::uint64_t>(st.st_ino);
  v.size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  v.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNs + st.st_mtim.tv_nsec;
  v.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * kNs + st.st_ctim.tv_nsec;
  return v;
}

}  // namespace detail

// ---- drives and directories -----------------------------------------------

void set_drive_map(const std::map<char, fs::path>& map) {
  // The new map is built completely first, so that the old roots are still there to compare with
  // when deciding which current directories survive.
  auto& d = drives();
  std::map<char, fs::path> roots;
  for (const auto& [letter, root] : map) {
    if (!ascii::is_letter(letter)) continue;
    std::error_code ec;
    // Made absolute so that a later change of the process's directory does not move the drive, and
    // normalized so that two spellings of one root compare equal below.
    fs::path abs = fs::absolute(root, ec);
    roots[ascii::upper(letter)] = ec ? root : abs.lexically_normal();
  }
  for (auto it = d.curdirs.begin(); it != d.curdirs.end();) {
    const auto old = d.roots.find(it->first);
    const auto now = roots.find(it->first);
    // A current directory is kept only while its drive has the same root as before. Under another
    // root the path might not exist. The first map drops them all, since C: stood for something
    // else until then.
    const bool keep = d.mapped && old != d.roots.end() && now != roots.end() && old->second == now->second;
    it = keep ? std::next(it) : d.curdirs.erase(it);
  }
  d.roots = std::move(roots);
  d.mapped = true;
  // A current drive that is gone gives way to C:, or to the first letter mapped. An empty map
  // leaves the letter as it is.
  if (!d.roots.empty() && !d.roots.count(d.current)) d.current = d.roots.count('C') ? 'C' : d.roots.begin()->first;
}

// The reference points into shared state: until a map is set its contents are rebuilt by each
// call, and set_drive_map() replaces them afterwards. Copy the map to keep it.
const std::map<char, fs::path>& drive_map() {
  auto& d = drives();
  if (d.mapped) return d.roots;
  d.unmapped_view.clear();
  if (auto root = detail::drive_root('C')) d.unmapped_view['C'] = *root;
  return d.unmapped_view;
}

bool drive_exists(char letter) { return detail::drive_root(letter).has_value(); }

// An override wins over the host. A drive that is missing or cannot be examined counts as local.
bool is_remote_drive(char letter) {
  letter = ascii::upper(letter);
  auto& d = drives();
  if (const auto it = d.remote_override.find(letter); it != d.remote_override.end()) return it->second;
  const auto root = detail::drive_root(letter);
  if (!root) return false;
  struct statfs sf;
  if (::statfs(root->c_str(), &sf) != 0) return false;
  return detail::network_file_system(static_cast<unsigned long>(sf.f_type));
}

// Null removes the override and lets the host decide again.
void override_remote_drive(char letter, std::optional<bool> remote) {
  auto& d = drives();
  if (remote)
    d.remote_override[ascii::upper(letter)] = *remote;
  else
    d.remote_override.erase(ascii::upper(letter));
}

char current_drive() { return drives().current; }

bool set_current_drive(char letter) {
  letter = ascii::upper(letter);
  if (!drive_exists(letter)) return detail::fail(kInvalidDrive);
  drives().current = letter;
  return true;
}

// A drive whose directory was never changed is at its root; this does not check that the drive
// exists.
std::string current_directory(char letter) {
  const auto& d = drives();
  const auto it = d.curdirs.find(ascii::upper(letter));
  return it == d.curdirs.end() ? std::string("\\") : it->second;
}

std::string getcwd() {
  const char c = current_drive();
  return std::string(1, c) + ":" + current_directory(c);
}

// Changes the directory of the drive named in the path and leaves the current drive alone, as CD
// does. The host process's own directory is not touched.
bool change_directory(std::string_view dos_path) {
  auto c = canonical(dos_path);
  if (!c) return false;
  if (has_wildcard(*c) || !directory_exists(*c)) return detail::fail(kPathNotFound);
  // Drops the drive: "C:\DATA\REVIEWS" is stored as "\DATA\REVIEWS", and "C:\" as "\".
  drives().curdirs[(*c)[0]] = c->substr(2);
  return true;
}

// Works on the text alone, so neither the drive nor the file need exist, and wildcards pass
// through. With C:\DATA\REVIEWS current, "..\new\smith.owl" gives "C:\DATA\NEW\SMITH.OWL". A
// result has at least the three characters "C:\", which lookup() relies on.
std::optional<std::string> canonical(std::string_view dos_path) {
  if (dos_path.empty()) {
    detail::fail(kPathNotFound);
    return std::nullopt;
  }
  std::string s(dos_path);
  std::replace(s.begin(), s.end(), '/', '\\');
  char drive = current_drive();
  std::size_t i = 0;
  if (s.size() >= 2 && s[1] == ':') {
    if (!ascii::is_letter(s[0])) {
      detail::fail(kPathNotFound);
      return std::nullopt;
    }
    drive = ascii::upper(s[0]);
    i = 2;
  }
  std::vector<std::string> parts;
  // A path without a leading backslash starts from its own drive's current directory: "D:X"
  // continues from where D: is, even when C: is current.
  if (i < s.size() && s[i] == '\\')
    ++i;
  else
    parts = split_components(current_directory(drive));
  for (const auto& comp : split_components(std::string_view(s).substr(i))) {
    if (comp == ".") continue;
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();  // clamped at the root
      continue;
    }
    auto cut = cut_83(comp);
    if (!cut) {
      detail::fail(kPathNotFound);
      return std::nullopt;
    }
    parts.push_back(*cut);
  }
  std::string out = std::string(1, drive) + ":\\";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '\\';
    out += parts[k];
  }
  // The limit counts the drive and the separators too.
  if (out.size() > 80) {
    detail::fail(kPathNotFound);
    return std::nullopt;
  }
  return out;
}

std::optional<fs::path> to_host(std::string_view dos_path) { return detail::host_path(dos_path, nullptr); }

// The way from a DOS path to the host's. The result need not exist, so callers check info or stat
// it. Devices are refused, since they have no file behind them.
std::optional<fs::path> detail::host_path(std::string_view dos_path, LookupInfo* info) {
  if (devices::device_of(dos_path)) {
    detail::fail(kAccessDenied);
    return std::nullopt;
  }
  auto c = canonical(dos_path);
  if (!c) return std::nullopt;
  const auto root = detail::drive_root((*c)[0]);
  if (!root || has_wildcard(*c)) {
    detail::fail(kPathNotFound);
    return std::nullopt;
  }
  // Without a link on the way the path cannot leave the drive.
  LookupInfo local;
  LookupInfo& learnt = info ? *info : local;
  auto host = detail::lookup(*c, &learnt);
  // A link may point anywhere on the host; one that leads off the drive is refused as access
  // denied.
  if (!host || (learnt.through_link && !detail::inside(*host, *root))) {
    detail::fail(kAccessDenied);
    return std::nullopt;
  }
  return host;
}

// ---- files ------------------------------------------------------------------

bool is_device_name(std::string_view dos_path) { return devices::device_of(dos_path).has_value(); }

bool exists(std::string_view dos_path) {
  struct stat st;
  if (!existing_host(dos_path, st)) return false;
  // A directory is not a file to DOS, so it reads as file not found.
  return S_ISDIR(st.st_mode) ? detail::fail(kFileNotFound) : true;
}

bool directory_exists(std::string_view dos_path) {
  struct stat st;
  return existing_host(dos_path, st) && S_ISDIR(st.st_mode);
}

bool remove(std::string_view dos_path) {
  struct stat st;
  auto host = existing_host(dos_path, st);
  if (!host) return false;
  // The host lets a file be unlinked whenever its directory is writable, so the DOS rule that a
  // read-only file cannot be deleted has to be enforced here.
  if (S_ISDIR(st.st_mode) || detail::read_only(*host, st)) return detail::fail(kAccessDenied);
  const Parent at(*host);
  if (!at.ok()) return false;
  // Without flags this removes a name that is not a directory, and a link itself, not the file it
  // points to.
  if (::unlinkat(at.fd, at.name.c_str(), 0) != 0) return detail::fail_errno(errno);
  return true;
}

bool rename(std::string_view from, std::string_view to) {
  if (is_device_name(from) || is_device_name(to)) return detail::fail(kAccessDenied);
  const auto cf = canonical(from);
  const auto ct = canonical(to);
  if (!cf || !ct) return false;
  // Decided by the letters, even if both drives lie on one host file system.
  if ((*cf)[0] != (*ct)[0]) return detail::fail(kNotSameDevice);
  struct stat st;
  auto hf = existing_host(*cf, st);
  if (!hf) return false;
  detail::LookupInfo to_info;
  auto ht = detail::host_path(*ct, &to_info);
  if (!ht) return false;
  // After a walk through a link the name is looked at again with lstat(), so that a dangling link
  // also counts as taken. A rename that changes only the case finds the file itself and is refused
  // too.
  const bool taken = to_info.through_link ? ::lstat(ht->c_str(), &st) == 0 : to_info.found;
  if (taken) return detail::fail(kAccessDenied);  // DOS never replaces a file by renaming
  if (detail::missing_error(*ht, to_info) == kPathNotFound) return detail::fail(kPathNotFound);
  const Parent from_at(*hf);
  const Parent to_at(*ht);
  if (!from_at.ok() || !to_at.ok()) return false;
  const char* fn = from_at.name.c_str();
  const char* tn = to_at.name.c_str();
  // The test above gives the DOS answer, but another program may create the name in the meantime;
  // this flag makes the host refuse instead of replacing it.
  if (::renameat2(from_at.fd, fn, to_at.fd, tn, RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without no-replace renames: a hard link refuses an
    // existing name just as well.
    if (::linkat(from_at.fd, fn, to_at.fd, tn, 0) == 0) {
      ::unlinkat(from_at.fd, fn, 0);
      return true;
    }
    // Hard links are refused for directories and on some file systems. A plain rename then
    // follows, once the target name has been found absent.
    if (errno == EPERM && ::fstatat(to_at.fd, tn, &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        ::renameat(from_at.fd, fn, to_at.fd, tn) == 0)
      return true;
  }
  // errno must still be that of the last failed call, so nothing may be put in between. A name
  // that has just appeared gives the same answer as one found earlier.
  return errno == EEXIST ? detail::fail(kAccessDenied) : detail::fail_errno(errno);
}

std::optional<std::uint32_t> file_size(std::string_view dos_path) {
  struct stat st;
  if (!existing_host(dos_path, st)) return std::nullopt;
  if (S_ISDIR(st.st_mode)) {
    detail::fail(kFileNotFound);
    return std::nullopt;
  }
  // Sizes beyond 32 bits show as 4294967295 instead of wrapping round to a small number.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), 0xFFFFFFFFu));
}

bool make_directory(std::string_view dos_path) {
  if (is_device_name(dos_path)) return detail::fail(kAccessDenied);
  detail::LookupInfo info;
  auto host = detail::host_path(dos_path, &info);
  if (!host) return false;
  if (detail::missing_error(*host, info) == kPathNotFound) return detail::fail(kPathNotFound);
  const Parent at(*host);
  if (!at.ok()) return false;
  // Whatever the host's reason, DOS programs see access denied, as for a name that exists already.
  // The errno is kept beside it, so last_error_words() can still tell the real cause.
  if (::mkdirat(at.fd, at.name.c_str(), 0777) != 0) return detail::fail_host(kAccessDenied, errno);
  return true;
}

std::optional<std::uint8_t> get_attributes(std::string_view dos_path) {
  struct stat st;
  auto host = existing_host(dos_path, st);
  if (!host) return std::nullopt;
  return detail::attributes_of(*host, st);
}

bool set_attributes(std::string_view dos_path, std::uint8_t attributes) {
  if (attributes & kVolume) return detail::fail(kAccessDenied);
  struct stat found;
  auto host = existing_host(dos_path, found);
  if (!host) return false;
  // Changed on the file itself, opened as a write opens it: never on what
  // a link another user made points to.
  bool refused = false;
  // Opening must not wait for the other end of a pipe or take over a terminal; the type is checked
  // only after the open, on the descriptor.
  int fd = detail::open_host_file(*host, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, detail::Links::kTrusted, &refused);
  // A file that may be written but not read still gives a descriptor this way. When the open was
  // refused by the link rule, a second try is left out.
  if (fd < 0 && errno == EACCES && !refused)
    fd = detail::open_host_file(*host, O_WRONLY | O_NONBLOCK | O_NOCTTY, 0, detail::Links::kTrusted, &refused);
  if (fd < 0) return detail::fail_errno(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return detail::fail(kAccessDenied);
  const bool want_read_only = (attributes & kReadOnly) != 0;
  // The mode is touched only when the answer has to change, so other permission bits stay as the
  // host's user set them.
  if (want_read_only != detail::read_only(*host, st)) {
    // Setting read-only takes the write bit from everyone, but clearing it gives it back to the
    // owner alone: 0664 becomes 0444 and then 0644.
    const mode_t mode = want_read_only ? (st.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                                       : (st.st_mode | S_IWUSR);
    if (::fchmod(fd, mode & 07777) != 0) return detail::fail_errno(errno);
  }
  char buf[16];
  // Written in the form attributes_of() reads back. Read-only went into the mode above, and a
  // directory bit from the caller is ignored.
  std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(attributes & (kHidden | kSystem | kArchive)));
  if (::fsetxattr(fd, kAttributeName, buf, std::strlen(buf), 0) != 0) {
    // A host without extended attributes keeps what it can.
    if (errno != ENOTSUP && errno != EOPNOTSUPP) return detail::fail(detail::error_from_errno(errno));
  }
  return true;
}

std::optional<std::uint32_t> free_space(char letter) {
  letter = ascii::upper(letter);
  auto& d = drives();
  if (const auto it = d.free_override.find(letter); it != d.free_override.end()) return it->second;
  const auto root = detail::drive_root(letter);
  if (!root) {
    detail::fail(kInvalidDrive);
    return std::nullopt;
  }
  struct statvfs sv;
  if (::statvfs(root->c_str(), &sv) != 0) {
    detail::fail(kInvalidDrive);
    return std::nullopt;
  }
  // Block counts are in units of f_frsize; f_bsize stands in where a file system leaves that at 0.
  const std::uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
  const std::uint64_t limit = 0xFFFFFFFFu;
  if (unit == 0) return 0;
  // Divides first, so that the product below cannot overflow 32 bits. With 4096-byte units, up to
  // 1048575 blocks are multiplied out, and more than that reports the largest value.
  if (sv.f_bavail > limit / unit) return static_cast<std::uint32_t>(limit);
  return static_cast<std::uint32_t>(sv.f_bavail * unit);
}

// Null removes the override, and free_space() asks the host again.
void override_free_space(char letter, std::optional<std::uint32_t> bytes) {
  auto& d = drives();
  if (bytes)
    d.free_override[ascii::upper(letter)] = *bytes;
  else
    d.free_override.erase(ascii::upper(letter));
}

}  // namespace platform::dos
