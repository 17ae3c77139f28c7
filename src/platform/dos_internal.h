#pragma once
// Shared between the pieces of the DOS file layer (paths, files, finder,
// devices); nothing outside platform/ includes this.
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.h"
#include "platform/dos.h"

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
  // Devices.
  std::string device;   // "PRN", "LPT1" ... for critical errors
  bool device_file = false;  // kDevice: the device is mapped to a host file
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

// The host root of a drive (the current host directory for C: until a map
// is set); null for an unmapped drive.
std::optional<std::filesystem::path> drive_root(char letter);

// The host path of a canonical DOS path, each component matched
// case-insensitively, without the link check.
std::optional<std::filesystem::path> lookup(std::string_view canonical_path);
// True when host (links followed, also a dangling final link) stays inside
// root.
bool inside(const std::filesystem::path& host, const std::filesystem::path& root);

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

// Opens a host file for a File (used by SafeWriter for its temp file).
bool open_host(File::Impl& impl, const std::filesystem::path& host, int flags, int& err);

}  // namespace detail

}  // namespace platform::dos

namespace platform::devices::detail {

// Opens a device target for a File; false with last_error set on failure.
bool open_device(dos::File::Impl& impl, const std::string& device_name, dos::Mode mode);
std::size_t device_write(dos::File::Impl& impl, const void* buffer, std::size_t count);
// Ends the device's use; a print job is handed to its command here.
// ask_handler is false when no critical-error box may be shown (a handle
// dropped without close).
bool device_close(dos::File::Impl& impl, bool ask_handler);

}  // namespace platform::devices::detail
