// trove, the launcher: lays out an installation and runs the suite's
// programs one after the other, each started with what the previous one
// left in the command buffer.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "exchange/commands.h"
#include "launcher/install.h"
#include "launcher/key_echo.h"
#include "launcher/launcher.h"
#include "launcher/settings.h"
#include "platform/bios_keys.h"
#include "platform/envblock.h"
#include "platform/printable.h"
#include "startup/environment.h"

namespace fs = std::filesystem;

namespace {

// Printed as it stands by --help. The option names, the order of the home directories and exit
// code 2 must stay in step with read_options, default_home and usage_error.
constexpr const char* kHelp = R"(Usage:
  trove init DIR [--shared GROUP]   lay out a new installation in DIR (shared:
                                    the reviewers of GROUP write its data
                                    folders, only you its settings, print
                                    scripts and programs)
  trove [--home DIR] [PROGRAM [ARGUMENTS...]]
                                    run the suite from an installation
  trove [--home DIR] export NAME [--format json|csv] [-o FILE]
  trove [--home DIR] export --all [--format csv|json] [--fields CODES]
                                    write reviews as JSON or CSV
  trove [--home DIR] import FILE [NAME] [--replace]
                                    make a review from JSON
  trove --key-echo                  show what each key arrives as (three
                                    Escs end it)
  trove --version                   print the version
  trove --help                      print this text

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

Without a terminal the programs take their keys from the key script in
$TROVE_KEYS, one stream for the whole run: a program that runs out of keys
ends with exit code 125, and so does trove. Exit code 2 is a usage error
(an unknown option, an unknown key name in the key script).

Programs are started directly, never through a shell.
"trove export --help" and "trove import --help" describe those commands.
)";

// A variable that is set but empty counts as unset and falls through to the next. TROVE_HOME is
// taken as it is, while the others get a suffix: XDG_DATA_HOME=/data gives /data/owl. With none of
// them, the home is owl under the current directory.
fs::path default_home() {
  if (const char* h = std::getenv("TROVE_HOME"); h && *h) return h;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "owl";
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local" / "share" / "owl";
  return fs::current_path() / "owl";
}

// The options before the program; anything that begins with "--" and is
// not one of them is a usage error, found before anything is done.
struct Options {
  // When several of these are given, main tests help first, then version, then key_echo.
  bool help = false;
  bool version = false;
  bool key_echo = false;
  // Empty when --home was not given; main then uses default_home.
  std::optional<fs::path> home;
  std::vector<std::string> rest;  // "init DIR", or the program and its arguments
};

// Stops at the first word that is not an option of the launcher, so later options belong to the
// program or command: "--home /x export --all" gives home /x and rest {export, --all}. Returns
// nullopt with error set when an option is unknown or --home has no directory.
std::optional<Options> read_options(const std::vector<std::string>& args, std::string& error) {
  Options o;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--key-echo") {
      o.key_echo = true;
    } else if (a == "--home" || a.rfind("--home=", 0) == 0) {
      if (a == "--home" && i + 1 >= args.size()) {
        error = "--home needs a directory";
        return std::nullopt;
      }
      // The separate form also consumes the next argument, so it is not taken for the program; the
      // joined form drops the seven characters of "--home=".
      o.home = a == "--home" ? args[++i] : a.substr(7);
    } else if (a == "--") {
      // Steps over the "--" itself, so that rest starts with the word after it, even one that
      // begins with "--".
      ++i;
      break;
    } else if (a.rfind("--", 0) == 0) {
      error = "unknown option " + a;
      return std::nullopt;
    } else {
      break;
    }
  }
  o.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return o;
}

// Returns the usage exit code, so that main can report and leave in one statement.
int usage_error(const std::string& what) {
  std::cerr << "trove: " << platform::printable(what) << " (trove --help lists the options)\n";
  return 2;
}

// export and import work on the installation as its programs see it.
int run_exchange(const launcher::Settings& settings, const exchange::Command& command) {
  std::string error;
  if (!launcher::prepare_machine(settings, error)) {
    std::cerr << "trove: " << platform::printable(error) << "\n";
    return 1;
  }
  const auto block = platform::EnvironmentBlock::in_memory();
  // The block must be filled before the context is built, since the release text is read with the
  // block's module extension.
  launcher::fill_block(settings, *block);
  exchange::Context context{*block, startup::read_release_text(block->module_extension()), std::cout, std::cerr,
                            std::cin};
  return exchange::run_command(command, context);
}

}  // namespace

