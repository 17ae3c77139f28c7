// find-first / find-next: a snapshot of one host directory, seen through
// DOS eyes (8.3 names only, attributes, wildcards on the padded 8+3 form).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "text/ascii.h"
#include "dos/devices.h"
#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace platform::dos {

namespace fs = std::filesystem;

namespace {

// The 11-character form DOS compares: name padded to 8, extension to 3.
// "." and ".." are names of their own. In a pattern, '*' fills the rest of
// its field with '?'.
std::string padded(std::string_view s, bool pattern) {
  std::string_view name = s;
  std::string_view ext;
  // These two are kept whole, since splitting them at the dot would leave an empty name field, and
  // ".." would get a stray dot as its extension.
  if (s != "." && s != "..") {
    // The split is at the first dot, so whatever follows it, further dots included, goes to the
    // extension field and is cut at three characters.
    const auto dot = s.find('.');
    if (dot != std::string_view::npos) {
      name = s.substr(0, dot);
      ext = s.substr(dot + 1);
    }
  }
  std::string out;
  const auto field = [&](std::string_view part, std::size_t width) {
    std::string f;
    for (char c : part) {
      if (f.size() == width) break;
      if (pattern && c == '*') {
        f.resize(width, '?');
        break;
      }
      f += ascii::upper(c);
    }
    f.resize(width, ' ');
    out += f;
  };
  field(name, 8);
  field(ext, 3);
  return out;
}

FindEntry entry_for(std::string name, const fs::path& host, const struct stat& st) {
  FindEntry e;
  e.name = std::move(name);
  e.attributes = detail::attributes_of(host, st);
  // The size field has 32 bits, so a larger file is shown at the ceiling instead of wrapping
  // round: a 5 GiB file reads as 4294967295. Directories show 0.
  e.size = S_ISDIR(st.st_mode)
               ? 0
               : static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), 0xFFFFFFFFu));
  e.stamp = detail::stamp_of(st);
  e.version = detail::version_of(st);
  return e;
}

// The entry of a file the directory lists, as a search shows it: a link
// only when it stays inside the drive, then what it points to; only files
// and directories.
std::optional<FindEntry> look_at(std::string name, const fs::path& host, const fs::path& root) {
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return std::nullopt;
  // The stat() overwrites the link's own data in st, so the type test below and the size and stamp
  // in the entry are those of the target, while the name stays the link's. A dangling link fails
  // here and is not listed.
  if (S_ISLNK(st.st_mode) && (!detail::inside(host, root) || ::stat(host.c_str(), &st) != 0)) return std::nullopt;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
  return entry_for(std::move(name), host, st);
}

}  // namespace

struct Finder::Name {
  std::string dos;   // as DOS lists it
  std::string host;  // the host's name in the directory
  unsigned char type = DT_UNKNOWN;
  bool special = false;  // "." or "..", already looked at
  FindEntry entry;       // for a special
};

// These are defined here, after Name is complete, because destroying or moving the list of names
// needs the full type.
Finder::Finder() = default;
Finder::~Finder() = default;
Finder::Finder(Finder&&) noexcept = default;
Finder& Finder::operator=(Finder&&) noexcept = default;

