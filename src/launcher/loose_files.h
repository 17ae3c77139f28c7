#pragma once
// The launcher's refusal of an installation whose settings, print scripts,
// printer definitions or programs others than their owners can change
// (platform/trusted_file.h): each such place, and the commands that mend
// them.
#include <string>
#include <vector>

#include "launcher/settings.h"
#include "platform/envblock.h"
#include "platform/trusted_file.h"

namespace launcher {

// Every place others can change on the way to TROVE.INI, the files of
// PAKPATH (the print scripts and dorv.pcd), the program directory and its
// files, and the programs of the program table. The machine is set up
// (prepare_machine) and the block filled.
std::vector<platform::trusted::Loose> loose_installation_files(const Settings& s, const platform::EnvironmentBlock& b);

// What the launcher says about them, one line each: the places, then the
// commands that mend them, by who may run them.
std::vector<std::string> loose_files_report(const std::vector<platform::trusted::Loose>& places);

}  // namespace launcher
