#pragma once
// DOS files on the host: drive letters map to host directories, DOS paths
// are built as the originals built them and translated here. Each path
// component is matched case-insensitively; new names are created in upper
// case; a path never leaves its drive's root (links followed); only names
// that fit 8.3 are listed by find-first/next.
//
// Errors are DOS error codes (dos::Error); last_error() keeps the code of
// the last failed call, as DOS's extended error did.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

enum Error : int {
  kOk = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kInvalidDrive = 15,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteProtected = 19,
  kNotReady = 21,
  kOutOfPaper = 28,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
  kSharingViolation = 32,
  kLockViolation = 33,
  kDiskFull = 39,  // reported by writes that run out of space
  kFileExists = 80,
  // Not DOS's: a file larger than what it is read as can hold (read_file
  // with a limit); last_errno() is EFBIG.
  kFileTooLarge = 0x100,
};

int last_error();
// A new error clears the detail below.
void set_last_error(int e);
// What the host said about the last error where it says more than the DOS
// code (a print command's own message, why it could not start); empty
// otherwise.
const std::string& last_error_detail();
void set_last_error_detail(std::string detail);
// The host's errno behind the last error (EACCES, EIO, EFBIG for a file
// too large ...), 0 when the host gave none: for messages in the host's
// words (std::strerror).
int last_errno();
// Why the last call failed, for a message: the host's words where it gave
// an errno ("Permission denied"), else the DOS text of last_error().
std::string last_error_words();
// The host's text for a DOS error ("File not found", "Access denied" ...),
// used where the programs append "the system's text for the last error".
std::string error_text(int e);

// ---- drives and directories -------------------------------------------

// Maps drive letter (A-Z) to a host directory, its root (made absolute).
// Replaces the map; drives that keep their root keep their current
// directory. Until a map is set, C: stands for the host's current directory.
void set_drive_map(const std::map<char, std::filesystem::path>& drives);
const std::map<char, std::filesystem::path>& drive_map();
bool drive_exists(char letter);
// True when the drive's host directory lies on a network file system (NFS,
// SMB and the like), where several stations may share files. Tests may
// override the answer for a drive.
bool is_remote_drive(char letter);
void override_remote_drive(char letter, std::optional<bool> remote);

// Current drive letter (upper case) and the per-drive current directory as
// DOS keeps it: "\" at the root, "\DATA\REVIEWS" below it (no trailing
// backslash, no drive).
char current_drive();
bool set_current_drive(char letter);
std::string current_directory(char letter);
// DOS getcwd: "C:\DATA".
std::string getcwd();
// DOS chdir (may name a drive; does not change the current drive).
bool change_directory(std::string_view dos_path);

// A DOS path made canonical without touching the host: drive letter, '/'
// read as '\', "." and ".." resolved and clamped at the root, each
// component cut to 8.3 and upper-cased. "C:\DATA\X.OWL".
std::optional<std::string> canonical(std::string_view dos_path);

// Null (last_error() kPathNotFound) for a bad drive letter, a name that is
// not a DOS name, more than one period in a component, or more than 80
// characters. '?' and '*' are kept (patterns).
//
// Host path of a DOS path. Existing components are found case-insensitively;
// for a component that does not exist the upper-case form is used (that is
// how new files get their names). Null when the drive is unknown, the path
// leaves the drive's root, or it names a device.
std::optional<std::filesystem::path> to_host(std::string_view dos_path);

// Tests: off makes every open walk the path component by component, as on
// a kernel without openat2.
void use_openat2(bool on);

// Drops what the layer remembers of directories' names, so that the next
// lookups start as a new program would: for benchmarks and tests.
void forget_directory_names();

// ---- files --------------------------------------------------------------

bool is_device_name(std::string_view dos_path);  // CON PRN LPT1-3 AUX COM1-2 NUL, any directory or extension
bool exists(std::string_view dos_path);           // a file (not a directory)
bool directory_exists(std::string_view dos_path);
// Call remove and rename qualified (dos::remove): with string literals an
// unqualified call finds the C library's ::remove and ::rename first.
bool remove(std::string_view dos_path);           // refuses read-only files (access denied)
bool rename(std::string_view from, std::string_view to);  // refuses an existing target
std::optional<std::uint32_t> file_size(std::string_view dos_path);
bool make_directory(std::string_view dos_path);

