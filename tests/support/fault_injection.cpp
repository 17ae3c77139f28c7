// A failing disk for tests, loaded with LD_PRELOAD into the programs of
// end-to-end tests and into a unit test's run of its own (failing_disk.h;
// the tests get its path as OWL_FAULT_LIBRARY). It stands between the
// programs and write(), fsync(), rename() (or renameat()), open() (or
// openat()) and read() of the C library and makes them fail for one file,
// the way a full or broken disk (or a file without read permission) does:
//
//   OWL_FAULT_FILE   part of the host path of the file that fails (its
//                    temporary file while it is saved included); nothing
//                    fails without it
//   OWL_FAULT_CALLS  which calls fail: "write", "fsync", "rename", "open"
//                    (opening the file for reading), "read" or a
//                    comma-separated list (write by default)
//   OWL_FAULT_AFTER  writes succeed until the file holds this many bytes;
//                    the write that goes past is cut there, the next one
//                    fails (0 by default)
//   OWL_FAULT_ERRNO  ENOSPC, EIO, EFBIG, EDQUOT or EACCES (EIO by default)
//   OWL_FAULT_TIMES  the calls fail this many times, then work again (no
//                    end by default)
//   OWL_CRASH_AT     instead of failing: the process is killed (SIGKILL)
//                    just before the n-th step (from 1) that changes a file
//                    whose host path holds OWL_FAULT_FILE: a write, fsync,
//                    rename, link or unlink of it; a crash at every step of
//                    a save, one run at a time
//   OWL_FAULT_KILL   "1": instead of failing, the call ends the process
//                    with SIGKILL, as a power cut or kill -9 cuts a write
//                    short (with OWL_FAULT_AFTER, once the file holds that
//                    many bytes)
//
// Only regular files are looked at: the terminal, pipes and sockets never
// fail.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Fault {
  const char* file = nullptr;
  long long crash_at = 0;  // 0: no crash
  bool write = true;
  bool fsync = false;
  bool rename = false;
  bool open = false;
  bool read = false;
  long long after = 0;
  int error = EIO;
  long long times = -1;  // -1: no end
  bool kill = false;
};

int error_named(const char* name) {
  if (!name || !*name) return EIO;
  if (std::strcmp(name, "ENOSPC") == 0) return ENOSPC;
  if (std::strcmp(name, "EFBIG") == 0) return EFBIG;
  if (std::strcmp(name, "EDQUOT") == 0) return EDQUOT;
  if (std::strcmp(name, "EIO") == 0) return EIO;
  if (std::strcmp(name, "EACCES") == 0) return EACCES;
  const int n = std::atoi(name);
  return n > 0 ? n : EIO;
}

const Fault& fault() {
  static const Fault f = [] {
    Fault r;
    r.file = std::getenv("OWL_FAULT_FILE");
    if (r.file && !*r.file) r.file = nullptr;
    if (const char* calls = std::getenv("OWL_FAULT_CALLS"); calls && *calls) {
      r.write = std::strstr(calls, "write") != nullptr;
      r.fsync = std::strstr(calls, "fsync") != nullptr;
      r.rename = std::strstr(calls, "rename") != nullptr;
      r.open = std::strstr(calls, "open") != nullptr;
      r.read = std::strstr(calls, "read") != nullptr;
    }
    if (const char* after = std::getenv("OWL_FAULT_AFTER")) r.after = std::atoll(after);
    r.error = error_named(std::getenv("OWL_FAULT_ERRNO"));
    if (const char* times = std::getenv("OWL_FAULT_TIMES"); times && *times) r.times = std::atoll(times);
    if (const char* at = std::getenv("OWL_CRASH_AT"); at && *at) r.crash_at = std::atoll(at);
    if (const char* kill = std::getenv("OWL_FAULT_KILL")) r.kill = std::strcmp(kill, "1") == 0;
    return r;
  }();
  return f;
}

std::atomic<long long> g_failures{0};

// True while failures are still to come; counts this one. A failure that
// kills does not come back.
bool take_failure() {
  const long long times = fault().times;
  const bool failing = times < 0 || g_failures.fetch_add(1) < times;
  if (failing && fault().kill) ::kill(::getpid(), SIGKILL);
  return failing;
}

bool regular_file_matches(int fd) {
  if (!fault().file) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX + 1];
  const ssize_t n = ::readlink(link, path, PATH_MAX);
  if (n <= 0) return false;
  path[n] = '\0';
  return std::strstr(path, fault().file) != nullptr;
}

// The host path of a name in a directory (AT_FDCWD or a descriptor).
std::string path_at(int dir, const char* name) {
  if (!name) return {};
  if (name[0] == '/' || dir == AT_FDCWD) return name;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
  char path[PATH_MAX + 1];
  const ssize_t n = ::readlink(link, path, PATH_MAX);
  if (n <= 0) return name;
  return std::string(path, static_cast<std::size_t>(n)) + "/" + name;
}

std::atomic<long long> g_steps{0};

// One more step that changes the file: the crash comes before the one asked for.
void step(bool matches) {
  if (fault().crash_at <= 0 || !matches) return;
  if (g_steps.fetch_add(1) + 1 >= fault().crash_at) ::kill(::getpid(), SIGKILL);
}

