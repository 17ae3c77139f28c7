/*
 * Finds out whether a host path lies on one of the installation's drives, and reads or writes the
 * file through the DOS layer or the system accordingly. dos_path_of makes that choice for both
 * directions, with three outcomes: a DOS path, an empty text for an impossible name, and none for
 * a file elsewhere. A writer is used in the order constructor, writes, commit. Outside the drives
 * the bytes collect in a temporary file, which commit renames over the target and the destructor
 * removes if it is still there.
 */
#include "exchange/named_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/ascii.h"

namespace fs = std::filesystem;
namespace dos = platform::dos;

namespace exchange {
namespace {

std::string system_text(int e) { return std::strerror(e); }

// Compares whole path components, so /srv/drive2 does not count as below /srv/drive. On success
// relative holds what follows the root.
bool below(const fs::path& path, const fs::path& root, fs::path& relative) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the trailing separator of a root
    if (p == path.end() || *p != *r) return false;
  }
  relative.clear();
  for (; p != path.end(); ++p) relative /= *p;
  return true;
}

}  // namespace

std::optional<std::string> dos_path_of(const fs::path& host_path) {
  std::error_code ec;
  // The path and each root are resolved before they are compared, so a link or a ".." does not
  // hide that a file is on a drive.
  const fs::path path = fs::weakly_canonical(fs::absolute(host_path, ec), ec);
  if (ec) return std::nullopt;
  for (const auto& [letter, root] : dos::drive_map()) {
    const fs::path real_root = fs::weakly_canonical(root, ec);
    if (ec) continue;
    fs::path relative;
    if (!below(path, real_root, relative)) continue;
    std::string dos_path = std::string(1, letter) + ":";
    for (const auto& part : relative) dos_path += "\\" + part.string();
    if (relative.empty()) dos_path += "\\";
    // A name the DOS layer would cut or refuse is no name there.
    const auto canonical = dos::canonical(dos_path);
    if (!canonical || *canonical != platform::ascii::upper_text(dos_path)) return std::string();
    return dos_path;
  }
  return std::nullopt;
}

std::optional<std::string> read_named_file(const fs::path& path, std::string& why) {
  if (const auto dos_path = dos_path_of(path)) {
    if (dos_path->empty()) {
      why = "inside the installation a file has a DOS name (up to eight characters, a period and three)";
      return std::nullopt;
    }
    auto bytes = dos::read_file(*dos_path);
    if (!bytes) why = dos::error_text(dos::last_error());
    return bytes;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = system_text(errno);
    return std::nullopt;
  }
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) {
    why = "cannot be read";
    return std::nullopt;
  }
  return s.str();
}

NamedFileWriter::NamedFileWriter(const fs::path& path) : path_(path) {
  if (const auto dos_path = dos_path_of(path)) {
    if (dos_path->empty()) {
      fail("inside the installation a file has a DOS name (up to eight characters, a period and three)");
      return;
    }
    dos_ = std::make_unique<dos::SafeWriter>(*dos_path);
    if (!dos_->ok()) {
      fail(dos::error_text(dos::last_error()));
      return;
    }
    ok_ = true;
    return;
  }
  // Beside the file, so that the rename stays on its file system.
  temp_ = (path.has_parent_path() ? path.parent_path() / "" : fs::path()).string() + "." +
          path.filename().string() + ".XXXXXX";
  // mkstemp replaces the X's in temp_ with the name it chose, and commit and the destructor rely
  // on that name.
  fd_ = ::mkstemp(temp_.data());
  if (fd_ < 0) {
    fail(system_text(errno));
    temp_.clear();
    return;
  }
  ok_ = true;
}

NamedFileWriter::~NamedFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void NamedFileWriter::fail(std::string why) {
  ok_ = false;
  // The first reason is kept, since later failures may only follow from it.
  if (why_.empty()) why_ = std::move(why);
}

bool NamedFileWriter::write(std::string_view bytes) {
  if (!ok_) return false;
  if (dos_) {
    if (!dos_->file().write(bytes)) fail(dos::error_text(dos::last_error()));
    return ok_;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(system_text(errno));
      return false;
    }
    // The system may take fewer bytes than offered; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool NamedFileWriter::commit() {
  if (!ok_) return false;
  if (dos_) {
    if (!dos_->commit()) fail(dos::error_text(dos::last_error()));
    return ok_;
  }
  // A file written anew is readable as the user's files are.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat old {};
  const mode_t mode = ::stat(path_.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~mask);
  // The contents are forced to disk before the rename, so that the final name does not come to
  // stand for a half-written file. The result of close counts too, as some write errors appear
  // only there.
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0 || ::close(fd_) != 0) {
    fd_ = -1;
    fail(system_text(errno));
    return false;
  }
  fd_ = -1;
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    fail(system_text(errno));
    return false;
  }
  // The temporary name is gone now; clearing it leaves the destructor nothing to unlink.
  temp_.clear();
  return true;
}

}  // namespace exchange