enum Attribute : std::uint8_t {
  kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kVolume = 0x08, kDirectory = 0x10, kArchive = 0x20
};
// Hidden, system and archive are kept in the user.DOSATTRIB extended
// attribute ("0x%x") where the host has one; read-only is the host write
// bit. Without the extended attribute a file reads as archive only; a host
// without extended attributes keeps read-only alone, without failing.
std::optional<std::uint8_t> get_attributes(std::string_view dos_path);
bool set_attributes(std::string_view dos_path, std::uint8_t attributes);

// Free bytes on a drive (statvfs), clamped to 32 bits; null for an unknown
// drive. Tests may override the figure for a drive.
std::optional<std::uint32_t> free_space(char letter);
void override_free_space(char letter, std::optional<std::uint32_t> bytes);

// File date and time in DOS packed form.
struct Stamp {
  std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
  std::uint16_t time = 0;  // hour << 11 | minute << 5 | seconds / 2
};

// find-first / find-next over the names one directory had at find-first,
// with DOS wildcard rules on the space-padded 8+3 form ('?' matches any
// character and the padding, '*' the rest of its field). The names are
// matched, and put in order, before any file is looked at; each file is
// looked at (its attributes, size and date) only when the search reaches
// it, so that a search that stops early costs what it found. A file gone by
// then is passed over, as DOS's own search passed over one deleted behind
// it. Entries with hidden, system or directory attributes are returned only
// when asked for; "." and ".." are left out at a drive's root.
// What tells one version of a file from another on the host: a save puts a
// new file in place (another inode), a write changes the time of the last
// change, an attribute too.
struct FileVersion {
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileVersion&) const = default;
};
struct FindEntry {
  std::string name;  // 8.3 in upper case, PC characters, as DOS lists it
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  Stamp stamp;
  FileVersion version;
};
// The entry a search would give for one file (the DOS path of a file, no
// wildcards), whatever its attributes; null when it is not there or a
// search would pass it over (a link out of the drive, a FIFO).
std::optional<FindEntry> find_entry(std::string_view dos_path);
// Which names a search wants, before their files are looked at (the name
// as DOS lists it); null takes every name the pattern matches.
using NameFilter = std::function<bool(std::string_view dos_name)>;
class Finder {
 public:
  Finder();
  ~Finder();
  Finder(Finder&&) noexcept;
  Finder& operator=(Finder&&) noexcept;
  // Returns false (last_error() kNoMoreFiles or kPathNotFound) when nothing
  // matches.
  bool first(std::string_view dos_pattern, std::uint8_t attributes, NameFilter wanted = nullptr);
  bool next();
  const FindEntry& entry() const { return entry_; }

  struct Name;

 private:
  bool reach();  // looks at the names from pos_ on until one is returned
  std::vector<Name> names_;
  std::size_t pos_ = 0;
  std::filesystem::path root_;  // of the drive
  std::string dir_;             // the host directory
  std::uint8_t attributes_ = 0;
  std::string returned_;        // the name returned last
  FindEntry entry_;
};
// Every match at once (convenience over Finder); with most, at most that
// many (the first in name order), no file beyond them looked at.
std::vector<FindEntry> find_all(std::string_view dos_pattern, std::uint8_t attributes = 0, std::size_t most = 0,
                                NameFilter wanted = nullptr);
// The first matches in the order the host lists the directory, as DOS's
// own search found them, at most most of them: the directory is read only
// as far as they go (a search that keeps the first few hundred of
// thousands of files). "." and ".." are not among them.
std::vector<FindEntry> find_first_listed(std::string_view dos_pattern, std::uint8_t attributes, std::size_t most,
                                         NameFilter wanted = nullptr);
bool wildcard_match(std::string_view pattern_83, std::string_view name_83);
// The host names one read of a directory gives, in the host's order (the
// names of this system's own files among them); null when it cannot be
// read. Lookups there learn from the read as they learn from find-first.
std::optional<std::vector<std::string>> read_directory_names(std::string_view dos_directory);
// The name DOS lists for a host file name (upper case, PC characters) when
// it fits 8.3; null otherwise.
std::optional<std::string> listed_name(std::string_view host_name);

