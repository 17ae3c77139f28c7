#pragma once
// The launcher's environment block: command buffer, return command buffer,
// marker, logon byte and the settings area, at their PC offsets, in a file
// that the launcher maps shared and names in the environment variable
// TROVE_BLOCK. That variable is this machine's link in the program segment
// prefix: a program started without it was not started by the launcher.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keys_taken.h"

namespace platform {

inline constexpr std::size_t kBlockSize = 2048;
inline constexpr const char* kBlockVariable = "TROVE_BLOCK";

// Beyond the PC's block, in the same file: what the programs of one run of
// the launcher share besides the block. A headless chain takes its keys
// from one key script (TROVE_KEYS) as one stream: each key is taken once,
// whichever program takes it. The launcher shows the last program's exit
// message on the normal screen when it gives the screen back. A print
// script's run that a chain interrupts leaves the loops it has made for
// its restart, so that a loop through a chained program is still one. The
// file selector leaves the mark of the review list it wrote last, for the
// next file selector of the run (0: none to be trusted).
namespace chain {
inline constexpr int kKeysTaken = 2048;       // 4 bytes, little-endian
inline constexpr int kExitMessage = 2052;     // zero-terminated, PC characters
inline constexpr int kExitMessageBytes = 160;
// "HELD": the file is held (below) by its launcher and programs, so that a
// file without holders is a leftover. Files of launchers that held nothing
// lack it, and are left alone.
inline constexpr int kHeldMark = 2212;
inline constexpr std::string_view kHeldMarkText = "HELD";
inline constexpr int kChainedLoop = 2216;     // 4 bytes count, block, command
// (2222 to 2288: the photo folder, below)
inline constexpr int kReviewListMark = 2289;  // 8 bytes, little-endian
inline constexpr std::size_t kFileSize = 2297;
}  // namespace chain

// The jumps back a print script's run had taken when it chained to
// another program, and where its last one was (-1 for none).
struct ChainedLoop {
  std::uint32_t jumps_back = 0;
  int block = -1;
  int command = -1;
};

// After the chain's share, in the same file: the directory of the reviews'
// photo folders (PHOTOPATH, PHOTOS\NAME\ for review NAME), which the PC's
// path table has no entry for. Empty: PHOTOS\ under MASPATH.
namespace photos {
inline constexpr int kDrive = 2222;  // 3 bytes
inline constexpr int kDir = 2225;    // 64 bytes
inline constexpr const char* kName = "PHOTOPATH";
inline constexpr const char* kDefaultDir = "PHOTOS\\";
}  // namespace photos

namespace block {
inline constexpr int kCommand = 0;          // 126 bytes
inline constexpr int kReturnCommand = 126;  // 126 bytes
inline constexpr int kCommandBytes = 126;
inline constexpr int kMarker = 252;  // always 170
inline constexpr int kLogon = 253;   // 171 for both programs
inline constexpr int kSettings = 254;
inline constexpr std::uint8_t kMarkerValue = 170;
inline constexpr std::uint8_t kLogonValue = 171;
// After the settings area: the current drive and directories a program
// left when it ended, for the launcher to start the next one in
// (host_env.h); empty while a program runs.
inline constexpr int kCurrentDirectories = 1792;
inline constexpr int kCurrentDirectoriesBytes = 256;
}  // namespace block

// Offsets inside the settings area (block offset minus 254).
namespace settings {
inline constexpr int kPathCount = 11;
inline constexpr int path_drive(int k) { return 1 + 67 * k; }  // 3 bytes
inline constexpr int path_dir(int k) { return 4 + 67 * k; }    // 64 bytes
inline constexpr int kDriveBytes = 3;
inline constexpr int kDirBytes = 64;
inline constexpr int kFileSelector = 818;    // non-zero: intake.exe
inline constexpr int kModuleExtension = 819;  // 4 bytes
inline constexpr int kProgramCount = 4;
inline constexpr int program_drive(int j) { return 823 + 101 * j; }  // 3
inline constexpr int program_dir(int j) { return 826 + 101 * j; }    // 64
inline constexpr int program_name(int j) { return 890 + 101 * j; }   // 34
inline constexpr int kProgramNameBytes = 34;
inline constexpr int kColourTable = 1227;  // 16
inline constexpr int kBackup = 1423;
inline constexpr int kPrintMargins = 1430;
inline constexpr int zero_entry(int n) { return 1431 + 16 * n; }  // 8 form + 8 print
inline constexpr int kInsertMode = 1495;
inline constexpr int kAutosavePages = 1496;
inline constexpr int kUppercase = 1499;
inline constexpr int kPlusSign = 1500;
inline constexpr int kAddendumOverflow = 1510;
inline constexpr int kImportWithoutAsking = 1511;
inline constexpr int kEnd = 1512;
}  // namespace settings

// Path table entries, by the names print scripts use for them.
enum PathEntry : int {
  MASPATH = 0, DATPATH, DEFPATH, DOCPATH, PIMPATH, ADDPATH, TEXTPATH, PAKPATH, COMPATH, COPYPATH, ARCPATH
};
inline constexpr const char* kPathNames[settings::kPathCount] = {
    "MASPATH", "DATPATH", "DEFPATH", "DOCPATH", "PIMPATH", "ADDPATH",
    "TEXTPATH", "PAKPATH", "COMPATH", "COPYPATH", "ARCPATH"};

// The block files are named "trove-block-" and six more characters. Each is
// held (a shared flock on it) by the launcher that made it and by every
// program that maps it, for as long as they live, so that a file that no
// one holds is known to be left over: its launcher was killed.
inline constexpr const char* kBlockFilePrefix = "trove-block-";

class EnvironmentBlock final : public KeysTaken {
 public:
  // A new zeroed block in a file of its own under dir (the launcher's side),
  // held while the object lives. The file is removed when the owning object
  // goes.
  static std::unique_ptr<EnvironmentBlock> create(const std::filesystem::path& dir);
  // Maps an existing block file (a started program's side) and holds it
  // while the object lives; null on failure.
  static std::unique_ptr<EnvironmentBlock> open(const std::filesystem::path& file);
  // A block in plain memory, for tests.
  static std::unique_ptr<EnvironmentBlock> in_memory();