// Works from the cheapest answer to the most lasting: help, version and usage errors are settled
// before a home directory is chosen, because choosing one may lay out an installation on disk.
// Settings are loaded only after that layout or repair, and an exchange command or the launcher
// runs last.
int main(int argc, char** argv) {
  std::string error;
  const std::optional<Options> options = read_options(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) return usage_error(error);
  if (options->help) {
    std::cout << kHelp;
    return 0;
  }
  if (options->version) {
    std::cout << "trove " << OWL_VERSION << "\n";
    return 0;
  }
  // A key script that names an unknown key stops everything before it starts.
  if (const char* keys = std::getenv("TROVE_KEYS")) {
    try {
      // Parsed only for the exception; the result is dropped here.
      platform::parse_key_script(keys);
    } catch (const platform::KeyScriptError& e) {
      std::cerr << "trove: TROVE_KEYS: " << platform::printable(e.what()) << "\n";
      return 2;
    }
  }
  if (options->key_echo) return launcher::run_key_echo();

  const std::vector<std::string>& args = options->rest;
  std::optional<exchange::Command> exchange_command;
  // Parsed ahead of the home directory, so that a mistyped export or import, or its --help, ends
  // without creating an installation. The command itself runs once the settings are loaded.
  if (!args.empty() && exchange::is_command(args[0])) {
    exchange_command = exchange::parse_command(args, error);
    if (!exchange_command) {
      std::cerr << "trove: " << args[0] << ": " << platform::printable(error) << " (trove " << args[0]
                << " --help lists the options)\n";
      return 2;
    }
    if (exchange_command->help) {
      std::cout << exchange::help_text(exchange_command->kind);
      return 0;
    }
  }
  // init names its own directory, so it is recognised only without --home; otherwise the word goes
  // on as a program name.
  if (!options->home && !args.empty() && args[0] == "init") {
    std::optional<fs::path> dir;
    launcher::InitOptions init;
    bool usage = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
      // A --shared with no value after it, an empty "--shared=", an unknown option and a second
      // directory all fall through to the usage error. "init /a --shared staff" sets both values,
      // while "init /a /b" is refused.
      if (args[i] == "--shared" && i + 1 < args.size())
        init.shared_group = args[++i];
      else if (args[i].rfind("--shared=", 0) == 0 && args[i].size() > 9)
        init.shared_group = args[i].substr(9);
      else if (!dir && args[i].rfind("--", 0) != 0)
        dir = args[i];
      else
        usage = true;
    }
    if (usage || !dir) {
      std::cerr << "Usage: trove init DIR [--shared GROUP]\n";
      return 2;
    }
    const auto r = launcher::init_installation(fs::absolute(*dir), launcher::own_binary_dir(), init);
    // Repairs are reported whether or not the layout then succeeded.
    for (const std::string& line : r.repaired) std::cerr << "trove: " << platform::printable(line) << "\n";
    if (r.ok)
      std::cout << r.message << "\n";
    else
      std::cerr << "trove: " << platform::printable(r.message) << "\n";
    return r.ok ? 0 : 1;
  }

  const fs::path home = fs::absolute(options->home ? *options->home : default_home());
  // The settings file is the mark of a complete installation: without it the layout runs, with it
  // only the repair does.
  if (!fs::exists(home / launcher::kSettingsFile)) {
    // Laid out on first use, or completed after an install that was cut off.
    const auto r = launcher::init_installation(home, launcher::own_binary_dir());
    for (const std::string& line : r.repaired) std::cerr << "trove: " << platform::printable(line) << "\n";
    if (!r.ok) {
      std::cerr << "trove: " << platform::printable(r.message) << "\n";
      return 1;
    }
    // Goes to the error stream although it is good news, because an export that follows may write
    // its data to standard output.
    std::cerr << platform::printable(r.message) << "\n";
  } else {
    for (const std::string& line : launcher::repair_installation(home))
      std::cerr << "trove: " << platform::printable(line) << "\n";
  }
  const auto loaded = launcher::load_settings(home / launcher::kSettingsFile);
  if (!loaded.settings) {
    std::cerr << "trove: " << platform::printable(loaded.error) << "\n";
    return 1;
  }
  if (exchange_command) return run_exchange(*loaded.settings, *exchange_command);
  launcher::RunOptions run;
  // The words are joined with single blanks into one command line: {OWL, SMITH.OWL} becomes "OWL
  // SMITH.OWL". Quoting from the shell is lost, so an argument that holds a blank can't be told
  // from two. Without arguments command_line is left untouched.
  if (!args.empty()) {
    std::string line;
    for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
    run.command_line = line;
  }
  const int code = launcher::run_launcher(*loaded.settings, run);
  // Comes after the launcher has finished; the exit code below is returned only if this call comes
  // back.
  launcher::end_as_signalled();
  return code;
}