bool path_matches(const std::string& path) { return fault().file && path.find(fault().file) != std::string::npos; }

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// An open for reading of the failing file (a name relative to a directory
// descriptor is looked at with that directory's path).
bool open_fails(int dir, const char* path, int flags) {
  if (!fault().open || !fault().file || !path || (flags & O_ACCMODE) != O_RDONLY || (flags & O_DIRECTORY)) return false;
  char full[PATH_MAX * 2 + 2];
  if (path[0] != '/' && dir != AT_FDCWD) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    char where[PATH_MAX + 1];
    const ssize_t n = ::readlink(link, where, PATH_MAX);
    if (n <= 0) return false;
    where[n] = '\0';
    std::snprintf(full, sizeof full, "%s/%s", where, path);
    path = full;
  }
  return std::strstr(path, fault().file) != nullptr && take_failure();
}

mode_t mode_of(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (fault().crash_at > 0) {
    step(count > 0 && regular_file_matches(fd));
    return real(fd, buffer, count);
  }
  if (count > 0 && fault().write && regular_file_matches(fd)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const long long room = at < 0 ? 0 : fault().after - static_cast<long long>(at);
    const bool failing = fault().times < 0 || g_failures.load() < fault().times;
    if (failing && room > 0 && room < static_cast<long long>(count)) return real(fd, buffer, static_cast<size_t>(room));
    if (room <= 0 && take_failure()) {
      errno = fault().error;
      return -1;
    }
  }
  return real(fd, buffer, count);
}

int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  if (fault().crash_at > 0) {
    step(regular_file_matches(fd));
    return real(fd);
  }
  if (fault().fsync && regular_file_matches(fd) && take_failure()) {
    errno = fault().error;
    return -1;
  }
  return real(fd);
}

ssize_t read(int fd, void* buffer, size_t count) {
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (count > 0 && fault().read && regular_file_matches(fd) && take_failure()) {
    errno = fault().error;
    return -1;
  }
  return real(fd, buffer, count);
}

#define OWL_FAULT_OPEN(name)                                                  \
  int name(const char* path, int flags, ...) {                               \
    static const auto real = next<int (*)(const char*, int, ...)>(#name);    \
    va_list args;                                                             \
    va_start(args, flags);                                                    \
    const mode_t mode = mode_of(flags, args);                                 \
    va_end(args);                                                             \
    if (open_fails(AT_FDCWD, path, flags)) {                                  \
      errno = fault().error;                                                  \
      return -1;                                                              \
    }                                                                         \
    return real(path, flags, mode);                                           \
  }
#define OWL_FAULT_OPENAT(name)                                                \
  int name(int dir, const char* path, int flags, ...) {                      \
    static const auto real = next<int (*)(int, const char*, int, ...)>(#name); \
    va_list args;                                                             \
    va_start(args, flags);                                                    \
    const mode_t mode = mode_of(flags, args);                                 \
    va_end(args);                                                             \
    if (open_fails(dir, path, flags)) {                                       \
      errno = fault().error;                                                  \
      return -1;                                                              \
    }                                                                         \
    return real(dir, path, flags, mode);                                      \
  }
OWL_FAULT_OPEN(open)
OWL_FAULT_OPEN(open64)
OWL_FAULT_OPENAT(openat)
OWL_FAULT_OPENAT(openat64)

// openat2 has no wrapper of its own: the programs reach it through
// syscall(), whose six argument registers are passed on as they came.
long syscall(long number, ...) {
  static const auto real = next<long (*)(long, ...)>("syscall");
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& v : a) v = va_arg(args, long);
  va_end(args);
  if (number == SYS_openat2 && a[2] != 0) {
    const auto* how = reinterpret_cast<const open_how*>(a[2]);
    if (open_fails(static_cast<int>(a[0]), reinterpret_cast<const char*>(a[1]), static_cast<int>(how->flags))) {
      errno = fault().error;
      return -1;
    }
  }
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  if (fault().crash_at > 0) {
    step(path_matches(path_at(AT_FDCWD, from)) || path_matches(path_at(AT_FDCWD, to)));
    return real(from, to);
  }
  if (fault().rename && fault().file && to && std::strstr(to, fault().file) && take_failure()) {
    errno = fault().error;
    return -1;
  }
  return real(from, to);
}

// Saves rename in their directory's handle: the path is the directory's and
// the name.
int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  if (fault().crash_at > 0) {
    step(path_matches(path_at(from_dir, from)) || path_matches(path_at(to_dir, to)));
    return real(from_dir, from, to_dir, to);
  }
  if (fault().rename && fault().file && to) {
    std::string path = to;
    if (to[0] != '/' && to_dir != AT_FDCWD) {
      char link[64];
      std::snprintf(link, sizeof link, "/proc/self/fd/%d", to_dir);
      char dir[PATH_MAX + 1];
      const ssize_t n = ::readlink(link, dir, PATH_MAX);
      if (n > 0) path = std::string(dir, static_cast<std::size_t>(n)) + "/" + to;
    }
    if (path.find(fault().file) != std::string::npos && take_failure()) {
      errno = fault().error;
      return -1;
    }
  }
  return real(from_dir, from, to_dir, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  step(path_matches(path_at(from_dir, from)) || path_matches(path_at(to_dir, to)));
  return real(from_dir, from, to_dir, to, flags);
}

int unlinkat(int dir, const char* name, int flags) {
  static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
  step(path_matches(path_at(dir, name)));
  return real(dir, name, flags);
}

int unlink(const char* name) {
  static const auto real = next<int (*)(const char*)>("unlink");
  step(path_matches(path_at(AT_FDCWD, name)));
  return real(name);
}

}  // extern "C"
