#include "dos/trusted_file.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "text/ascii.h"
#include "dos/dos.h"
#include "dos/programs.h"

namespace platform::trusted {
namespace fs = std::filesystem;

namespace {

std::string user_name(uid_t uid) {
  if (const passwd* pw = ::getpwuid(uid)) return pw->pw_name;
  return std::to_string(uid);
}

std::string group_name(gid_t gid) {
  if (const group* gr = ::getgrgid(gid)) return gr->gr_name;
  return std::to_string(gid);
}

// A group that is its user's own (a user private group): the user's
// primary group, with no other member, and no one else's primary group.
bool private_group(gid_t gid, uid_t uid) {
  static std::map<std::pair<gid_t, uid_t>, bool> known;
  if (const auto k = known.find({gid, uid}); k != known.end()) return k->second;
  bool own = false;
  if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_gid == gid) {
    const std::string name = pw->pw_name;
    own = true;
    if (const group* gr = ::getgrgid(gid))
      for (char** m = gr->gr_mem; m && *m; ++m) own = own && name == *m;
    ::setpwent();
    while (const passwd* other = ::getpwent())
      if (other->pw_gid == gid && other->pw_uid != uid) own = false;
    ::endpwent();
  }
  known[{gid, uid}] = own;
  return own;
}

std::string join(const std::string& a, const std::string& sep, const std::string& b) {
  return a.empty() ? b : b.empty() ? a : a + sep + b;
}

struct Walk {
  uid_t installation_owner;
  std::vector<Loose> found;

  void look_at(const fs::path& path, const struct stat& st) {
    const bool directory = S_ISDIR(st.st_mode);
    const bool sticky = directory && (st.st_mode & S_ISVTX);
    const uid_t me = ::geteuid();
    std::string why;
    std::vector<std::string> commands;
    if (st.st_uid != 0 && st.st_uid != me && st.st_uid != installation_owner) {
      why = "it belongs to " + user_name(st.st_uid);
      commands.push_back("chown " + user_name(installation_owner));
    }
    const bool others = (st.st_mode & S_IWOTH) && !sticky;
    const bool group = (st.st_mode & S_IWGRP) && !sticky && !private_group(st.st_gid, st.st_uid);
    if (others || group) {
      why = join(why, ", and ", others ? "everyone may write it" : "the group " + group_name(st.st_gid) + " may write it");
      commands.push_back(others && group ? "chmod go-w" : others ? "chmod o-w" : "chmod g-w");
    }
    if (why.empty()) return;
    for (const Loose& l : found)
      if (l.path == path) return;
    found.push_back({path, user_name(st.st_uid), why, commands});
  }

  // Looks at each directory from dir down along the parts, following
  // links wherever they lead, and at what the last part is.
  void follow(fs::path dir, std::vector<std::string> parts) {
    int links = 0;
    std::size_t i = 0;
    while (i < parts.size()) {
      const std::string part = parts[i++];
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        dir = dir.parent_path();
        struct stat st;
        if (::stat(dir.c_str(), &st) == 0) look_at(dir, st);
        continue;
      }
      const fs::path next = dir / part;
      struct stat st;
      if (::lstat(next.c_str(), &st) != 0) return;  // not there: nothing is read from it
      if (S_ISLNK(st.st_mode)) {
        // The link is as safe as its directory; what it names is looked at
        // where it leads.
        if (++links > 40) return;
        std::error_code ec;
        const fs::path target = fs::read_symlink(next, ec);
        if (ec) return;
        std::vector<std::string> rest;
        for (const auto& p : target.relative_path()) rest.push_back(p.string());
        rest.insert(rest.end(), parts.begin() + static_cast<std::ptrdiff_t>(i), parts.end());
        parts = std::move(rest);
        i = 0;
        if (target.is_absolute()) {
          dir = "/";
          struct stat top;
          if (::stat("/", &top) == 0) look_at(dir, top);
        }
        continue;
      }
      look_at(next, st);
      dir = next;
    }
  }
};

// The host path of a canonical DOS path, also where its last part is a link
// that leads out of the drive (the programs are links to the binaries),
// which to_host refuses.
std::optional<fs::path> host_of(const std::string& canon) {
  if (auto host = dos::to_host(canon)) return host;
  const auto slash = canon.find_last_of('\\');
  const std::string name = canon.substr(slash + 1);
  const auto dir = dos::to_host(canon.substr(0, slash == 2 ? 3 : slash));
  std::error_code ec;
  if (!dir || name.empty()) return std::nullopt;
  for (const auto& e : fs::directory_iterator(*dir, ec))
    if (ascii::equal_ignoring_case(e.path().filename().string(), name)) return e.path();
  return std::nullopt;
}

}  // namespace

std::string Loose::fix() const {
  std::string text;
  for (const std::string& c : commands) text = join(text, " && ", c + " " + shell_word(path));
  return text;
}

std::string shell_word(const fs::path& path) {
  const std::string s = path.string();
  const bool plain = !s.empty() && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                       "0123456789_./-+,:@%=") == std::string::npos;
  return plain ? s : programs::shell_quote(s);
}

namespace {

// A drive root's real path, found once in a program's run: every file the
// program checks on that drive walks from it.
std::optional<fs::path> real_root_of(const fs::path& root) {
  static std::map<std::string, fs::path> known;
  if (const auto k = known.find(root.string()); k != known.end()) return k->second;
  std::error_code ec;
  fs::path real = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  if (known.size() > 64) known.clear();
  known.emplace(root.string(), real);
  return real;
}

}  // namespace

std::vector<Loose> loose_places(const fs::path& file, const fs::path& root) {
  const auto found_root = real_root_of(root);
  if (!found_root) return {};
  const fs::path& real_root = *found_root;
  struct stat st;
  if (::stat(real_root.c_str(), &st) != 0) return {};
  Walk walk{st.st_uid, {}};
  walk.look_at(real_root, st);
  const fs::path below = file.lexically_relative(root);
  std::vector<std::string> parts;
  if (below.empty() || *below.begin() == "..") {
    // Not beneath the root: looked at from the top.
    for (const auto& p : fs::absolute(file).relative_path()) parts.push_back(p.string());
    if (::stat("/", &st) == 0) walk.look_at("/", st);
    walk.follow("/", parts);
  } else {
    for (const auto& p : below) parts.push_back(p.string());
    walk.follow(real_root, parts);
  }
  return walk.found;
}

std::vector<Loose> loose_places(std::string_view dos_path) {
  const auto canon = dos::canonical(dos_path);
  if (!canon) return {};
  const auto root = dos::drive_map().find((*canon)[0]);
  if (root == dos::drive_map().end()) return {};
  const auto host = host_of(*canon);
  if (!host) return {};
  return loose_places(*host, root->second);
}

std::string refusal(std::string_view what, const std::vector<Loose>& places) {
  std::string text(what);
  text += " is not used, as others can change it: ";
  std::string fixes;
  for (std::size_t i = 0; i < places.size(); ++i) {
    text += (i ? "; " : "") + places[i].path.string() + ": " + places[i].why;
    fixes = join(fixes, " && ", places[i].fix());
  }
  // The command in brackets, so that a full stop after it is not taken for
  // part of it.
  return text + " (to mend it: " + fixes + ")";
}

}  // namespace platform::trusted
