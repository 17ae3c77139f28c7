#include "dos/directory_news.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "text/ascii.h"
#include "dos/dos.h"
#include "dos/dos_internal.h"

#ifndef IN_MASK_CREATE
#define IN_MASK_CREATE 0x10000000
#endif

namespace platform {

namespace {

constexpr const char* kNewsVariable = "TROVE_NEWS";

constexpr std::uint32_t kNews = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// The launcher's queue, taken at the start of the program; -1 without one.
int& launcher_queue() {
  static int fd = -1;
  return fd;
}

bool is_inotify(int fd) {
  char link[64], target[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  return std::strcmp(target, "anon_inode:inotify") == 0;
}

// Where changes can come from elsewhere than this host's kernel, which
// raises the watches: network drives, and user-space file systems.
bool changes_unseen(int dir_fd) {
  constexpr unsigned long kFuse = 0x65735546UL;
  struct statfs sf;
  if (::fstatfs(dir_fd, &sf) != 0) return true;
  const auto type = static_cast<unsigned long>(sf.f_type);
  return type == kFuse || dos::detail::network_file_system(type);
}

}  // namespace

DirectoryWatch::~DirectoryWatch() {
  if (fd_ < 0) return;
  // A watch left to the host holds up the end of the program; the
  // launcher's is kept for the next program.
  if (own_ && wd_ >= 0) ::inotify_rm_watch(fd_, wd_);
  ::close(fd_);
}

bool DirectoryWatch::watch(std::string_view dos_directory) {
  if (wd_ >= 0) return true;
  const auto host = dos::to_host(ascii::with_directory_end(dos_directory));
  if (!host) return false;
  const int dir_fd = dos::detail::open_directory(*host, dos::detail::Links::kBeneath);
  if (dir_fd < 0) return false;
  struct stat st;
  if (::fstat(dir_fd, &st) != 0 || !S_ISDIR(st.st_mode) || changes_unseen(dir_fd)) {
    ::close(dir_fd);
    return false;
  }
  if (fd_ < 0) {
    if (launcher_queue() >= 0) {
      fd_ = ::fcntl(launcher_queue(), F_DUPFD_CLOEXEC, 0);
      own_ = false;
    } else {
      fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      own_ = true;
    }
  }
  if (fd_ < 0) {
    ::close(dir_fd);
    return false;
  }
  // The directory opened, not whatever its name stands for by now.
  const std::string self = "/proc/self/fd/" + std::to_string(dir_fd);
  continued_ = false;
  wd_ = own_ ? -1 : ::inotify_add_watch(fd_, self.c_str(), kNews | IN_MASK_CREATE);
  if (wd_ < 0 && !own_ && errno == EEXIST) continued_ = true;
  if (wd_ < 0) wd_ = ::inotify_add_watch(fd_, self.c_str(), kNews);
  ::close(dir_fd);
  if (wd_ < 0) continued_ = false;
  return wd_ >= 0;
}

int DirectoryWatch::descriptor() const { return wd_ >= 0 ? fd_ : -1; }

bool DirectoryWatch::take(std::vector<DirectoryChange>& out) {
  if (wd_ < 0) return false;
  bool whole = true;
  alignas(inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        whole = false;
        continue;
      }
      if (e->wd != wd_) continue;
      if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        whole = false;
        if (!(e->mask & IN_IGNORED)) ::inotify_rm_watch(fd_, wd_);
        wd_ = -1;
        continue;
      }
      if (e->len == 0) continue;
      DirectoryChange c;
      c.host_name.assign(e->name, ::strnlen(e->name, e->len));
      c.kind = (e->mask & (IN_CREATE | IN_MOVED_TO))    ? DirectoryChange::Kind::kAppeared
               : (e->mask & (IN_DELETE | IN_MOVED_FROM)) ? DirectoryChange::Kind::kGone
                                                         : DirectoryChange::Kind::kChanged;
      out.push_back(std::move(c));
    }
  }
  return whole && wd_ >= 0;
}

NewsKeeper::NewsKeeper() { fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

NewsKeeper::~NewsKeeper() {
  if (fd_ < 0) return;
  // The watches the programs made, taken off first: left to the host they
  // hold up the end of the launcher. The queue's own account names them.
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd_));
  std::string word;
  while (info >> word)
    if (word.rfind("wd:", 0) == 0) ::inotify_rm_watch(fd_, std::atoi(word.c_str() + 3));
  ::close(fd_);
}

void NewsKeeper::before_program() {
  if (fd_ < 0) return;
  ::fcntl(fd_, F_SETFD, 0);
  ::setenv(kNewsVariable, std::to_string(fd_).c_str(), 1);
}

void NewsKeeper::after_program() {
  if (fd_ < 0) return;
  ::unsetenv(kNewsVariable);
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
}

void take_news_queue() {
  const char* v = std::getenv(kNewsVariable);
  if (!v || !*v) return;
  char* end = nullptr;
  const long fd = std::strtol(v, &end, 10);
  ::unsetenv(kNewsVariable);  // the program's own children are not the launcher's
  if (*end || fd < 0 || fd > 1 << 20 || launcher_queue() >= 0 || !is_inotify(static_cast<int>(fd))) return;
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  launcher_queue() = static_cast<int>(fd);
}

}  // namespace platform
