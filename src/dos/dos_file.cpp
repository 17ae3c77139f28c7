// DOS file handles over host files (and, through devices.cpp, over the DOS
// devices), the safe save and whole-file reads.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <random>
#include <set>

#include "text/ascii.h"
#include "dos/devices.h"
#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "platform/machine.h"

namespace platform::dos {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadAhead = 4096;

using Kind = File::Impl::Kind;

// Host file locks stand in for DOS sharing modes: deny-write and deny-all
// hold an exclusive lock, every other open a shared one. Hosts without
// locks simply share.
bool take_share_lock(int fd, Share share) {
  const int how = (share == Share::kDenyAll || share == Share::kDenyWrite) ? LOCK_EX : LOCK_SH;
  while (::flock(fd, how | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  return true;
}

std::string random_name(std::size_t length) {
  static std::mt19937 gen{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s += kDigits[gen() % 16];
  return s;
}

// Reads ahead; false at the end of the file or on a read error.
bool fill(File::Impl& m) {
  if (m.rpos < m.rlen) return true;
  if (m.kind != Kind::kHostFile) return false;
  m.rpos = m.rlen = 0;
  for (;;) {
    const ssize_t n = ::read(m.fd, m.rbuf.data(), m.rbuf.size());
    if (n > 0) {
      m.rlen = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) {
      m.at_eof = true;
      return false;
    }
    if (errno == EINTR) continue;
    // A handle opened for writing only: DOS says access denied.
    return detail::fail_host(errno == EBADF ? kAccessDenied : kReadFault, errno);
  }
}

// Gives back read-ahead bytes before a write or a position query.
void drop_read_ahead(File::Impl& m) {
  if (m.rlen > m.rpos) ::lseek(m.fd, -static_cast<off_t>(m.rlen - m.rpos), SEEK_CUR);
  m.rpos = m.rlen = 0;
}

bool lock_region(File::Impl& m, std::uint32_t offset, std::uint32_t length, short type) {
  if (m.kind != Kind::kHostFile) return detail::fail(kInvalidFunction);
  const int err = detail::ofd_lock(m.fd, static_cast<off_t>(offset), static_cast<off_t>(length), type);
  if (err == 0) return true;
  if (err == EAGAIN || err == EACCES) return detail::fail(kLockViolation);
  return detail::fail(kInvalidFunction);  // no locking here, as DOS without SHARE
}

constexpr std::size_t kTempSuffix = 6;

// ".~NAME.EXT." and six hex digits: the temporary file of a save of NAME.EXT.
std::string temp_prefix(std::string_view name) { return ".~" + std::string(name) + "."; }

bool is_temp_of(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kTempSuffix || !name.starts_with(prefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// A save's temporary file is in the first free one of a few places for its
// target (".~NAME.EXT.000000" to "...000007"), so that what a save cut off
// between writing it and the rename (a kill, a power cut) leaves there is
// found by trying those names, without reading a directory of thousands of
// reviews at every save. Only when all are taken by saves under way does a
// save take a name of chance.
constexpr int kPlaces = 8;

std::string place_name(const std::string& prefix, int k) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return prefix + "00000" + kDigits[k & 15];
}

// The file at the name, left by a save that was cut off: a regular file
// that no save under way holds (its lock is free), or a second name of a
// file that has another (a backup's, given to the file it keeps before its
// own name: removing it loses nothing). Removed, unless the name stood for
// something else by the time it was looked at.
bool remove_if_cut_off(int dir, const std::string& temp) {
  const int fd = ::openat(dir, temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat held, named;
  bool removed = false;
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      (held.st_nlink > 1 || ::flock(fd, LOCK_EX | LOCK_NB) == 0) &&
      ::fstatat(dir, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_ino == named.st_ino &&
      held.st_dev == named.st_dev)
    removed = ::unlinkat(dir, temp.c_str(), 0) == 0;
  ::close(fd);
  return removed;
}

// Removes what earlier saves of the target left when they were cut off
// between writing their temporary file and the rename. A save still under
// way holds a lock on its file and keeps it; what is not a regular file
// there (a FIFO someone made) is no save's and is left alone, unopened
// for long. The places a save takes are tried each time; a small
// directory is also read once for each target in a program's run, for
// the names of chance (a large one is never read for this: in a full
// directory the read costs more than the save).
void remove_interrupted_saves(int dir, const std::string& name, const std::string& key) {
  const std::string prefix = temp_prefix(name);
  for (int k = 0; k < kPlaces; ++k) remove_if_cut_off(dir, place_name(prefix, k));
  constexpr off_t kSmallDirectory = 32 * 1024;  // a few hundred names
  struct stat dst;
  if (::fstat(dir, &dst) != 0 || dst.st_size > kSmallDirectory) return;
  static std::set<std::string> cleaned;
  constexpr std::size_t kMostRemembered = 4096;
  if (cleaned.size() >= kMostRemembered) cleaned.clear();  // then read once more, no harm
  if (!cleaned.insert(key).second) return;
  const int list_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return;
  DIR* d = ::fdopendir(list_fd);
  if (!d) {
    ::close(list_fd);
    return;
  }
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(d))
    if (is_temp_of(e->d_name, prefix)) found.emplace_back(e->d_name);
  ::closedir(d);
  for (const std::string& temp : found) remove_if_cut_off(dir, temp);
}

// Makes the temporary file of a save of the name in the directory, in the
// first free place (the mark of a save under way, its lock, taken): its
// descriptor and name, or -1 with errno.
int make_temporary(int dir, const std::string& name, std::string& temp) {
  const std::string prefix = temp_prefix(name);
  for (int attempt = 0; attempt < kPlaces + 20; ++attempt) {
    // A name that does not fit 8.3: never listed, never opened by DOS
    // names. Nobody else may read it while it is written: the saved file
    // gets its permissions at the commit.
    temp = attempt < kPlaces ? place_name(prefix, attempt) : prefix + random_name(kTempSuffix);
    int fd;
    do {
      fd = ::openat(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// The permission bits a new file gets: the usual ones, as the umask says.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// A folder its group shares (group-writable, with the set-group-id bit that
// `trove init --shared` gives it): what a reviewer makes there is the
// group's to change too, whatever the maker's umask, or the next reviewer
// finds it read only.
mode_t shared_folder_bits(const struct stat& dir) {
  return (dir.st_mode & S_ISGID) && (dir.st_mode & S_IWGRP) ? (S_IRGRP | S_IWGRP) : 0;
}

mode_t shared_folder_bits(int dir_fd) {
  struct stat d;
  return ::fstat(dir_fd, &d) == 0 ? shared_folder_bits(d) : 0;
}

// The permission bits of a source file, for made_from: all when it is not
// there.
mode_t source_limit(std::string_view source_dos_path) {
  detail::LookupInfo info;
  const auto host = detail::host_path(source_dos_path, &info);
  struct stat st;
  if (!host || !detail::stat_found(*host, info, st)) return 0777;
  return st.st_mode & 0777;
}

// What a refusal to follow a link says beside the DOS error.
void refused_link_detail(const fs::path& host) {
  set_last_error_detail(host.filename().string() + " is a link another user made: not followed");
}

// The handles whose writes are collected (File::Impl::buffered).
std::vector<File::Impl*>& collecting() {
  static std::vector<File::Impl*> handles;
  return handles;
}

void stop_collecting(File::Impl& m) {
  auto& v = collecting();
  v.erase(std::remove(v.begin(), v.end(), &m), v.end());
  m.buffered = false;
}

// Writes straight to the host file; fewer bytes than asked on an error.
std::size_t write_host(File::Impl& m, const char* in, std::size_t count) {
  int err = 0;
  const std::size_t done = detail::write_fully(m.fd, in, count, err);
  if (done < count) {
    m.write_failed = true;
    detail::fail(err == EBADF ? kAccessDenied : detail::error_from_errno(err, kWriteFault));
  }
  return done;
}

// Sends what the handle collected. ask_handler: a failing device may ask
// the critical-error question. False when a piece failed, now or before.
bool send_pending(File::Impl& m, bool ask_handler) {
  if (m.failed_with != 0) return detail::fail(m.failed_with);
  if (m.pending.empty() || m.sending) return true;
  struct Sending {
    File::Impl& m;
    explicit Sending(File::Impl& impl) : m(impl) { m.sending = true; }
    ~Sending() { m.sending = false; }
  } sending(m);
  std::string piece;
  piece.swap(m.pending);
  const std::size_t sent = m.kind == Kind::kHostFile
                               ? write_host(m, piece.data(), piece.size())
                               : devices::detail::device_write(m, piece.data(), piece.size(), ask_handler);
  if (sent == piece.size()) return true;
  m.write_failed = true;
  m.failed_with = last_error() == kOk ? kWriteFault : last_error();
  return false;
}

}  // namespace

void send_collected_writes() {
  // A copy: a critical-error question on the way may end the program.
  const std::vector<File::Impl*> handles = collecting();
  for (File::Impl* m : handles) send_pending(*m, true);
}

namespace detail {

int ofd_lock(int fd, off_t start, off_t length, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

std::size_t write_fully(int fd, const char* bytes, std::size_t count, int& err) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    err = n == 0 ? ENOSPC : errno;
    break;
  }
  return done;
}

}  // namespace detail

File::File() = default;

File::~File() {
  if (!impl_) return;
  try {
    // What was written goes out, as DOS wrote it before the handle closed,
    // but nobody is asked about a failure now.
    if (impl_->buffered) {
      send_pending(*impl_, false);
      stop_collecting(*impl_);
    }
    if (impl_->kind == Kind::kHostFile) {
      ::close(impl_->fd);
    } else {
      // A handle dropped without close: a print job still goes out (DOS
      // closes the handles of a program that ends), but not while the
      // program is being abandoned, and never with a question on the screen.
      if (std::uncaught_exceptions() > 0) impl_->job.clear();
      devices::detail::device_close(*impl_, false);
    }
  } catch (...) {
  }
}

File::File(File&& other) noexcept : impl_(std::move(other.impl_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (impl_) {
      File dropped;
      dropped.impl_ = std::move(impl_);
    }
    impl_ = std::move(other.impl_);
  }
  return *this;
}

bool File::open(std::string_view dos_path, Mode mode) { return open(dos_path, mode, Share::kCompatible); }

bool File::open(std::string_view dos_path, Mode mode, Share share) {
  close();
  // Whatever this opens sees every byte written so far.
  send_collected_writes();
  auto impl = std::make_unique<Impl>();
  const auto collect = [this](bool yes) {
    if (!yes) return;
    // Whoever waits for a key sees what the printer was sent before: the
    // machine's key reads send it first, from the first handle that collects.
    static const bool sent_before_key_reads = (set_before_key_read(&send_collected_writes), true);
    (void)sent_before_key_reads;
    impl_->buffered = true;
    collecting().push_back(impl_.get());
  };
  if (auto device = devices::device_of(dos_path)) {
    if (!devices::detail::open_device(*impl, *device, mode)) return false;
    impl_ = std::move(impl);
    collect(impl_->kind == Kind::kDevice);
    return true;
  }
  detail::LookupInfo info;
  auto host = detail::host_path(dos_path, &info);
  if (!host) return false;

  // Refusals DOS makes where the host would go ahead (root writes anything).
  struct stat st;
  const bool found = detail::stat_found(*host, info, st);
  if (found && S_ISDIR(st.st_mode)) return detail::fail(kAccessDenied);
  const bool reading = mode == Mode::kRead || mode == Mode::kReadWrite;
  if (!found && reading && !info.through_link) return detail::fail(detail::missing_error(*host, info));
  const bool ro = found && detail::read_only(*host, st);
  int flags = 0;
  switch (mode) {
    case Mode::kRead: flags = O_RDONLY; break;
    case Mode::kWrite: flags = O_WRONLY; break;
    case Mode::kAppend: flags = O_WRONLY | O_APPEND; break;
    case Mode::kReadWrite: flags = O_RDWR; break;
    case Mode::kCreateNew:
      if (found) return detail::fail(kFileExists);
      flags = O_RDWR;
      break;
  }
  if (ro && mode != Mode::kRead) return detail::fail(kAccessDenied);
  const bool creates = mode == Mode::kWrite || mode == Mode::kAppend || mode == Mode::kCreateNew;
  const detail::Links links = mode == Mode::kRead ? detail::Links::kBeneath : detail::Links::kTrusted;
  // A new file is made with O_EXCL, an existing one opened as it is: when
  // the names change meanwhile, each is tried again as what it now is,
  // never a create that could land somewhere a link points.
  bool exists_now = found || mode == Mode::kRead || mode == Mode::kReadWrite;
  bool made = false;
  bool refused = false;
  int fd = -1;
  int err = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const bool create = creates && (!exists_now || mode == Mode::kCreateNew);
    // Never held up by a FIFO or a device at the name: what it is, is
    // looked at once it is open.
    fd = detail::open_host_file(*host, flags | O_NONBLOCK | O_NOCTTY | (create ? O_CREAT | O_EXCL : 0), 0666, links,
                                &refused);
    if (fd >= 0) {
      made = create;
      break;
    }
    err = errno;
    if (create && err == EEXIST && mode != Mode::kCreateNew) {
      exists_now = true;
      continue;
    }
    if (!create && err == ENOENT && creates) {
      exists_now = false;
      continue;
    }
    break;
  }
  if (fd < 0) {
    if (refused) {
      detail::fail_host(kAccessDenied, err);
      refused_link_detail(*host);
      return false;
    }
    if (err == EEXIST) return detail::fail(kFileExists);
    if (err == ENOENT) return detail::fail(detail::missing_error(*host, info));
    return detail::fail_errno(err);
  }
  struct stat now;
  const char* refusal = nullptr;
  if (::fstat(fd, &now) != 0)
    refusal = "cannot be looked at";
  else if (!S_ISREG(now.st_mode))
    refusal = S_ISDIR(now.st_mode) ? nullptr : "is not a regular file";
  else if (mode != Mode::kRead && !made && now.st_nlink > 1)
    refusal = "has other names (hard links): not written in place";
  if (refusal || S_ISDIR(now.st_mode)) {
    ::close(fd);
    detail::fail(kAccessDenied);
    if (refusal) set_last_error_detail(host->filename().string() + " " + refusal);
    return false;
  }
  if (made) {
    struct stat dir;
    const mode_t group = ::stat(host->parent_path().c_str(), &dir) == 0 ? shared_folder_bits(dir) : 0;
    if ((now.st_mode & group) != group) ::fchmod(fd, (now.st_mode & 0777) | group);
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  if (!take_share_lock(fd, share)) {
    ::close(fd);
    return detail::fail(kAccessDenied);
  }
  // Truncate only once the sharing check has let us in, and only what has
  // something to cut: truncating an empty file makes the host write it out
  // at close, as if an old file were being replaced.
  if (mode == Mode::kWrite && !made && now.st_size > 0 && ::ftruncate(fd, 0) != 0) {
    const int e = errno;
    ::close(fd);
    return detail::fail_errno(e);
  }
  impl->kind = Kind::kHostFile;
  impl->fd = fd;
  impl->rbuf.resize(kReadAhead);
  impl_ = std::move(impl);
  collect(mode == Mode::kAppend);
  return true;
}

bool File::made_from(std::string_view source_dos_path) {
  if (!impl_ || impl_->kind != Kind::kHostFile) return detail::fail(kInvalidHandle);
  struct stat st;
  if (::fstat(impl_->fd, &st) != 0) return detail::fail_errno(errno, kInvalidHandle);
  const mode_t want = st.st_mode & 0777 & source_limit(source_dos_path);
  if (want != (st.st_mode & 07777) && ::fchmod(impl_->fd, want) != 0) return detail::fail_errno(errno);
  return true;
}

bool File::create_temp(std::string_view dos_directory, std::string* created) {
  close();
  const std::string dir = ascii::with_directory_end(dos_directory);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = dir + random_name(8);
    if (open(name, Mode::kCreateNew)) {
      if (created) *created = canonical(name).value_or(name);
      return true;
    }
    if (last_error() != kFileExists) return false;
  }
  return detail::fail(kAccessDenied);
}

bool File::is_open() const { return impl_ != nullptr; }

bool File::is_device() const { return impl_ && impl_->kind != Kind::kHostFile; }

std::size_t File::read(void* buffer, std::size_t count) {
  if (!impl_) return detail::fail(kInvalidHandle), 0;
  auto& m = *impl_;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    if (m.rpos == m.rlen && count - done >= m.rbuf.size() && m.kind == Kind::kHostFile) {
      // Big reads go straight through.
      const ssize_t n = ::read(m.fd, out + done, count - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0)
        m.at_eof = true;
      else
        detail::fail_host(errno == EBADF ? kAccessDenied : kReadFault, errno);
      break;
    }
    if (!fill(m)) break;
    const std::size_t take = std::min(count - done, m.rlen - m.rpos);
    std::memcpy(out + done, m.rbuf.data() + m.rpos, take);
    m.rpos += take;
    done += take;
  }
  return done;
}

std::size_t File::write(const void* buffer, std::size_t count) {
  if (!impl_) return detail::fail(kInvalidHandle), 0;
  auto& m = *impl_;
  const auto* in = static_cast<const char*>(buffer);
  if (m.buffered) {
    if (m.failed_with != 0) return detail::fail(m.failed_with), 0;
    m.pending.append(in, count);
    if (m.pending.size() >= kWriteBuffer && !send_pending(m, true)) return 0;
    return count;
  }
  if (m.kind != Kind::kHostFile) return devices::detail::device_write(m, buffer, count);
  drop_read_ahead(m);
  return write_host(m, in, count);
}

int File::get() {
  if (!impl_ || !fill(*impl_)) return -1;
  return static_cast<unsigned char>(impl_->rbuf[impl_->rpos++]);
}

bool File::seek(std::int64_t offset, int whence) {
  if (!impl_) return detail::fail(kInvalidHandle);
  auto& m = *impl_;
  if (m.kind != Kind::kHostFile) return true;  // devices have no position
  if (m.buffered && !send_pending(m, true)) return false;
  if (whence == SEEK_CUR) {
    offset += tell();
    whence = SEEK_SET;
  }
  if (::lseek(m.fd, static_cast<off_t>(offset), whence) < 0) return detail::fail(kInvalidFunction);
  m.rpos = m.rlen = 0;
  m.at_eof = false;
  return true;
}

std::int64_t File::tell() const {
  if (!impl_) return -1;
  auto& m = *impl_;
  if (m.kind != Kind::kHostFile) return 0;
  if (m.buffered) send_pending(m, true);
  const off_t here = ::lseek(m.fd, 0, SEEK_CUR);
  if (here < 0) return -1;
  return static_cast<std::int64_t>(here) - static_cast<std::int64_t>(m.rlen - m.rpos);
}

std::optional<std::uint32_t> File::size() const {
  if (!impl_) {
    detail::fail(kInvalidHandle);
    return std::nullopt;
  }
  if (impl_->kind != Kind::kHostFile) return 0;
  if (impl_->buffered) send_pending(*impl_, true);
  struct stat st;
  if (::fstat(impl_->fd, &st) != 0) {
    detail::fail(kInvalidHandle);
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), 0xFFFFFFFFu));
}

bool File::eof() const {
  if (!impl_) return true;
  if (impl_->kind != Kind::kHostFile) return true;
  return impl_->at_eof && impl_->rpos >= impl_->rlen;
}

std::optional<std::string> File::read_line(std::size_t max) {
  if (!impl_) return std::nullopt;
  auto& m = *impl_;
  // After a CR, an LF belongs to the same line end.
  const auto end_line = [&m](char c) {
    ++m.rpos;
    if (c == '\r' && fill(m) && m.rbuf[m.rpos] == '\n') ++m.rpos;
  };
  std::string line;
  bool any = false;
  while (fill(m)) {
    const char c = m.rbuf[m.rpos];
    if (c == '\x1A') break;  // the end of the text; stays, so later reads stop here too
    any = true;
    if (c == '\n' || c == '\r') {
      end_line(c);
      return line;
    }
    ++m.rpos;
    line += c;
    if (max && line.size() >= max) {
      // A line of exactly max characters keeps its own line end.
      if (fill(m) && (m.rbuf[m.rpos] == '\n' || m.rbuf[m.rpos] == '\r')) end_line(m.rbuf[m.rpos]);
      return line;
    }
  }
  if (!any) return std::nullopt;
  return line;
}

bool File::lock(std::uint32_t offset, std::uint32_t length) {
  if (!impl_) return detail::fail(kInvalidHandle);
  return lock_region(*impl_, offset, length, F_WRLCK);
}

bool File::unlock(std::uint32_t offset, std::uint32_t length) {
  if (!impl_) return detail::fail(kInvalidHandle);
  return lock_region(*impl_, offset, length, F_UNLCK);
}

bool File::set_raw_mode(bool raw) {
  if (!impl_) return detail::fail(kInvalidHandle);
  if (!is_device()) return detail::fail(kInvalidFunction);
  // What was written before goes out in the mode it was written in.
  if (impl_->buffered && !send_pending(*impl_, true)) return false;
  impl_->raw = raw;
  return true;
}

bool File::had_write_error() const { return impl_ && impl_->write_failed; }

bool File::sync() {
  if (!impl_) return detail::fail(kInvalidHandle);
  if (impl_->buffered && !send_pending(*impl_, true)) return false;
  if (impl_->kind != Kind::kHostFile) return true;
  if (::fsync(impl_->fd) != 0 && errno != EINVAL) return detail::fail(detail::error_from_errno(errno, kWriteFault));
  return true;
}

bool File::close() {
  if (!impl_) return true;
  auto m = std::move(impl_);
  bool sent = true;
  if (m->buffered) {
    struct Done {
      Impl& m;
      ~Done() { stop_collecting(m); }
    } done{*m};
    sent = send_pending(*m, true);
  }
  const int failed = last_error();
  if (m->kind != Kind::kHostFile) {
    const bool closed = devices::detail::device_close(*m, true);
    return sent ? closed : detail::fail(failed);
  }
  if (::close(m->fd) != 0 && errno != EINTR && sent) return detail::fail(detail::error_from_errno(errno, kWriteFault));
  return sent ? true : detail::fail(failed);
}

// ---- SafeWriter -------------------------------------------------------------

SafeWriter::SafeWriter(std::string_view target_dos_path) {
  detail::LookupInfo info;
  auto host = detail::host_path(target_dos_path, &info);
  if (!host) return;
  // A link at the name: one the installation made is followed (it stays in
  // the drive), and the file is replaced beside its target; another user's
  // is replaced itself by the saved file.
  fs::path real = *host;
  for (int hops = 0; hops < 8; ++hops) {
    struct stat link, root_st;
    if (::lstat(real.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    const auto root = detail::drive_root_holding(real);
    if (!root || ::stat(root->c_str(), &root_st) != 0 || !detail::trusted_link_owner(link.st_uid, root_st.st_uid))
      break;
    std::error_code ec;
    const fs::path to = fs::read_symlink(real, ec);
    if (ec) break;
    const fs::path next = (to.is_absolute() ? to : real.parent_path() / to).lexically_normal();
    if (!detail::drive_root_holding(next)) {
      detail::fail(kAccessDenied);
      return;
    }
    real = next;
  }
  bool refused = false;
  dir_ = detail::open_directory(real.parent_path(), detail::Links::kTrusted, &refused);
  if (dir_ < 0) {
    const int err = errno;
    if (refused) {
      detail::fail_host(kAccessDenied, err);
      refused_link_detail(real.parent_path());
    } else {
      detail::fail_errno(err, kPathNotFound);
      if (err == ENOENT || err == ENOTDIR) detail::fail(kPathNotFound);
    }
    return;
  }
  name_ = real.filename().string();
  // Refusals DOS makes: a directory or a read-only file at the name.
  struct stat st;
  if (::fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && detail::read_only(real, st)))) {
    detail::fail(kAccessDenied);
    return;
  }
  remove_interrupted_saves(dir_, name_, real.string());
  std::string temp;
  const int fd = make_temporary(dir_, name_, temp);
  if (fd < 0) {
    if (errno == EEXIST)
      detail::fail(kAccessDenied);
    else
      detail::fail_errno(errno);
    return;
  }
  auto m = std::make_unique<File::Impl>();
  m->kind = File::Impl::Kind::kHostFile;
  m->fd = fd;
  m->rbuf.resize(kReadAhead);
  // Held until the file is renamed or removed: the mark of a save under way
  // (remove_interrupted_saves).
  mark_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  temp_ = temp;
  file_.impl_ = std::move(m);
}

SafeWriter::~SafeWriter() {
  if (!committed_) discard();
  let_go_of_mark();
  if (dir_ >= 0) ::close(dir_);
}

void SafeWriter::let_go_of_mark() {
  if (mark_ >= 0) ::close(mark_);
  mark_ = -1;
}

void SafeWriter::made_from(std::string_view source_dos_path) { limit_ &= source_limit(source_dos_path); }

void SafeWriter::discard() {
  file_.close();
  if (!temp_.empty()) ::unlinkat(dir_, temp_.c_str(), 0);
  temp_.clear();
  let_go_of_mark();
}

bool SafeWriter::commit() {
  if (committed_) return true;
  if (!ok()) return detail::fail(kInvalidHandle);
  if (file_.had_write_error()) {
    // The error of the failed write stays in last_error().
    const int e = last_error();
    discard();
    return detail::fail(e == kOk ? kWriteFault : e);
  }
  // The saved file keeps the old one's permissions (without set-id and
  // sticky bits, which a save never gives) and DOS attributes, and gets no
  // permission the file it was made from lacks.
  mode_t mode = new_file_mode() | shared_folder_bits(dir_);
  struct stat st;
  if (::fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 0777;
    // Read through the directory's handle: the attribute of the file at
    // the name, not of whatever a link there points to.
    const std::string at = "/proc/self/fd/" + std::to_string(dir_) + "/" + name_;
    char buf[64];
    const ssize_t n = ::lgetxattr(at.c_str(), "user.DOSATTRIB", buf, sizeof buf);
    if (n > 0) ::fsetxattr(file_.impl_->fd, "user.DOSATTRIB", buf, static_cast<std::size_t>(n), 0);
  }
  ::fchmod(file_.impl_->fd, mode & limit_);
  if (!file_.sync() || !file_.close()) {
    const int e = last_error();
    discard();
    return detail::fail(e);
  }
  if (!backup_.empty()) keep_previous();
  if (::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) {
    const int e = errno;
    discard();
    return detail::fail_errno(e);
  }
  temp_.clear();
  committed_ = true;
  let_go_of_mark();
  // The rename itself reaches the disk with the directory.
  ::fsync(dir_);
  return true;
}

void SafeWriter::keep_previous() {
  struct stat now;
  if (::fstatat(dir_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode)) return;  // none yet
  detail::LookupInfo info;
  const auto host = detail::host_path(backup_, &info);
  if (!host) return;
  bool refused = false;
  const int bdir = detail::open_directory(host->parent_path(), detail::Links::kTrusted, &refused);
  if (bdir < 0) return;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{bdir};
  const std::string bname = host->filename().string();
  // DOS keeps a read-only file, and no file replaces a directory.
  struct stat at_name {};
  if (::fstatat(bdir, bname.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 &&
      (S_ISDIR(at_name.st_mode) || (S_ISREG(at_name.st_mode) && detail::read_only(*host, at_name))))
    return;
  // Kept already (a save cut off after the backup took the old file).
  if (at_name.st_ino == now.st_ino && at_name.st_dev == now.st_dev && S_ISREG(at_name.st_mode)) return;
  struct stat here, there;
  const bool same_directory = ::fstat(dir_, &here) == 0 && ::fstat(bdir, &there) == 0 &&
                              here.st_dev == there.st_dev && here.st_ino == there.st_ino;
  if (same_directory) {
    // A second name for the old file, given beside the backup's name and
    // then put in its place.
    remove_interrupted_saves(bdir, bname, host->string());
    const std::string prefix = temp_prefix(bname);
    for (int k = 0; k < kPlaces; ++k) {
      const std::string temp = place_name(prefix, k);
      if (::linkat(dir_, name_.c_str(), bdir, temp.c_str(), 0) != 0) {
        if (errno == EEXIST) continue;
        break;  // the host gives no second names here: a copy
      }
      if (::renameat(bdir, temp.c_str(), bdir, bname.c_str()) == 0) return;
      ::unlinkat(bdir, temp.c_str(), 0);
      break;
    }
  }
  // A copy, whole on the disk before the old file is replaced.
  const int fd = ::openat(dir_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  std::string old;
  char buf[65536];
  bool whole = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) whole = false;
    if (n <= 0) break;
    old.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!whole) return;
  const int error = last_error();
  SafeWriter copy(backup_);
  copy.limit_ = now.st_mode & 0777;
  if (copy.ok() && copy.file().write(old)) copy.commit();
  // The save itself has not failed.
  set_last_error(error);
}

namespace {

std::optional<std::string> read_up_to(std::string_view dos_path, std::uint64_t most) {
  File f;
  if (!f.open(dos_path, Mode::kRead)) return std::nullopt;
  const auto too_large = []() -> std::optional<std::string> {
    detail::fail_host(kFileTooLarge, EFBIG);
    return std::nullopt;
  };
  if (!f.is_device() && f.size().value_or(0) > most) return too_large();
  std::string out;
  char buf[65536];
  for (;;) {
    // Never more than one byte beyond the limit, whatever the file grows to.
    const std::uint64_t room = most - std::min<std::uint64_t>(most, out.size()) + 1;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, room));
    const std::size_t n = f.read(buf, want);
    out.append(buf, n);
    if (out.size() > most) return too_large();
    if (n < want) break;
  }
  if (!f.eof()) return std::nullopt;  // a read error, not the end
  return out;
}

}  // namespace

std::optional<std::string> read_file(std::string_view dos_path) {
  return read_up_to(dos_path, std::numeric_limits<std::uint64_t>::max() - 1);
}

std::optional<std::string> read_file(std::string_view dos_path, std::uint64_t most) {
  return read_up_to(dos_path, most);
}

std::optional<std::string> read_host_file(const fs::path& host, std::uint64_t most) {
  int fd;
  do {
    fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    detail::fail_errno(errno, kFileNotFound);
    return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    detail::fail_host(kAccessDenied, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(st.st_size) > most) {
    detail::fail_host(kFileTooLarge, EFBIG);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const std::uint64_t room = most - std::min<std::uint64_t>(most, out.size()) + 1;
    const ssize_t n = ::read(fd, buf, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, room)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      detail::fail_errno(errno, kReadFault);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > most) {
      detail::fail_host(kFileTooLarge, EFBIG);
      return std::nullopt;
    }
  }
  return out;
}

namespace {

// The host directory of a DOS directory, opened as a write opens it.
int private_directory(std::string_view dos_directory) {
  const auto dir = to_host(ascii::with_directory_end(dos_directory));
  if (!dir) return -1;
  bool refused = false;
  const int fd = detail::open_directory(*dir, detail::Links::kTrusted, &refused);
  if (fd < 0) detail::fail_errno(errno, kPathNotFound);
  return fd;
}

bool private_name(std::string_view host_name) {
  return host_name.size() > 2 && host_name.starts_with(".~") && host_name.find('/') == std::string_view::npos;
}

}  // namespace

namespace {

// The private file opened and checked (read_private_file's rules): its
// descriptor and size, or -1.
int open_private_file(std::string_view dos_directory, std::string_view host_name, std::uint64_t most,
                      std::size_t& size) {
  if (!private_name(host_name)) return -1;
  const int dir = private_directory(dos_directory);
  if (dir < 0) return -1;
  const std::string name(host_name);
  int fd;
  do {
    fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  ::close(dir);
  if (fd < 0) {
    detail::fail_errno(errno, kFileNotFound);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
      st.st_nlink != 1) {
    ::close(fd);
    detail::fail(kAccessDenied);
    return -1;
  }
  if (static_cast<std::uint64_t>(st.st_size) > most) {
    ::close(fd);
    detail::fail_host(kFileTooLarge, EFBIG);
    return -1;
  }
  size = static_cast<std::size_t>(st.st_size);
  return fd;
}

}  // namespace

std::optional<std::string> read_private_file(std::string_view dos_directory, std::string_view host_name,
                                             std::uint64_t most) {
  std::size_t size = 0;
  const int fd = open_private_file(dos_directory, host_name, most, size);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::string out(size, '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      detail::fail_errno(errno, kReadFault);
      return std::nullopt;
    }
    if (n == 0) break;  // shorter than it was: what is there
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(data_, size_);
}

MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(data_, size_);
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

MappedFile map_private_file(std::string_view dos_directory, std::string_view host_name, std::uint64_t most) {
  MappedFile m;
  std::size_t size = 0;
  const int fd = open_private_file(dos_directory, host_name, most, size);
  if (fd < 0 || size == 0) {
    if (fd >= 0) ::close(fd);
    return m;
  }
  // Private: what another program writes into the file later is not seen
  // (it is only ever replaced, never written in place).
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) {
    detail::fail_errno(errno, kReadFault);
    return m;
  }
  m.data_ = p;
  m.size_ = size;
  return m;
}

bool write_private_file(std::string_view dos_directory, std::string_view host_name, std::string_view bytes) {
  if (!private_name(host_name)) return detail::fail(kAccessDenied);
  const int dir = private_directory(dos_directory);
  if (dir < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } dir_closer{dir};
  const std::string name(host_name);
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string temp = name + "." + random_name(kTempSuffix);
    int fd;
    do {
      fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return detail::fail_errno(errno);
    int err = 0;
    const bool written = detail::write_fully(fd, bytes.data(), bytes.size(), err) == bytes.size();
    // Whatever the umask: this user's alone.
    const bool private_mode = ::fchmod(fd, 0600) == 0;
    const bool closed = ::close(fd) == 0 && private_mode;
    // The old file goes first: a rename over a file makes the host hurry
    // the new one to the disk (ext4's replace-via-rename), which a file
    // that can always be made again does not need; a reader that comes
    // in between finds no file, as good as a stale one.
    if (written && closed) ::unlinkat(dir, name.c_str(), 0);
    if (written && closed && ::renameat(dir, temp.c_str(), dir, name.c_str()) == 0) return true;
    if (!err) err = errno;
    ::unlinkat(dir, temp.c_str(), 0);
    return detail::fail_errno(err ? err : EIO);
  }
  return detail::fail(kAccessDenied);
}

std::string too_large_message(std::string_view dos_path, std::uint64_t most) {
  std::string text = ascii::upper_text(ascii::file_name_of(dos_path)) + " is too large";
  if (const auto size = file_size(dos_path)) text += " (" + std::to_string(*size) + " bytes, at most " + std::to_string(most) + ")";
  return text;
}

}  // namespace platform::dos
