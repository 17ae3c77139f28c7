// find-first / find-next: a snapshot of one host directory, seen through
// DOS eyes (8.3 names only, attributes, wildcards on the padded 8+3 form).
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
  if (s != "." && s != "..") {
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
  e.size = S_ISDIR(st.st_mode)
               ? 0
               : static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), 0xFFFFFFFFu));
  e.stamp = detail::stamp_of(st);
  return e;
}

}  // namespace

bool wildcard_match(std::string_view pattern_83, std::string_view name_83) {
  const std::string p = padded(pattern_83, true);
  const std::string n = padded(name_83, false);
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

bool Finder::first(std::string_view dos_pattern, std::uint8_t attributes) {
  entries_.clear();
  pos_ = 0;
  if (devices::device_of(dos_pattern)) return detail::fail(kNoMoreFiles);
  const auto c = canonical(dos_pattern);
  if (!c) return false;
  const auto cut = c->rfind('\\');
  const std::string pattern = c->substr(cut + 1);
  const std::string dir = cut == 2 ? c->substr(0, 3) : c->substr(0, cut);
  if (pattern.empty()) return detail::fail(kNoMoreFiles);
  const auto root = detail::drive_root(dir[0]);
  if (!root || dir.find_first_of("?*") != std::string::npos) return detail::fail(kPathNotFound);
  detail::LookupInfo info;
  const auto host_dir = detail::lookup(dir, &info);
  struct stat st;
  if (!host_dir || (info.through_link && !detail::inside(*host_dir, *root)) ||
      (dir.size() > 3 ? !detail::stat_found(*host_dir, info, st) : ::stat(host_dir->c_str(), &st) != 0) ||
      !S_ISDIR(st.st_mode))
    return detail::fail(kPathNotFound);
  // Only a search for the volume label alone looks for labels; drives here
  // have none.
  if (attributes == kVolume) return detail::fail(kNoMoreFiles);

  const auto wanted = [&](const FindEntry& e) {
    return (e.attributes & (kHidden | kSystem | kDirectory) & ~attributes) == 0 && wildcard_match(pattern, e.name);
  };
  if (dir.size() > 3) {
    // Below a root DOS lists the directory itself and its parent.
    struct stat pst;
    const FindEntry self = entry_for(".", *host_dir, st);
    if (wanted(self)) entries_.push_back(self);
    if (::stat(host_dir->parent_path().c_str(), &pst) == 0) {
      const FindEntry parent = entry_for("..", host_dir->parent_path(), pst);
      if (wanted(parent)) entries_.push_back(parent);
    }
  }
  const std::size_t specials = entries_.size();
  std::set<std::string> seen;
  // Lookups in this directory later need no reading of their own.
  detail::NameListing listing(*host_dir);
  std::error_code ec;
  for (fs::directory_iterator it(*host_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path host = it->path();
    listing.add(host.filename().string());
    auto pc = detail::dos_name(host.filename().string());
    if (!pc) continue;
    auto name = detail::fit_83(*pc);
    if (!name || *name == "." || *name == ".." || seen.count(*name)) continue;
    struct stat est;
    if (::lstat(host.c_str(), &est) != 0) continue;
    if (S_ISLNK(est.st_mode) && (!detail::inside(host, *root) || ::stat(host.c_str(), &est) != 0)) continue;
    if (!S_ISREG(est.st_mode) && !S_ISDIR(est.st_mode)) continue;
    FindEntry e = entry_for(*name, host, est);
    if (!wanted(e)) continue;
    seen.insert(*name);
    entries_.push_back(std::move(e));
  }
  if (!ec) listing.complete();
  std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(specials), entries_.end(),
            [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
  if (entries_.empty()) return detail::fail(kNoMoreFiles);
  return true;
}

bool Finder::next() {
  if (pos_ + 1 >= entries_.size()) return detail::fail(kNoMoreFiles);
  ++pos_;
  return true;
}

std::vector<FindEntry> find_all(std::string_view dos_pattern, std::uint8_t attributes) {
  std::vector<FindEntry> out;
  Finder f;
  for (bool more = f.first(dos_pattern, attributes); more; more = f.next()) out.push_back(f.entry());
  return out;
}

}  // namespace platform::dos
