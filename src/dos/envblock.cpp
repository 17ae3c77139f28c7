/*
 * Makes, maps and shares the block file that a launcher and its programs work on together, and
 * builds DOS paths from the path fields in it. The launcher's side calls create() and names the
 * file in the environment through BlockLinkScope; a started program's first block_link() maps the
 * same file with open(), so what one writes the others read. Each object keeps its descriptor, and
 * with it a shared flock, until its destructor, and remove_stale_block_files() tells leftovers by
 * that lock. The process's link is one static record, which BlockLinkScope saves and puts back.
 */
#include "dos/envblock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/ascii.h"
#include "dos/dos.h"

namespace platform {

namespace {

// The name still stands for the open file (no one removed or replaced it).
bool names_open_file(const std::filesystem::path& name, int fd) {
  // lstat, so that a link put in the file's place is compared as itself and does not match. The
  // device is compared too, since inode numbers repeat from one file system to another.
  struct stat named, held;
  return ::lstat(name.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

bool is_block_file_name(std::string_view name) {
  const std::string_view prefix = kBlockFilePrefix;
  return name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::unique_ptr<EnvironmentBlock> EnvironmentBlock::create(const std::filesystem::path& dir) {
  // Only a file lost to a sweep leads to another attempt; any other failure returns null at once.
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string tmpl = (dir / (std::string(kBlockFilePrefix) + "XXXXXX")).string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Held from now on (where the file system has no locks, no one can
    // take it for a leftover either). Another launcher that swept the
    // directory between the file's making and the hold took it for one:
    // make another.
    if (::flock(fd, LOCK_SH) == 0 && !names_open_file(tmpl, fd)) {
      ::close(fd);
      continue;
    }
    // The new file has length 0, and touching a mapped page past a file's end raises SIGBUS, so it
    // gets its full size before it is mapped.
    if (::ftruncate(fd, static_cast<off_t>(chain::kFileSize)) != 0) {
      ::unlink(tmpl.c_str());
      ::close(fd);
      return nullptr;
    }
    void* p = ::mmap(nullptr, chain::kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      ::unlink(tmpl.c_str());
      ::close(fd);
      return nullptr;
    }
    // From here the destructor unmaps, unlinks and closes; the failure paths above had to do so by
    // hand.
    std::unique_ptr<EnvironmentBlock> b(new EnvironmentBlock);
    b->data_ = static_cast<std::uint8_t*>(p);
    b->size_ = chain::kFileSize;
    b->file_ = tmpl;
    b->owner_ = true;
    b->mapped_ = true;
    b->hold_fd_ = fd;
    std::memset(b->data_, 0, chain::kFileSize);
    std::memcpy(b->data_ + chain::kHeldMark, chain::kHeldMarkText.data(), chain::kHeldMarkText.size());
    return b;
  }
  return nullptr;
}

std::unique_ptr<EnvironmentBlock> EnvironmentBlock::open(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // A failed lseek gives -1, which the size test below turns away together with files that are too
  // short.
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < static_cast<off_t>(kBlockSize)) {
    ::close(fd);
    return nullptr;
  }
  // A file of 2048 to 2296 bytes is mapped as the PC's block alone, and has_chain_area() is then
  // false; from 2297 bytes on the chain's share is mapped too.
  const std::size_t mapped = size >= static_cast<off_t>(chain::kFileSize) ? chain::kFileSize : kBlockSize;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  // Held while this program lives, so that its launcher's file is not taken
  // for a leftover should the launcher go first.
  ::flock(fd, LOCK_SH | LOCK_NB);
  std::unique_ptr<EnvironmentBlock> b(new EnvironmentBlock);
  b->data_ = static_cast<std::uint8_t*>(p);
  b->size_ = mapped;
  b->file_ = file;
  // owner_ stays false: a program's end unmaps the file and drops its hold, but leaves the file to
  // its launcher.
  b->mapped_ = true;
  b->hold_fd_ = fd;
  return b;
}

int remove_stale_block_files(const std::filesystem::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  // The names are gathered first, so that nothing is unlinked while the directory is still being
  // read.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (is_block_file_name(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(d);
  int removed = 0;
  const uid_t me = ::geteuid();
  for (const std::string& name : names) {
    const std::filesystem::path p = dir / name;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) continue;
    // The name may have changed since the lstat: O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a
    // FIFO from waiting for a writer.
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held;
    char mark[chain::kHeldMarkText.size()] = {};
    // A file too short for the mark gives a short read and counts as unmarked. The name is
    // compared only once the exclusive lock is had, just before the unlink, so that a file
    // replaced meanwhile stays.
    const bool marked = ::pread(fd, mark, sizeof mark, chain::kHeldMark) == static_cast<ssize_t>(sizeof mark) &&
                        std::string_view(mark, sizeof mark) == chain::kHeldMarkText;
    // No launcher and no program holds it: its launcher is gone.
    if (marked && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == me &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && names_open_file(p, fd) && ::unlink(p.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  return removed;
}

std::unique_ptr<EnvironmentBlock> EnvironmentBlock::in_memory() {
  std::unique_ptr<EnvironmentBlock> b(new EnvironmentBlock);
  b->memory_ = std::make_unique<std::uint8_t[]>(chain::kFileSize);
  std::memset(b->memory_.get(), 0, chain::kFileSize);
  b->data_ = b->memory_.get();
  b->size_ = chain::kFileSize;
  return b;
}

EnvironmentBlock::~EnvironmentBlock() {
  // The file is unlinked before the descriptor is closed, so its name goes while the lock is still
  // held. An in_memory() block has neither flag set nor a descriptor, and memory_ frees itself.
  if (mapped_) ::munmap(data_, size_);
  if (owner_) ::unlink(file_.c_str());
  if (hold_fd_ >= 0) ::close(hold_fd_);
}

std::string EnvironmentBlock::text(int offset, int width) const {
  std::string s;
  // The end of the mapping also stops the read, so photo_drive() and photo_dir(), at 2222 and
  // 2225, come back empty from a 2048-byte block.
  for (int i = 0; i < width && offset + i < static_cast<int>(size_); ++i) {
    const auto c = data_[offset + i];
    if (!c) break;
    s += static_cast<char>(c);
  }
  return s;
}

void EnvironmentBlock::set_text(int offset, int width, std::string_view value) {
  // A field that does not fit in the mapping is not written at all, rather than cut.
  if (width <= 0 || offset < 0 || static_cast<std::size_t>(offset + width) > size_) return;
  const auto n = std::min<std::size_t>(value.size(), static_cast<std::size_t>(width - 1));
  std::memcpy(data_ + offset, value.data(), n);
  // Clears the whole rest of the field, so that no tail of a longer earlier value stays in the
  // file.
  std::memset(data_ + offset + n, 0, static_cast<std::size_t>(width) - n);
}

namespace {
std::uint32_t read_u32(const std::uint8_t* at) {
  std::uint32_t n = 0;
  // From the highest byte down, whatever the machine's own order: 44, 1, 0, 0 gives 1, then 1 *
  // 256 + 44 = 300.
  for (int i = 3; i >= 0; --i) n = (n << 8) | at[i];
  return n;
}
void write_u32(std::uint8_t* at, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(n >> (8 * i));
}
}  // namespace

std::uint32_t EnvironmentBlock::keys_taken() const {
  return has_chain_area() ? read_u32(data_ + chain::kKeysTaken) : 0;
}

void EnvironmentBlock::set_keys_taken(std::uint32_t n) {
  if (has_chain_area()) write_u32(data_ + chain::kKeysTaken, n);
}

std::uint64_t EnvironmentBlock::review_list_mark() const {
  if (!has_chain_area()) return 0;
  std::uint64_t n = 0;
  for (int i = 7; i >= 0; --i) n = (n << 8) | data_[chain::kReviewListMark + i];
  return n;
}

void EnvironmentBlock::set_review_list_mark(std::uint64_t mark) {
  if (!has_chain_area()) return;
  for (int i = 0; i < 8; ++i) data_[chain::kReviewListMark + i] = static_cast<std::uint8_t>(mark >> (8 * i));
}

std::string EnvironmentBlock::exit_message() const {
  return has_chain_area() ? text(chain::kExitMessage, chain::kExitMessageBytes) : std::string();
}

void EnvironmentBlock::set_exit_message(std::string_view message) {
  if (has_chain_area()) set_text(chain::kExitMessage, chain::kExitMessageBytes, message);
}

ChainedLoop EnvironmentBlock::chained_loop() const {
  ChainedLoop l;
  if (!has_chain_area()) return l;
  l.jumps_back = read_u32(data_ + chain::kChainedLoop);
  // The place is kept one up, so that the zeros of a new block are none.
  const int block = data_[chain::kChainedLoop + 4];
  const int command = data_[chain::kChainedLoop + 5];
  // Either byte at zero means no place, and both stay -1. Stored 3 and 1 are block 2, command 0.
  if (block > 0 && command > 0) {
    l.block = block - 1;
    l.command = command - 1;
  }
  return l;
}

void EnvironmentBlock::set_chained_loop(const ChainedLoop& l) {
  if (!has_chain_area()) return;
  write_u32(data_ + chain::kChainedLoop, l.jumps_back);
  // 254 is the highest that fits, as 255 plus one would wrap to 0 in a byte. A place out of range
  // is stored as none, while the count is kept.
  const bool none = l.block < 0 || l.block > 254 || l.command < 0 || l.command > 254;
  data_[chain::kChainedLoop + 4] = none ? 0 : static_cast<std::uint8_t>(l.block + 1);
  data_[chain::kChainedLoop + 5] = none ? 0 : static_cast<std::uint8_t>(l.command + 1);
}

namespace {

// looked tells "not asked yet" from "asked, and there is none". mapped owns a block opened from
// the environment; current may also point at a block owned elsewhere.
struct Link {
  bool looked = false;
  std::unique_ptr<EnvironmentBlock> mapped;
  EnvironmentBlock* current = nullptr;
};

Link& link() {
  static Link l;
  return l;
}

}  // namespace

EnvironmentBlock* block_link() {
  auto& l = link();
  if (!l.looked) {
    // Set before the attempt, so a missing variable or a failed mapping is not tried again on
    // later calls.
    l.looked = true;
    if (const char* f = std::getenv(kBlockVariable); f && *f) {
      l.mapped = EnvironmentBlock::open(f);
      l.current = l.mapped.get();
    }
  }
  return l.current;
}

void set_block_link(EnvironmentBlock* b) {
  auto& l = link();
  // Keeps block_link() from consulting the environment afterwards, so a null set here stays null.
  l.looked = true;
  l.current = b;
}

BlockLinkScope::BlockLinkScope(EnvironmentBlock& block) : looked_(link().looked), link_(link().current) {
  // Copied, since the setenv below may invalidate getenv's pointer. Left without a value when the
  // variable is unset, which the destructor tells from one set to nothing.
  if (const char* v = std::getenv(kBlockVariable)) variable_ = v;
  set_block_link(&block);
  ::setenv(kBlockVariable, block.file().c_str(), 1);
}

BlockLinkScope::~BlockLinkScope() {
  auto& l = link();
  // If the link had not been looked up before, the next block_link() reads the environment afresh.
  // Nested scopes must end in reverse order for this to restore the right state.
  l.looked = looked_;
  l.current = link_;
  if (variable_)
    ::setenv(kBlockVariable, variable_->c_str(), 1);
  else
    ::unsetenv(kBlockVariable);
}

std::string build_full_path(const EnvironmentBlock& b, std::string_view drive_field,
                            std::string_view dir_field, std::string_view file_name) {
  std::string drive(drive_field);
  // MASPATH's own field may be empty as well; the next line then falls back to the current drive.
  if (drive == "0:") drive = b.path_drive(MASPATH);
  if (drive.empty()) drive = dos::getcwd().substr(0, 2);
  std::string path = drive;

  std::string dir(dir_field);
  if (dir == "0:") dir = b.path_dir(MASPATH);
  if (dir.empty()) {
    // The current directory of the drive just chosen, read the way DOS
    // getcwd gives it: switch drives, read, switch back.
    const char remembered = dos::current_drive();
    // path holds just the drive so far, so its first character is the letter. With "D:" chosen and
    // D:\FORMS current there, dir becomes "\FORMS\".
    const char chosen = path.empty() ? remembered : ascii::upper(path[0]);
    dos::set_current_drive(chosen);
    std::string cwd = dos::getcwd();
    dos::set_current_drive(remembered);
    dir = ascii::with_trailing_backslash(cwd.size() >= 2 ? cwd.substr(2) : std::string());
  }
  // Nothing is put between the parts: a directory field without its trailing backslash would run
  // into the file name.
  path += dir;
  path += file_name;
  return path;
}

std::string build_path(const EnvironmentBlock& b, int k, std::string_view file_name) {
  return build_full_path(b, b.path_drive(k), b.path_dir(k), file_name);
}

std::string find_here_or_in_maspath(std::initializer_list<std::string_view> file_names) {
  for (std::string_view name : file_names)
    if (dos::exists(name)) return std::string(name);
  const EnvironmentBlock* b = block_link();
  if (!b) return {};
  for (std::string_view name : file_names) {
    // Such a name was already tried as it stands in the first loop, and must not be hung under
    // MASPATH.
    if (name.find_first_of(":\\") != std::string_view::npos) continue;
    std::string installed = build_path(*b, MASPATH, name);
    if (dos::exists(installed)) return installed;
  }
  return {};
}

std::string build_photo_path(const EnvironmentBlock& b, std::string_view file_name) {
  if (b.photo_drive().empty() && b.photo_dir().empty())
    return build_path(b, MASPATH, std::string(photos::kDefaultDir) + std::string(file_name));
  // One field filled is enough to come here; an empty other one then means the current drive or
  // directory, not MASPATH's.
  return build_full_path(b, b.photo_drive(), b.photo_dir(), file_name);
}

}  // namespace platform