  ~EnvironmentBlock() override;
  EnvironmentBlock(const EnvironmentBlock&) = delete;
  EnvironmentBlock& operator=(const EnvironmentBlock&) = delete;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  const std::filesystem::path& file() const { return file_; }

  std::uint8_t& at(int offset) { return data_[offset]; }
  std::uint8_t at(int offset) const { return data_[offset]; }
  // A zero-terminated text field of the given width (read up to the zero or
  // the width); set_text writes at most width - 1 characters and a zero.
  std::string text(int offset, int width) const;
  void set_text(int offset, int width, std::string_view value);

  // The settings area (block offset 254 onwards).
  std::uint8_t& setting(int offset) { return data_[block::kSettings + offset]; }
  std::uint8_t setting(int offset) const { return data_[block::kSettings + offset]; }
  std::string setting_text(int offset, int width) const { return text(block::kSettings + offset, width); }
  void set_setting_text(int offset, int width, std::string_view v) { set_text(block::kSettings + offset, width, v); }

  // The chain's share of the file (false for a block file without it).
  bool has_chain_area() const { return size_ >= chain::kFileSize; }
  // How many keys of the chain's key script its programs have taken.
  std::uint32_t keys_taken() const override;
  void set_keys_taken(std::uint32_t n) override;
  // The exit message of the program that ended last (at most 159
  // characters are kept).
  std::string exit_message() const;
  void set_exit_message(std::string_view message);
  // What the last chaining print run left for its restart.
  ChainedLoop chained_loop() const;
  void set_chained_loop(const ChainedLoop& loop);
  // The mark of the review list the file selector left (review_list.h).
  std::uint64_t review_list_mark() const;
  void set_review_list_mark(std::uint64_t mark);

  std::string path_drive(int k) const { return setting_text(settings::path_drive(k), settings::kDriveBytes); }
  std::string path_dir(int k) const { return setting_text(settings::path_dir(k), settings::kDirBytes); }
  std::string photo_drive() const { return text(photos::kDrive, settings::kDriveBytes); }
  std::string photo_dir() const { return text(photos::kDir, settings::kDirBytes); }
  std::string module_extension() const { return setting_text(settings::kModuleExtension, 4); }
  std::uint8_t colour_attribute(int colour) const { return setting(settings::kColourTable + (colour & 15)); }

 private:
  EnvironmentBlock() = default;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::filesystem::path file_;
  bool owner_ = false;
  bool mapped_ = false;
  int hold_fd_ = -1;  // the open file that holds the block file
  std::unique_ptr<std::uint8_t[]> memory_;
};

// Removes the block files in dir that no live launcher or program holds:
// marked as held, regular files of this user alone (a shared /tmp holds
// other users' too), never through a link. Returns how many went.
int remove_stale_block_files(const std::filesystem::path& dir);

// The block this process was given: mapped from TROVE_BLOCK on first use;
// null when the variable is missing or the file cannot be mapped (the
// equivalent of a segment word of 0).
EnvironmentBlock* block_link();
// Tests (and the launcher, for itself) set the link directly; null clears it.
void set_block_link(EnvironmentBlock* b);

// The block as this process's link and as TROVE_BLOCK, the variable that
// names it to the programs started from here, for as long as the object
// lives (the launcher's run). When it goes, however the run ends, both are
// as they were before: the link no longer points at the block, which may
// go next.
class BlockLinkScope {
 public:
  explicit BlockLinkScope(EnvironmentBlock& block);
  ~BlockLinkScope();
  BlockLinkScope(const BlockLinkScope&) = delete;
  BlockLinkScope& operator=(const BlockLinkScope&) = delete;

 private:
  bool looked_;
  EnvironmentBlock* link_;
  std::optional<std::string> variable_;
};

// Builds a full path from a drive field, a directory field and a file name:
// "0:" takes MASPATH's drive or directory; an empty drive is the current
// drive; an empty directory is the current directory of the chosen drive,
// with a trailing backslash. A directory from a field is used as it stands.
std::string build_full_path(const EnvironmentBlock& b, std::string_view drive_field,
                            std::string_view dir_field, std::string_view file_name);
// The same for path table entry k.
std::string build_path(const EnvironmentBlock& b, int k, std::string_view file_name);
// The same for PHOTOPATH: the photo folder of a review is
// build_photo_path(b, "SMITH\\").
std::string build_photo_path(const EnvironmentBlock& b, std::string_view file_name);

// A file that the programs look for in the current directory (the custom
// definition, the release file, the help pages): the plain name when it is
// there, else its path in MASPATH, where the installation keeps it, when it
// is there; empty when it is in neither. The current directory follows the
// hand-offs (the sketch program's is not the installation's); the
// installation's files stay where they are. A name with a drive or a
// directory is looked for only where it says. Of several names, the first
// that is in the current directory wins, else the first in MASPATH.
std::string find_here_or_in_maspath(std::initializer_list<std::string_view> file_names);
inline std::string find_here_or_in_maspath(std::string_view file_name) { return find_here_or_in_maspath({file_name}); }

}  // namespace platform
