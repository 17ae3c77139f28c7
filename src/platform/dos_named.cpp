// Files under names that are not DOS names, in a directory of a drive.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"

namespace platform::dos {
namespace {

bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The file opened for reading beneath the directory: the exact name first,
// then one of another case; -1 with the DOS error set when there is none
// or it is not a plain file.
int open_named(std::string_view dos_directory, std::string_view host_name) {
  if (!plain_name(host_name)) {
    detail::fail(kFileNotFound);
    return -1;
  }
  const auto dir = to_host(std::string(ascii::with_trailing_backslash(dos_directory)) + ".");
  if (!dir) return -1;
  // Beneath the drive at the moment of the open, as every open of the
  // installation's files is.
  const int dir_fd = detail::open_directory(*dir, detail::Links::kBeneath);
  if (dir_fd < 0) {
    detail::fail(kPathNotFound);
    return -1;
  }
  const auto open_at = [&](const char* name) {
    return ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  };
  const std::string wanted(host_name);
  int fd = open_at(wanted.c_str());
  if (fd < 0 && errno == ENOENT) {
    const int list_fd = ::dup(dir_fd);
    if (DIR* d = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr) {
      while (const dirent* e = ::readdir(d)) {
        if (!ascii::equal_ignoring_case(e->d_name, wanted)) continue;
        fd = open_at(e->d_name);
        break;
      }
      ::closedir(d);
    } else if (list_fd >= 0) {
      ::close(list_fd);
    }
  }
  ::close(dir_fd);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    detail::fail(kAccessDenied);
    return -1;
  }
  if (fd < 0) detail::fail(errno == ELOOP ? kAccessDenied : kFileNotFound);
  return fd;
}

}  // namespace

bool named_file_exists(std::string_view dos_directory, std::string_view host_name) {
  const int fd = open_named(dos_directory, host_name);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<std::string> read_named_file(std::string_view dos_directory, std::string_view host_name,
                                           std::size_t limit) {
  const int fd = open_named(dos_directory, host_name);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      detail::fail(n < 0 ? kReadFault : kAccessDenied);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace platform::dos
