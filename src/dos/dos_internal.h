#pragma once
// Shared between the pieces of the DOS file layer (paths, files, finder,
// devices); nothing outside dos/ includes this.
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos/devices.h"
#include "dos/dos.h"

namespace platform::dos {

// What a DOS handle stands for: a host file, or one of the device targets.
struct File::Impl {
  enum class Kind { kHostFile, kScreen, kNull, kDevice, kPrintJob, kDocumentJob };
  Kind kind = Kind::kHostFile;
  int fd = -1;
  // Read buffer over fd: bytes [rpos, rlen) are read ahead and not yet used.
  std::vector<char> rbuf;
  std::size_t rpos = 0;
  std::size_t rlen = 0;
  bool at_eof = false;       // a read met the end of the file
  bool write_failed = false;  // sticky: some write came up short
  // Appends to a file and writes to a device collect here and go out in
  // large pieces (File::write).
  bool buffered = false;
  bool sending = false;  // the pieces are on their way (a critical error may ask meanwhile)
  std::string pending;
  int failed_with = 0;  // the error of the piece that failed, for later writes
  // Devices.
  std::string device;   // "PRN", "LPT1" ... for critical errors
  bool device_file = false;  // kDevice: the device is mapped to a host file
  Charset charset = Charset::kPc;  // kDevice, kPrintJob: the set the device takes
  bool raw = false;                // raw mode: the bytes go as they are
  std::string command;  // the print command line
  std::string job;      // what was written to the print command (or the document) so far
  std::string document_dir;          // kDocumentJob: where the document goes
  devices::JobLabel document_label;  // kDocumentJob: its name and paper, as labelled at the open
};

namespace detail {

// Sets last_error() and returns false, for the common failure exit.
bool fail(int dos_error);
// A host errno as the DOS error a DOS call would have given.
int error_from_errno(int err, int fallback = kAccessDenied);
// fail() with the DOS error for a host errno, which last_errno() keeps.
bool fail_errno(int err, int fallback = kAccessDenied);
bool fail_host(int dos_error, int err);
// Writes count bytes, going on after interruptions. Gives back how many
// went; when fewer than count, err says why (ENOSPC for a write that took
// nothing).
std::size_t write_fully(int fd, const char* bytes, std::size_t count, int& err);
// An open file description lock (F_OFD_SETLK) on the bytes from start, of
// length (0: to the end, whatever comes), going on after interruptions:
// 0, or the errno it failed with (EAGAIN or EACCES: held elsewhere).
int ofd_lock(int fd, off_t start, off_t length, short type);

// The host root of a drive (the current host directory for C: until a map
// is set); null for an unmapped drive.
std::optional<std::filesystem::path> drive_root(char letter);

// What a lookup learnt on its way, so that callers need not ask the host
// again: the last component's lstat() when it is there, and whether a
// component on the way is a link (only then can the path leave its drive,
// and only then may the lstat() differ from what stat() would say).
struct LookupInfo {
  bool through_link = false;
  bool found = false;  // the last component is there; st holds its lstat()
  struct stat st {};
  // The directory the last component belongs in, when the walk saw it
  // without a link: known, and whether it is a directory.
  bool parent_known = false;
  bool parent_is_directory = false;
};

// The host path of a canonical DOS path, each component matched
// case-insensitively, without the link check.
std::optional<std::filesystem::path> lookup(std::string_view canonical_path, LookupInfo* info = nullptr);
// to_host() with what the lookup learnt.
std::optional<std::filesystem::path> host_path(std::string_view dos_path, LookupInfo* info);
// The stat() of a host path that host_path() found: from the lookup when no
// link is on the way, else asked anew. False when it is not there.
bool stat_found(const std::filesystem::path& host, const LookupInfo& info, struct stat& st);
// The DOS error for a path that is not there: kPathNotFound when the
// directory it belongs in is missing, else kFileNotFound.
int missing_error(const std::filesystem::path& host, const LookupInfo& info);
// True when host (links followed, also a dangling final link) stays inside
// root.
bool inside(const std::filesystem::path& host, const std::filesystem::path& root);

// The host name in the host directory that stands for the DOS name
// (canonical, upper case) in another case, when the exact name is not
// there: the first in byte order of those there are. Exact at every call,
// without reading a large directory whole each time (dos_names.cpp).
// dir_st: the directory's stat() when the caller has it.
std::optional<std::string> other_case_name(const std::filesystem::path& dir, std::string_view dos_component,
                                           const struct stat* dir_st = nullptr);
// What walks (lookup) learnt of the directories on their way, exact while
// those directories are watched: begin_walk() first applies every change
// told of so far. A drive root by its host path, and a directory by the
// directory it is in and its DOS name: its host name and lstat().
void begin_walk();
bool known_root(std::string_view root, struct stat& st);
void learn_root(const std::string& root, const struct stat& st);
bool known_subdirectory(const struct stat& parent, std::string_view dos, std::string& host, struct stat& st);
void learn_subdirectory(const std::string& parent_path, const struct stat& parent, std::string_view dos,
                        std::string_view host, const struct stat& st);
// A DOS name whose own host form is not in the directory (a watched one).
bool known_absent(const struct stat& dir, std::string_view dos);
void learn_absent(const struct stat& dir, std::string_view dos);
// True for the file system types of network drives (statfs f_type).
bool network_file_system(unsigned long type);

// A listing of one directory (find-first) lends its names to later
// lookups there: add() every host name read, complete() when all were.
// A listing dropped before it completes leaves nothing behind.
class NameListing {
 public:
  explicit NameListing(const std::filesystem::path& dir);
  ~NameListing();
  NameListing(const NameListing&) = delete;
  NameListing& operator=(const NameListing&) = delete;
  void add(std::string_view host_file_name);
  void complete();