enum class Mode {
  kRead,       // existing file, reading
  kWrite,      // create or truncate, writing
  kAppend,     // create when missing, writing at the end
  kReadWrite,  // existing file, both
  kCreateNew,  // fails when the file exists
};

// DOS sharing modes. A deny-write or deny-all open fails (access denied)
// while the file is open anywhere else; any open fails while a deny-write or
// deny-all handle is held (host file locks, so other stations on a network
// drive see them too).
enum class Share { kCompatible, kDenyAll, kDenyWrite, kDenyRead, kDenyNone };

// A DOS file handle: also opens the DOS devices, which go where the device
// map says (devices.h). A host file is opened beneath its drive whatever
// others do to the names meanwhile, and only a regular file is opened
// (never a FIFO or a device, which could hold the program up). Writes
// follow only the installation's own links (those of root, of the drive
// root's owner and of this user): a link another user made at the name or
// on the way is refused (access denied, with last_error_detail() saying
// why), and so is writing in place into a file that has other names (hard
// links), which would change those too. All transfers are binary; read_line gives text-mode
// lines (CR LF, LF or CR end a line; 1Ah ends the text).
//
// Appends to a file and writes to a device or a file standing for one are
// collected and sent in large pieces: when kWriteBuffer bytes are there,
// before any file is opened, before a program runs, when the program waits
// for a key, and at close (or when the handle goes), so that every byte
// arrives in order. A piece that fails (after the critical-error question,
// for a device) fails the write that sent it or the close, and every write
// after it.
class File {
 public:
  static constexpr std::size_t kWriteBuffer = 64 * 1024;

  File();
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool open(std::string_view dos_path, Mode mode);
  bool open(std::string_view dos_path, Mode mode, Share share);
  // DOS create-temporary-file: a new file with a unique name in the
  // directory, opened for reading and writing; its DOS path is returned in
  // created.
  bool create_temp(std::string_view dos_directory, std::string* created = nullptr);
  bool is_open() const;
  bool is_device() const;
  // Returns bytes transferred; fewer than asked for a write is an error
  // (last_error() says which, e.g. kDiskFull).
  std::size_t read(void* buffer, std::size_t count);
  std::size_t write(const void* buffer, std::size_t count);
  bool write(std::string_view text) { return write(text.data(), text.size()) == text.size(); }
  int get();  // one byte, -1 at the end
  bool seek(std::int64_t offset, int whence = SEEK_SET);
  std::int64_t tell() const;
  std::optional<std::uint32_t> size() const;
  bool eof() const;
  // Reads one text line of at most max characters (the line end is not
  // returned; max 0 is no limit); a longer line is returned in pieces. Null
  // at end of file and from the 1Ah on.
  std::optional<std::string> read_line(std::size_t max = 255);
  // Record locks (DOS function 5Ch): exclusive, per handle. Fails with
  // kLockViolation when another handle holds the region, kInvalidFunction
  // where the host has no locks.
  bool lock(std::uint32_t offset, std::uint32_t length);
  bool unlock(std::uint32_t offset, std::uint32_t length);
  // Device raw/cooked mode: in raw mode a device takes the bytes as they
  // are, outside its character set (devices.h), as a printer takes a file
  // made for it; files refuse it (kInvalidFunction).
  bool set_raw_mode(bool raw);
  // True once a write has come up short on this handle.
  bool had_write_error() const;
  // Flushes to the host disk (fsync for files).
  bool sync();
  // Returns false when closing fails (a print command that failed, say).
  bool close();
  // A file made from another: its permissions are cut to those of the
  // source (see SafeWriter::made_from). Host files only; false otherwise.
  bool made_from(std::string_view source_dos_path);

  struct Impl;

 private:
  friend class SafeWriter;
  std::unique_ptr<Impl> impl_;
};

