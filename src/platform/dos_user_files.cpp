/*
 * Keeps one file per user and kind in a DOS directory, under a host name that starts with a dot.
 * Reading and writing both open the directory first and work relative to its descriptor, so its
 * path is resolved once per call. A write fills a temporary file and renames it over the real
 * name, so a reader meets the old bytes or the new ones, not a mixture.
 */
#include "platform/user_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"

namespace platform::dos {
namespace {

// A login name that is safe as a part of a host name; others go by number.
bool plain_user_name(std::string_view name) {
  if (name.empty() || name.size() > 32 || name.front() == '.' || name.front() == '-') return false;
  for (const char c : name)
    if (!ascii::is_letter_or_digit(c) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

std::string this_user() {
  const uid_t uid = ::geteuid();
  if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name && plain_user_name(pw->pw_name)) return pw->pw_name;
  // Also the way out when the login name is refused: user 1000 then gets names such as
  // ".~list.1000".
  return std::to_string(uid);
}

// The directory, opened beneath its drive; -1 when it is not there.
int open_user_directory(std::string_view dos_directory) {
  const std::string dir = dos_directory.empty() ? std::string() : ascii::with_directory_end(dos_directory);
  const auto host = to_host(dir);
  if (!host) return -1;
  return detail::open_directory(*host, detail::Links::kTrusted);
}

int open_at(int dir, const std::string& name, int flags, mode_t mode = 0) {
  int fd;
  do {
    // A link at the final name makes the open fail, and an open interrupted by a signal is tried
    // again.
    fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::string user_file_name(std::string_view kind) { return ".~" + std::string(kind) + "." + this_user(); }

std::optional<std::string> read_user_file(std::string_view dos_directory, std::string_view kind, std::size_t most) {
  const int dir = open_user_directory(dos_directory);
  if (dir < 0) return std::nullopt;
  // Non-blocking, so that a FIFO at the name holds nobody up.
  const int fd = open_at(dir, user_file_name(kind), O_RDONLY | O_NONBLOCK);
  ::close(dir);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<std::string> bytes;
  // The size is checked before the buffer is allocated, so most also bounds the memory used.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      static_cast<std::uint64_t>(st.st_size) <= most) {
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // A file that shrank after fstat, or a failed read, gives null instead of a partial text.
    if (got == text.size()) bytes = std::move(text);
  }
  ::close(fd);
  return bytes;
}

bool write_user_file(std::string_view dos_directory, std::string_view kind, std::string_view bytes) {
  const int dir = open_user_directory(dos_directory);
  if (dir < 0) return false;
  const std::string name = user_file_name(kind);
  const std::string temp = name + ".new";
  int fd = open_at(dir, temp, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0 && errno == EEXIST) {
    // Left by a write that was cut off, if it is this user's own.
    struct stat st;
    if (::fstatat(dir, temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid())
      ::unlinkat(dir, temp.c_str(), 0);
    fd = open_at(dir, temp, O_WRONLY | O_CREAT | O_EXCL, 0644);
  }
  if (fd < 0) {
    ::close(dir);
    return false;
  }
  int err = 0;
  bool ok = detail::write_fully(fd, bytes.data(), bytes.size(), err) == bytes.size();
  // close comes first in the expression so that it runs even after a failed write; its own failure
  // also stops the rename.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::renameat(dir, temp.c_str(), dir, name.c_str()) == 0;
  if (!ok) ::unlinkat(dir, temp.c_str(), 0);
  ::close(dir);
  return ok;
}

}  // namespace platform::dos
