/*
 * Holds a block of bytes that programs share through a mapped file, or that one process keeps in
 * plain memory. create, open and in_memory set data_ and size_, while mapped_ and owner_ tell the
 * destructor what to undo. Text and numbers sit at fixed offsets, and the accessors for the chain
 * area first ask has_chain_area(). block_link gives the process its current block, set directly or
 * found through an environment variable, and the path builders fill gaps from the block and the
 * DOS current directory.
 */
#include "platform/envblock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "platform/dos.h"

namespace platform {

std::unique_ptr<EnvironmentBlock> EnvironmentBlock::create(const std::filesystem::path& dir) {
  std::string tmpl = (dir / "trove-block-XXXXXX").string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return nullptr;
  // The file must have its full length before it is used through the mapping, since touching pages
  // past its end raises SIGBUS.
  if (::ftruncate(fd, static_cast<off_t>(chain::kFileSize)) != 0) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return nullptr;
  }
  void* p = ::mmap(nullptr, chain::kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) {
    ::unlink(tmpl.c_str());
    return nullptr;
  }
  std::unique_ptr<EnvironmentBlock> b(new EnvironmentBlock);
  b->data_ = static_cast<std::uint8_t*>(p);
  b->size_ = chain::kFileSize;
  b->file_ = tmpl;
  b->owner_ = true;
  b->mapped_ = true;
  std::memset(b->data_, 0, chain::kFileSize);
  return b;
}

std::unique_ptr<EnvironmentBlock> EnvironmentBlock::open(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < static_cast<off_t>(kBlockSize)) {
    ::close(fd);
    return nullptr;
  }
  // A file too short for the chain area is mapped for the plain block alone, and size_ records
  // which of the two it was.
  const std::size_t mapped = size >= static_cast<off_t>(chain::kFileSize) ? chain::kFileSize : kBlockSize;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return nullptr;
  std::unique_ptr<EnvironmentBlock> b(new EnvironmentBlock);
  b->data_ = static_cast<std::uint8_t*>(p);
  b->size_ = mapped;
  b->file_ = file;
  b->mapped_ = true;
  return b;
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
  if (mapped_) ::munmap(data_, size_);
  if (owner_) ::unlink(file_.c_str());
}

std::string EnvironmentBlock::text(int offset, int width) const {
  std::string s;
  for (int i = 0; i < width && offset + i < static_cast<int>(size_); ++i) {
    const auto c = data_[offset + i];
    if (!c) break;
    s += static_cast<char>(c);
  }
  return s;
}

// Keeps at most width - 1 bytes and zeroes the rest, so the field ends in a zero and no old text
// remains: with width 4, "ABCD" is stored as A, B, C, 0. The caller must keep the field within the
// block.
void EnvironmentBlock::set_text(int offset, int width, std::string_view value) {
  if (width <= 0) return;
  const auto n = std::min<std::size_t>(value.size(), static_cast<std::size_t>(width - 1));
  std::memcpy(data_ + offset, value.data(), n);
  std::memset(data_ + offset + n, 0, static_cast<std::size_t>(width) - n);
}

std::uint32_t EnvironmentBlock::keys_taken() const {
  if (!has_chain_area()) return 0;
  std::uint32_t n = 0;
  // The low byte is stored first, so the loop starts from the highest: 2C 01 00 00 reads as 300.
  for (int i = 3; i >= 0; --i) n = (n << 8) | data_[chain::kKeysTaken + i];
  return n;
}

void EnvironmentBlock::set_keys_taken(std::uint32_t n) {
  if (!has_chain_area()) return;
  for (int i = 0; i < 4; ++i) data_[chain::kKeysTaken + i] = static_cast<std::uint8_t>(n >> (8 * i));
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

namespace {

// current is what callers get. It points to the block owned by mapped or to one owned elsewhere,
// which must outlive its use here.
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
    // Set before the attempt, so a block that fails to open is not tried again on later calls.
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
  l.looked = true;
  l.current = b;
}

// Saves looked along with the pointer, so a process that had not yet read the variable can still
// do so after the scope ends. The scope must end before the block does.
BlockLinkScope::BlockLinkScope(EnvironmentBlock& block) : looked_(link().looked), link_(link().current) {
  if (const char* v = std::getenv(kBlockVariable)) variable_ = v;
  set_block_link(&block);
  ::setenv(kBlockVariable, block.file().c_str(), 1);
}

BlockLinkScope::~BlockLinkScope() {
  auto& l = link();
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
  // "0:" asks for the MASPATH entry; if that is empty too, the current drive is used.
  if (drive == "0:") drive = b.path_drive(MASPATH);
  if (drive.empty()) drive = dos::getcwd().substr(0, 2);
  std::string path = drive;

  std::string dir(dir_field);
  if (dir == "0:") dir = b.path_dir(MASPATH);
  if (dir.empty()) {
    // The current directory of the drive just chosen, read the way DOS
    // getcwd gives it: switch drives, read, switch back.
    const char remembered = dos::current_drive();
    const char chosen = path.empty() ? remembered : ascii::upper(path[0]);
    dos::set_current_drive(chosen);
    std::string cwd = dos::getcwd();
    dos::set_current_drive(remembered);
    dir = ascii::with_trailing_backslash(cwd.size() >= 2 ? cwd.substr(2) : std::string());
  }
  // A given directory is joined as it stands and must bring its own backslashes: "C:", "\DATA\"
  // and "A.TXT" give "C:\DATA\A.TXT".
  path += dir;
  path += file_name;
  return path;
}

std::string build_path(const EnvironmentBlock& b, int k, std::string_view file_name) {
  return build_full_path(b, b.path_drive(k), b.path_dir(k), file_name);
}

}  // namespace platform
