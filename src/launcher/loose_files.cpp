#include "launcher/loose_files.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/dos.h"

namespace ascii = platform::ascii;
using platform::trusted::Loose;

namespace launcher {
namespace {

void add(std::vector<Loose>& all, std::vector<Loose> found) {
  for (Loose& l : found)
    if (std::none_of(all.begin(), all.end(), [&](const Loose& a) { return a.path == l.path; }))
      all.push_back(std::move(l));
}

// A DOS directory ("C:\PAK\") and the files in it that match the patterns.
void add_directory(std::vector<Loose>& all, const std::string& dir, std::initializer_list<const char*> patterns) {
  std::string bare = dir;
  if (bare.size() > 3 && bare.back() == '\\') bare.pop_back();
  add(all, platform::trusted::loose_places(bare));
  for (const char* pattern : patterns)
    for (const auto& e : platform::dos::find_all(ascii::with_trailing_backslash(dir) + pattern))
      add(all, platform::trusted::loose_places(ascii::with_trailing_backslash(dir) + e.name));
}

}  // namespace

std::vector<Loose> loose_installation_files(const Settings& s, const platform::EnvironmentBlock& b) {
  std::vector<Loose> all;
  add(all, platform::trusted::loose_places(s.file, s.home));
  // The print scripts and the printer configuration.
  add_directory(all, platform::build_path(b, platform::PAKPATH, ""), {"*.PAK", "DORV.PCD"});
  // The programs: the program directory with all it holds, and each entry
  // of the program table.
  const auto& suite = s.programs[0];
  add_directory(all, (suite.drive.empty() ? "C:" : suite.drive) + suite.directory, {"*.*"});
  for (std::size_t j = 1; j < s.programs.size(); ++j) {
    const auto& p = s.programs[j];
    if (!p.name.empty())
      add(all, platform::trusted::loose_places(platform::build_full_path(b, p.drive, p.directory, p.name)));
  }
  return all;
}

std::vector<std::string> loose_files_report(const std::vector<Loose>& places) {
  std::vector<std::string> lines;
  if (places.empty()) return lines;
  lines.push_back("others can change what the programs would run or obey, so nothing was started:");
  for (const Loose& l : places) lines.push_back("  " + l.path.string() + ": " + l.why);
  lines.push_back("Settings, print scripts, printer definitions and programs must be writable by their owner alone.");
  lines.push_back("To mend it:");
  // One line for each command and who may run it: root changes an owner;
  // a file's owner (or root) its modes.
  struct Fix {
    std::string who;
    std::string command;
    std::string paths;
  };
  std::vector<Fix> fixes;
  for (const bool chown : {true, false})
    for (const Loose& l : places)
      for (const std::string& c : l.commands) {
        if ((c.rfind("chown", 0) == 0) != chown) continue;
        const bool owner_changes = l.commands.front().rfind("chown", 0) == 0;
        const std::string who = chown || owner_changes ? "root" : l.owner;
        auto f = std::find_if(fixes.begin(), fixes.end(), [&](const Fix& x) { return x.who == who && x.command == c; });
        if (f == fixes.end()) f = fixes.insert(fixes.end(), Fix{who, c, ""});
        f->paths += " " + platform::trusted::shell_word(l.path);
      }
  for (const Fix& f : fixes) lines.push_back("  as " + f.who + ": " + f.command + f.paths);
  return lines;
}

}  // namespace launcher