bool wildcard_match(std::string_view pattern_83, std::string_view name_83) {
  const std::string p = padded(pattern_83, true);
  const std::string n = padded(name_83, false);
  // Both forms are 11 characters long, so one index serves both. A '?' also matches the padding
  // blank: "GAME?" finds "GAME" as well as "GAME1", but not "GAME12".
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

namespace {

// Where a search looks: the drive's root, the host directory and its
// stat(), the pattern's last part and the DOS directory; null (with
// last_error()) when it cannot look there.
struct SearchPlace {
  fs::path root;
  fs::path host_dir;
  struct stat st {};
  std::string pattern;
  std::string dir;
};

std::optional<SearchPlace> search_place(std::string_view dos_pattern, std::uint8_t attributes) {
  // A device name is not looked up on the disk; the search ends as if nothing matched. Here and
  // below, the comma drops the false that fail() returns and gives back null, with last_error()
  // set.
  if (devices::device_of(dos_pattern)) return detail::fail(kNoMoreFiles), std::nullopt;
  const auto c = canonical(dos_pattern);
  if (!c) return std::nullopt;
  SearchPlace p;
  // "C:\GAMES\*.SAV" is cut at 8 into "C:\GAMES" and "*.SAV". For "C:\*.*" the cut is 2 and the
  // root keeps its backslash as "C:\", which is why a size above 3 means a directory below the
  // root, here and in Finder::first.
  const auto cut = c->rfind('\\');
  p.pattern = c->substr(cut + 1);
  p.dir = cut == 2 ? c->substr(0, 3) : c->substr(0, cut);
  if (p.pattern.empty()) return detail::fail(kNoMoreFiles), std::nullopt;
  const auto root = detail::drive_root(p.dir[0]);
  // Wildcards may stand only in the last part; one in the directory is a path that is not found.
  if (!root || p.dir.find_first_of("?*") != std::string::npos) return detail::fail(kPathNotFound), std::nullopt;
  detail::LookupInfo info;
  const auto host_dir = detail::lookup(p.dir, &info);
  // The link check is made only when the lookup met a link, as only then can the path leave the
  // drive. Below a root the lookup's own stat data can be reused; a root is asked of the host
  // directly.
  if (!host_dir || (info.through_link && !detail::inside(*host_dir, *root)) ||
      (p.dir.size() > 3 ? !detail::stat_found(*host_dir, info, p.st) : ::stat(host_dir->c_str(), &p.st) != 0) ||
      !S_ISDIR(p.st.st_mode))
    return detail::fail(kPathNotFound), std::nullopt;
  // Only a search for the volume label alone looks for labels; drives here
  // have none.
  if (attributes == kVolume) return detail::fail(kNoMoreFiles), std::nullopt;
  p.root = *root;
  p.host_dir = *host_dir;
  return p;
}

}  // namespace

bool Finder::first(std::string_view dos_pattern, std::uint8_t attributes, NameFilter wanted_name) {
  // All state of an earlier search goes first, so that a Finder can be reused. A name left in
  // returned_ would make reach() skip the same name as a duplicate, and with names_ empty a search
  // that fails to find its place leaves next() reporting kNoMoreFiles.
  names_.clear();
  pos_ = 0;
  returned_.clear();
  attributes_ = attributes;
  entry_ = FindEntry{};
  const auto place = search_place(dos_pattern, attributes);
  if (!place) return false;
  const std::string& pattern = place->pattern;
  const std::string& dir = place->dir;
  const auto host_dir = std::optional<fs::path>(place->host_dir);
  const struct stat st = place->st;
  root_ = place->root;
  dir_ = host_dir->string();

  // Adds "." or ".." if the pattern and the caller's filter let it through. Its entry is made at
  // once from the stat data at hand; reach() still applies the attribute test to it.
  const auto special = [&](const char* name, const fs::path& host, const struct stat& sst) {
    if (!wildcard_match(pattern, name) || (wanted_name && !wanted_name(name))) return;
    Name n;
    n.dos = name;
    n.special = true;
    n.entry = entry_for(name, host, sst);
    names_.push_back(std::move(n));
  };
  if (dir.size() > 3) {
    // Below a root DOS lists the directory itself and its parent, first.
    struct stat pst;
    special(".", *host_dir, st);
    if (::stat(host_dir->parent_path().c_str(), &pst) == 0) special("..", host_dir->parent_path(), pst);
  }
  // Marks where the sort below begins, so that "." and ".." stay in front whatever the other names
  // are.
  const std::size_t specials = names_.size();
  // Lookups in this directory later need no reading of their own.
  detail::NameListing listing(*host_dir);
  DIR* d = ::opendir(host_dir->c_str());
  if (!d) return detail::fail_errno(errno, kPathNotFound);
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view host = e->d_name;
    // Each host name is handed over before any filter, because the listing must stand for the
    // whole directory and not just for what matches.
    listing.add(host);
    // Directories are passed over by name where the search does not want them.
    if (e->d_type == DT_DIR && !(attributes & kDirectory)) continue;
    auto pc = detail::dos_name(host);
    // A name with characters that have no PC glyph, or one that does not fit 8.3, is left out of
    // the search. The host's own "." and ".." are dropped too, as they were added above.
    if (!pc) continue;
    auto name = detail::fit_83(*pc);
    if (!name || *name == "." || *name == ".." || !wildcard_match(pattern, *name)) continue;
    if (wanted_name && !wanted_name(*name)) continue;
    // Only the names are taken now; the file itself is looked at when reach() comes to it. A file
    // deleted in between is passed over, and one created after this loop does not appear.
    names_.push_back(Name{std::move(*name), std::string(host), e->d_type, false, {}});
    errno = 0;
  }
  // readdir() gives null both at the end and on an error, and errno tells them apart. It is read
  // before closedir(), which may change it. After an error the names already read are still
  // searched, but the listing is not completed.
  const bool whole = errno == 0;
  ::closedir(d);
  if (whole) listing.complete();
  // Two host names for one DOS name: the first in byte order is the one.
  std::sort(names_.begin() + static_cast<std::ptrdiff_t>(specials), names_.end(),
            [](const Name& a, const Name& b) { return a.dos != b.dos ? a.dos < b.dos : a.host < b.host; });
  return reach();
}

