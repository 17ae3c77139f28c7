#pragma once
// Laying out a new installation: `trove init DIR`.
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

struct InitResult {
  bool ok = false;
  std::string message;  // what was done, or why nothing was
};

// Lays out a working installation in dir: TROVE.INI, the directories of the
// path table, the program directory with links to our binaries (found in
// binary_dir), and the installation content. Refuses when dir already holds
// an installation; never overwrites a file that exists.
InitResult init_installation(const std::filesystem::path& dir, const std::filesystem::path& binary_dir);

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
