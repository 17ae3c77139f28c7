#pragma once
// Laying out a new installation: `trove init DIR`.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

struct InitResult {
  bool ok = false;
  std::string message;  // what was done, or why nothing was
  std::vector<std::string> repaired;  // files an interrupted install cut short, written again
};

struct InitOptions {
  // --shared GROUP: the data folders (DATA, DOCS, ADDENDA, OUTPUT ...) the
  // group's to write, with the set-group-id bit so that what anyone makes
  // there stays the group's; the settings, print scripts and programs the
  // owner's alone to change, the group's to read; nothing for others.
  std::optional<std::string> shared_group;
};

// Lays out a working installation in dir: the directories of the path
// table, the installation content, the program directory with links to our
// binaries (found in binary_dir), and TROVE.INI last, which marks the
// installation complete. Each file is written as a save is (a temporary
// file, flushed, then renamed), so that an install cut off anywhere leaves
// whole files; the next init completes it: files that are missing are
// written, files that were cut short (the start of what trove writes) are
// written again and named in repaired, and whatever else is there stays.
// Refuses when dir already holds TROVE.INI. The settings, print scripts
// and program directory are writable by their owner alone.
InitResult init_installation(const std::filesystem::path& dir, const std::filesystem::path& binary_dir,
                             const InitOptions& options = {});

// At every start of an installation that is there: the files of the
// installation content that an install cut short (the start of what trove
// writes, empty or cut within a line) are written again, a file the user
// changed is kept. Returns one line for each file repaired (or that could
// not be).
std::vector<std::string> repair_installation(const std::filesystem::path& dir);

// The print queue command of this host ("lp", "lpr"), if one is installed.
std::string find_print_command();

// The PRN target a new installation gets for that command: the queue with
// the pages set to fit a sheet and each job named after the review
// ("print:lp -o cpi=12 -o lpi=8 -t {job}"), or the file OUTPUT/PRN.PRN
// without a command.
std::string print_queue_target(const std::string& command);

// The printer configuration with the printer of the system print queue (the
// definition whose device is PRN) moved to the head of the printer table,
// and a comment that says so; unchanged when there is none or it is first.
std::string queue_printer_first(std::string_view pcd);

// The directory of the running executable.
std::filesystem::path own_binary_dir();

}  // namespace launcher