// Moves from pos_ to the first name that can be shown, and leaves pos_ on it. Shared by first()
// and next().
bool Finder::reach() {
  for (; pos_ < names_.size(); ++pos_) {
    Name& n = names_[pos_];
    // Equal DOS names are neighbours after the sort, so comparing with the last one returned is
    // enough. As returned_ is set only on success, a host name that fails look_at() or the
    // attribute test does not hide the next one with the same DOS name.
    if (!n.special && n.dos == returned_) continue;  // another host name of the one returned
    std::optional<FindEntry> e;
    if (n.special)
      e = std::move(n.entry);
    else
      e = look_at(n.dos, fs::path(dir_) / n.host, root_);
    if (!e) continue;
    // Hidden, system and directory entries appear only when asked for: a hidden directory is
    // skipped when the search names kDirectory alone. Other attributes, such as read-only, do not
    // keep an entry out.
    if ((e->attributes & (kHidden | kSystem | kDirectory) & ~attributes_) != 0) continue;
    entry_ = std::move(*e);
    returned_ = entry_.name;
    return true;
  }
  // With the list empty, further calls of next() keep failing with kNoMoreFiles.
  names_.clear();
  return detail::fail(kNoMoreFiles);
}

bool Finder::next() {
  if (pos_ >= names_.size()) return detail::fail(kNoMoreFiles);
  // pos_ still stands on the entry returned last, so it has to step past it before reach() looks
  // again.
  ++pos_;
  return reach();
}

std::vector<FindEntry> find_all(std::string_view dos_pattern, std::uint8_t attributes, std::size_t most,
                                NameFilter wanted) {
  std::vector<FindEntry> out;
  Finder f;
  // A most of 0 means no limit.
  for (bool more = f.first(dos_pattern, attributes, std::move(wanted)); more && (most == 0 || out.size() < most);
       more = f.next())
    out.push_back(f.entry());
  return out;
}

