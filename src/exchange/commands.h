#pragma once
// The launcher's commands that take reviews out of the installation and
// bring them in:
//   trove [--home DIR] export NAME [--format json|csv] [-o FILE]
//   trove [--home DIR] export --all [--format csv|json] [--fields CODES] [-o FILE]
//   trove [--home DIR] import FILE [NAME] [--replace]
// They speak as the launcher does: --help, messages on the error stream
// beginning "trove: ", exit code 0 when done, 1 when a file could not be
// read or written (or the review is open elsewhere), 2 for a usage error
// and for an import that refused what it was given.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class EnvironmentBlock;
}

namespace exchange {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kRefused = 2;

// "export" or "import".
bool is_command(std::string_view word);

struct Command {
  enum class Kind { kExport, kImport };
  Kind kind = Kind::kExport;
  bool help = false;
  // export
  std::string name;
  bool all = false;
  bool csv = false;
  std::optional<std::string> fields;  // --fields
  std::optional<std::filesystem::path> output;
  // import
  std::string input;  // "-" for standard input
  std::string import_name;
  bool replace = false;
};

// args[0] is the command word. A usage error gives none and the message.
std::optional<Command> parse_command(const std::vector<std::string>& args, std::string& error);
std::string_view help_text(Command::Kind kind);

struct Context {
  // The installation's settings as the programs get them (the drives,
  // devices and current directory set up for the programs too).
  platform::EnvironmentBlock& block;
  std::string release;  // the installation's release text
  std::ostream& out;
  std::ostream& err;
  std::istream& in;  // what "import -" reads
};

int run_command(const Command& command, Context& context);

}  // namespace exchange
