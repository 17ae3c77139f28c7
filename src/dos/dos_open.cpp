// Opening a file of the installation beneath its drive at the moment of
// the open, whatever another user does to the names meanwhile: from a
// handle on the drive's root, with openat2 where the kernel has it, else
// component by component without following a link unawares. Links are
// followed only as the caller allows (Links), and never out of the drive.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace platform::dos {

namespace fs = std::filesystem;
using detail::Links;
using detail::trusted_link_owner;

namespace {

bool& openat2_allowed() {
  static bool on = true;
  return on;
}

// Set once the kernel has said it has no openat2 (or a filter refuses it).
bool& openat2_missing() {
  static bool missing = false;
  return missing;
}

int try_openat2(int dir, const char* path, int flags, mode_t mode, std::uint64_t resolve) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = resolve;
  for (int attempt = 0;; ++attempt) {
    const long fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // EAGAIN: a rename elsewhere raced the lookup; the kernel asks to try again.
    if (errno == EINTR || (errno == EAGAIN && attempt < 8)) continue;
    return -1;
  }
}

std::vector<std::string> split_host(std::string_view rel) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= rel.size()) {
    std::size_t j = rel.find('/', i);
    if (j == std::string_view::npos) j = rel.size();
    if (j > i) parts.emplace_back(rel.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// Descriptors of the directories walked through, closed when it goes.
class DirStack {
 public:
  explicit DirStack(int root) : root_(root) {}
  ~DirStack() { clear(); }
  DirStack(const DirStack&) = delete;
  DirStack& operator=(const DirStack&) = delete;
  int top() const { return fds_.empty() ? root_ : fds_.back(); }
  bool at_root() const { return fds_.empty(); }
  void push(int fd) { fds_.push_back(fd); }
  void pop() {
    ::close(fds_.back());
    fds_.pop_back();
  }
  void clear() {
    while (!fds_.empty()) pop();
  }

 private:
  int root_;
  std::vector<int> fds_;
};

// Whether target (absolute) lies in base or below it; inner is the rest.
bool path_below(const std::string& target, std::string base, std::string& inner) {
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") {
    inner = target;
    return true;
  }
  if (target.compare(0, base.size(), base) != 0) return false;
  if (target.size() > base.size() && target[base.size()] != '/') return false;
  inner = target.substr(base.size());
  return true;
}

// The walk: each component opened from the one before with O_NOFOLLOW, a
// link met on the way followed by hand when the rules allow it (its owner
// read from the link itself, so the answer holds for the link followed),
// ".." never above the root. Gives the last component opened with flags.
int walk_beneath(int root_fd, const fs::path& root, std::string_view rel, int flags, mode_t mode, Links links,
                 bool& refused_link) {
  struct stat root_st;
  if (::fstat(root_fd, &root_st) != 0) return -1;
  std::deque<std::string> todo;
  for (auto& p : split_host(rel)) todo.push_back(std::move(p));
  DirStack dirs(root_fd);
  int hops = 0;
  std::string real_root;  // asked for only when an absolute link is met

  // Puts the link's target in front of what is left; false (errno set)
  // when it may not be followed.
  const auto follow = [&](int link_fd, const struct stat& link_st, bool last) -> bool {
    if (++hops > 40) {
      errno = ELOOP;
      return false;
    }
    const bool trusted = trusted_link_owner(link_st.st_uid, root_st.st_uid);
    const bool allowed = !(last && links == Links::kNoLastLink) && (trusted || links == Links::kBeneath);
    if (!allowed) {
      refused_link = true;
      errno = ELOOP;
      return false;
    }
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(link_fd, "", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) {
      if (n >= 0) errno = ENAMETOOLONG;
      return false;
    }
    std::string target(buf, static_cast<std::size_t>(n));
    if (target.front() == '/') {
      // Absolute: only into this drive, then on from its root.
      if (real_root.empty()) {
        char* r = ::realpath(root.c_str(), nullptr);
        real_root = r ? r : root.string();
        std::free(r);
      }
      std::string inner;
      if (!path_below(target, root.lexically_normal().string(), inner) && !path_below(target, real_root, inner)) {
        errno = EXDEV;
        return false;
      }
      dirs.clear();
      target = inner;
    }
    const auto parts = split_host(target);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_front(*it);
    return true;
  };

  while (!todo.empty()) {
    const std::string name = std::move(todo.front());
    todo.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (dirs.at_root()) {
        errno = EXDEV;
        return -1;
      }
      dirs.pop();
      continue;
    }
    const bool last = todo.empty();
    if (!last) {
      const int fd = ::openat(dirs.top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return -1;
      struct stat st;
      if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
      }
      if (S_ISDIR(st.st_mode)) {
        dirs.push(fd);
        continue;
      }
      const bool ok = S_ISLNK(st.st_mode) && follow(fd, st, false);
      const int err = S_ISLNK(st.st_mode) ? errno : ENOTDIR;
      ::close(fd);
      if (!ok) {
        errno = err;
        return -1;
      }
      continue;
    }
    int fd;
    do {
      fd = ::openat(dirs.top(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    if (errno != ELOOP && errno != ENOTDIR && errno != EEXIST) return -1;
    const int err = errno;
    // A link at the last name (O_NOFOLLOW refused it), or with O_EXCL a
    // name that is taken: a link there is followed only as allowed.
    const int lfd = ::openat(dirs.top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (lfd < 0 || ::fstat(lfd, &st) != 0 || !S_ISLNK(st.st_mode) || (flags & O_EXCL)) {
      if (lfd >= 0) ::close(lfd);
      errno = err;
      return -1;
    }
    const bool ok = follow(lfd, st, true);
    const int ferr = errno;
    ::close(lfd);
    if (!ok) {
      errno = ferr;
      return -1;
    }
  }
  // The path ended at a directory (the root itself, or "x/.."): open it.
  return ::openat(dirs.top(), ".", flags & ~(O_CREAT | O_EXCL | O_TRUNC), mode);
}

}  // namespace

void use_openat2(bool on) { openat2_allowed() = on; }

namespace detail {

bool trusted_link_owner(uid_t link_owner, uid_t root_owner) {
  static const uid_t me = ::geteuid();
  return link_owner == 0 || link_owner == me || link_owner == root_owner;
}

int open_beneath(const fs::path& root, std::string_view rel, int flags, mode_t mode, Links links,
                 bool* refused_link) {
  bool refused = false;
  if (refused_link) *refused_link = false;
  while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
  int root_fd;
  do {
    root_fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (root_fd < 0 && errno == EINTR);
  if (root_fd < 0) return -1;
  const std::string path = rel.empty() ? std::string(".") : std::string(rel);
  int fd = -1;
  bool walk = true;
  if (openat2_allowed() && !openat2_missing()) {
    // Without any link on the way (the common case) one call settles it;
    // a link anywhere is for the walk to judge.
    fd = try_openat2(root_fd, path.c_str(), flags | O_CLOEXEC, mode,
                     RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
      // EPERM: a filter that refuses calls it does not know. Tell it from
      // a file that refuses us by asking once without flags that matter.
      const int probe = try_openat2(root_fd, ".", O_PATH | O_CLOEXEC, 0, RESOLVE_BENEATH);
      if (probe >= 0) {
        ::close(probe);
      } else if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
        openat2_missing() = true;
      }
      walk = openat2_missing();
    } else {
      walk = fd < 0 && (errno == ELOOP || errno == EXDEV);
    }
  }
  if (walk) {
    if (fd >= 0) ::close(fd);
    fd = walk_beneath(root_fd, root, path, flags, mode, links, refused);
  }
  const int err = errno;
  ::close(root_fd);
  if (refused_link) *refused_link = refused;
  errno = err;
  return fd;
}

std::optional<fs::path> drive_root_holding(const fs::path& host, std::string* rel) {
  // The innermost drive whose root holds it, where drives lie in each other.
  const std::string h = host.lexically_normal().string();
  std::optional<fs::path> best;
  std::string best_rel;
  for (const auto& [letter, root] : drive_map()) {
    std::string inner;
    if (path_below(h, root.lexically_normal().string(), inner) && (!best || inner.size() < best_rel.size())) {
      best = root;
      best_rel = inner;
    }
  }
  if (best && rel) *rel = best_rel;
  return best;
}

int open_host_file(const fs::path& host, int flags, mode_t mode, Links links, bool* refused_link) {
  if (refused_link) *refused_link = false;
  std::string rel;
  if (const auto root = drive_root_holding(host, &rel)) return open_beneath(*root, rel, flags, mode, links, refused_link);
  // Outside every drive (a file the settings name by its host path): its
  // directory as the settings name it, the file itself never through a link.
  const fs::path dir = host.parent_path().empty() ? fs::path(".") : host.parent_path();
  int dir_fd;
  do {
    dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (dir_fd < 0 && errno == EINTR);
  if (dir_fd < 0) return -1;
  int fd;
  do {
    fd = ::openat(dir_fd, host.filename().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  const int err = errno;
  if (fd < 0 && err == ELOOP && refused_link) *refused_link = true;
  ::close(dir_fd);
  errno = err;
  return fd;
}

int open_directory(const fs::path& host, Links links, bool* refused_link) {
  int fd = open_host_file(host, O_RDONLY | O_DIRECTORY, 0, links, refused_link);
  // A directory that may be entered but not listed still holds files.
  if (fd < 0 && errno == EACCES) fd = open_host_file(host, O_PATH | O_DIRECTORY, 0, links, refused_link);
  return fd;
}

}  // namespace detail

}  // namespace platform::dos