// Unlike find_all(), this keeps the host directory's order and stops reading once it has enough,
// without sorting the names first. "." and ".." are not given, since listed_name() refuses them.
std::vector<FindEntry> find_first_listed(std::string_view dos_pattern, std::uint8_t attributes, std::size_t most,
                                         NameFilter wanted) {
  std::vector<FindEntry> out;
  const auto place = search_place(dos_pattern, attributes);
  if (!place) return out;
  DIR* d = ::opendir(place->host_dir.c_str());
  if (!d) {
    detail::fail_errno(errno, kPathNotFound);
    return out;
  }
  std::set<std::string> seen;
  while (out.size() < most) {
    const dirent* e = ::readdir(d);
    if (!e) break;
    if (e->d_type == DT_DIR && !(attributes & kDirectory)) continue;
    auto name = listed_name(e->d_name);
    if (!name || !wildcard_match(place->pattern, *name) || seen.count(*name)) continue;
    if (wanted && !wanted(*name)) continue;
    auto found = look_at(*name, place->host_dir / e->d_name, place->root);
    if (!found || (found->attributes & (kHidden | kSystem | kDirectory) & ~attributes) != 0) continue;
    // Noted only once the entry is accepted, so a dangling link does not block another host name
    // with the same DOS name. Of several usable ones, the first read is kept.
    seen.insert(*name);
    out.push_back(std::move(*found));
  }
  ::closedir(d);
  if (out.empty()) detail::fail(kNoMoreFiles);
  return out;
}

std::optional<std::vector<std::string>> read_directory_names(std::string_view dos_directory) {
  const auto c = canonical(ascii::with_directory_end(dos_directory));
  if (!c) return std::nullopt;
  // Drops the closing backslash, "C:\GAMES\" to "C:\GAMES", except for a root such as "C:\", which
  // needs it.
  const std::string dir = c->size() > 3 && c->back() == '\\' ? c->substr(0, c->size() - 1) : *c;
  const auto root = detail::drive_root(dir[0]);
  detail::LookupInfo info;
  const auto host = root ? detail::lookup(dir, &info) : std::nullopt;
  if (!host || (info.through_link && !detail::inside(*host, *root))) {
    detail::fail(kPathNotFound);
    return std::nullopt;
  }
  detail::NameListing listing(*host);
  DIR* d = ::opendir(host->c_str());
  if (!d) {
    detail::fail_errno(errno, kPathNotFound);
    return std::nullopt;
  }
  std::vector<std::string> names;
  // Cleared before each readdir(), so that a null with errno still 0 means the end of the
  // directory.
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") {
      listing.add(n);
      names.emplace_back(n);
    }
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  // A read error gives null rather than a partial list, and the listing is dropped uncompleted. An
  // empty directory gives an empty vector instead.
  if (err) {
    detail::fail_errno(err, kReadFault);
    return std::nullopt;
  }
  listing.complete();
  return names;
}

std::optional<std::string> listed_name(std::string_view host_name) {
  const bool plain = std::none_of(host_name.begin(), host_name.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // A pure ASCII name is the same in PC characters, so it goes to fit_83() without conversion.
  if (plain) {
    auto name = detail::fit_83(host_name);
    if (!name || *name == "." || *name == "..") return std::nullopt;
    return name;
  }
  const auto pc = detail::dos_name(host_name);
  if (!pc) return std::nullopt;
  auto name = detail::fit_83(*pc);
  if (!name || *name == "." || *name == "..") return std::nullopt;
  return name;
}

std::optional<FindEntry> find_entry(std::string_view dos_path) {
  if (devices::device_of(dos_path)) return std::nullopt;
  const auto c = canonical(dos_path);
  // Wildcards and a bare root such as "C:\" have no single entry to show.
  if (!c || c->find_first_of("?*") != std::string::npos || c->size() <= 3) return std::nullopt;
  const auto root = detail::drive_root((*c)[0]);
  if (!root) return std::nullopt;
  const auto host = detail::lookup(*c, nullptr);
  if (!host) return std::nullopt;
  // The entry is named after the file found on the host, not after the path as typed. No attribute
  // filter applies, so hidden and system files are given too.
  auto pc = detail::dos_name(host->filename().string());
  auto name = pc ? detail::fit_83(*pc) : std::nullopt;
  if (!name) return std::nullopt;
  return look_at(std::move(*name), *host, *root);
}

}  // namespace platform::dos
