// trove, the launcher: lays out an installation and runs the suite's
// programs one after the other, each started with what the previous one
// left in the command buffer.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "launcher/install.h"
#include "launcher/key_echo.h"
#include "launcher/launcher.h"
#include "launcher/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kHelp = R"(Usage:
  trove init DIR                    lay out a new installation in DIR
  trove [--home DIR] [PROGRAM [ARGUMENTS...]]
                                    run the suite from an installation

The installation is DIR from --home, else $TROVE_HOME, else
$XDG_DATA_HOME/owl (~/.local/share/owl); one is laid out there on first use.
Its settings file TROVE.INI gives the drives, the path and program tables,
the printer and port devices, the colours and the options.

Given a PROGRAM (a DOS command line such as "OWL SMITH.OWL"; a bare name is
looked up in the program directory), trove runs it, then whatever each program
leaves in the launcher's command buffer, and ends when a program leaves
nothing; its exit code is the last program's. Without a PROGRAM it starts the
file selector and comes back to it whenever a program leaves nothing, and ends
when the file selector itself leaves nothing to run.

Programs are started directly, never through a shell.
)";

fs::path default_home() {
  if (const char* h = std::getenv("TROVE_HOME"); h && *h) return h;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "owl";
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local" / "share" / "owl";
  return fs::current_path() / "owl";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--key-echo") == 0) return launcher::run_key_echo();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kHelp;
    return 0;
  }
  if (!args.empty() && args[0] == "init") {
    if (args.size() != 2) {
      std::cerr << "Usage: trove init DIR\n";
      return 2;
    }
    const auto r = launcher::init_installation(fs::absolute(args[1]), launcher::own_binary_dir());
    (r.ok ? std::cout : std::cerr) << (r.ok ? "" : "trove: ") << r.message << "\n";
    return r.ok ? 0 : 1;
  }

  fs::path home = default_home();
  if (!args.empty() && args[0] == "--home") {
    if (args.size() < 2) {
      std::cerr << "Usage: trove --home DIR [PROGRAM [ARGUMENTS...]]\n";
      return 2;
    }
    home = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  home = fs::absolute(home);
  if (!fs::exists(home / launcher::kSettingsFile)) {
    const auto r = launcher::init_installation(home, launcher::own_binary_dir());
    if (!r.ok) {
      std::cerr << "trove: " << r.message << "\n";
      return 1;
    }
    std::cerr << r.message << "\n";
  }
  const auto loaded = launcher::load_settings(home / launcher::kSettingsFile);
  if (!loaded.settings) {
    std::cerr << "trove: " << loaded.error << "\n";
    return 1;
  }
  launcher::RunOptions options;
  if (!args.empty()) {
    std::string line;
    for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
    options.command_line = line;
  }
  return launcher::run_launcher(*loaded.settings, options);
}