 private:
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool active_ = false;
  std::map<std::string, std::set<std::string>> others_;
};

// A DOS name as a host file name (PC characters as UTF-8) and back; the
// reverse is null when the host name has characters without a PC glyph.
std::string host_name(std::string_view dos_name);
std::optional<std::string> dos_name(std::string_view host_file_name);
// The name as DOS lists it when it fits 8.3 (upper case); null otherwise.
std::optional<std::string> fit_83(std::string_view pc_name);

// Read-only as DOS sees it: the host write bit (for root, any write bit).
bool read_only(const std::filesystem::path& host, const struct stat& st);
// Attributes of a host entry already stat'ed (follows the DOSATTRIB rules).
std::uint8_t attributes_of(const std::filesystem::path& host, const struct stat& st);
Stamp stamp_of(const struct stat& st);
FileVersion version_of(const struct stat& st);

// ---- opening beneath a drive (dos_open.cpp) ---------------------------------
//
// Every open of a file of the installation goes through these: resolved
// from a handle on the drive's root at the moment of the open, never out of
// the drive, whatever another user does to the names meanwhile.

// Which links an open follows. Every link stays inside the drive.
enum class Links {
  kBeneath,     // any link (reads)
  kTrusted,     // only the installation's own (writes): see trusted_link_owner
  kNoLastLink,  // the installation's own on the way, none at the last name
};
// The installation's own links: those of root, of the drive root's owner
// (the installation's owner) and of this user; a link another user planted
// is not one of them.
bool trusted_link_owner(uid_t link_owner, uid_t root_owner);
// Opens rel (host names separated by '/', from the drive's root) with
// flags (O_CLOEXEC added); -1 with errno otherwise. refused_link is set
// when a link was met that the rules do not let it follow (errno ELOOP).
int open_beneath(const std::filesystem::path& root, std::string_view rel, int flags, mode_t mode, Links links,
                 bool* refused_link = nullptr);
// The root of the drive a host path lies in (the innermost, where drives
// lie in each other), and the path below it.
std::optional<std::filesystem::path> drive_root_holding(const std::filesystem::path& host,
                                                        std::string* rel = nullptr);
// open_beneath() for a host path in a drive; a path outside every drive
// (a file the settings name by its host path) is opened in its directory,
// never through a link at its name.
int open_host_file(const std::filesystem::path& host, int flags, mode_t mode, Links links,
                   bool* refused_link = nullptr);
// A directory as open_host_file() finds it, for the *at calls: readable
// when it may be read, else a path handle.
int open_directory(const std::filesystem::path& host, Links links, bool* refused_link = nullptr);

}  // namespace detail

}  // namespace platform::dos

namespace platform::devices::detail {

// Opens a device target for a File; false with last_error set on failure.
bool open_device(dos::File::Impl& impl, const std::string& device_name, dos::Mode mode);
// ask_handler is false when no critical-error box may be shown.
std::size_t device_write(dos::File::Impl& impl, const void* buffer, std::size_t count, bool ask_handler = true);
// Ends the device's use; a print job is handed to its command here.
// ask_handler is false when no critical-error box may be shown (a handle
// dropped without close).
bool device_close(dos::File::Impl& impl, bool ask_handler);

}  // namespace platform::devices::detail