// A save that never leaves a half-written file: write into file(), then
// commit() flushes it to disk and renames it over the target. Without a
// commit, or when a write came up short, the temporary file is removed and
// the target is untouched. A read-only target is refused (access denied),
// as DOS refuses to create over one.
//
// Only the named file is replaced, in its own directory: a link there that
// the installation made is followed (inside the drive), one another user
// made is replaced itself, never written through. The saved file keeps the
// old one's permissions without set-id or sticky bits (a new one gets the
// usual ones), and none wider than those of the file it was made from
// (made_from).
class SafeWriter {
 public:
  explicit SafeWriter(std::string_view target_dos_path);
  ~SafeWriter();
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;
  bool ok() const { return file_.is_open(); }
  File& file() { return file_; }
  // The bytes come from another file (a copy, a recovery copy, a job's
  // file made from a review): the saved file lets no one read or write it
  // whom that file does not let. A source that is not there limits nothing.
  void made_from(std::string_view source_dos_path);
  // The file the save replaces is kept under the backup name (a DOS path in
  // the same directory) from the moment before the saved file takes its
  // place: a second name for the same file, so that a crash at any point
  // leaves the old file or the new one, and a backup. Where a second name
  // cannot be given (the host refuses it, another directory), the old file
  // is copied there first. A read-only file or a directory at the backup
  // name stays as it is, and no backup is made.
  void keep_previous_as(std::string_view backup_dos_path) { backup_ = backup_dos_path; }
  bool commit();

 private:
  void discard();
  void let_go_of_mark();
  void keep_previous();
  int dir_ = -1;      // the directory the file is replaced in
  std::string name_;  // host names in it: the target and the temporary file
  std::string temp_;
  unsigned limit_ = 0777;  // permission bits the saved file may have at most
  File file_;
  // A second descriptor of the temporary file that holds its lock, the mark
  // of a save under way, until the file is renamed or removed: closing
  // file_ before the rename must not let another save take it for a
  // leftover.
  int mark_ = -1;
  bool committed_ = false;
  std::string backup_;  // DOS path; empty: none
};

// Reads a whole file; null when it cannot be opened or read. With most,
// a file larger than most bytes is not read (kFileTooLarge): nothing more
// than most + 1 bytes is ever read, whatever the file says its size is.
std::optional<std::string> read_file(std::string_view dos_path);
std::optional<std::string> read_file(std::string_view dos_path, std::uint64_t most);
// A file named by its host path (the settings file, read before any drive
// is mapped), read as read_file reads: only a regular file, never waited
// for, at most most bytes; null with last_error() and last_errno() set.
std::optional<std::string> read_host_file(const std::filesystem::path& host, std::uint64_t most);
// "OWL-A.PAK is too large (1073741824 bytes, at most 1048576)": the file's
// DOS name, for the message of a read refused with kFileTooLarge.
std::string too_large_message(std::string_view dos_path, std::uint64_t most);

// Files of this system's own in a directory of the installation, beside
// the DOS files, under host names no DOS listing shows (".~" and more than
// 8.3): private to the user who writes them. A read takes only a regular
// file of this user's, that no one else may write and that has no other
// name, opened beneath the drive and never through a link at its name, of
// at most most bytes; anything else there is as good as no file. A write
// replaces the file as a save does (a file beside it, renamed over it),
// readable by this user alone, without waiting for the disk: what is kept
// there can always be made again.
std::optional<std::string> read_private_file(std::string_view dos_directory, std::string_view host_name,
                                             std::uint64_t most);
bool write_private_file(std::string_view dos_directory, std::string_view host_name, std::string_view bytes);
// The same file read in place, mapped rather than copied (a cache of a
// megabyte read at every start of a program): empty when it is not there
// or is not one that read_private_file would read.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  bool ok() const { return data_ != nullptr; }
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  friend MappedFile map_private_file(std::string_view, std::string_view, std::uint64_t);
  void* data_ = nullptr;
  std::size_t size_ = 0;
};
MappedFile map_private_file(std::string_view dos_directory, std::string_view host_name, std::uint64_t most);
// Files the installation holds under names that are not DOS names (a
// photo's "1-1.jpeg", copied there from a camera): found by that name, in
// any case, in the DOS directory, which must lie inside its drive. Only
// plain files, and only for reading; a link is not followed.
bool named_file_exists(std::string_view dos_directory, std::string_view host_name);
// The file's bytes; null (last_error() says why) when it is not there, is
// not a plain file, holds more than limit bytes or cannot be read.
std::optional<std::string> read_named_file(std::string_view dos_directory, std::string_view host_name,
                                           std::size_t limit);

// Sends what every handle has collected (see File); a piece that fails
// fails that handle's next write or its close.
void send_collected_writes();

}  // namespace platform::dos
