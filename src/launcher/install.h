#pragma once
// Laying out a new installation: `trove init DIR`.
#include <filesystem>
#include <string>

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

// The directory of the running executable.
std::filesystem::path own_binary_dir();

}  // namespace launcher
