// Choosing a terminal type this system can drive. Kept apart from the back
// end because <term.h> defines macros for every terminal capability name.
// The project's header first: curses defines macros (border, scroll ...)
// that its declarations would trip over.
#include "platform/terminal.h"
#include "platform/printable.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

std::string choose_terminal_type(std::string_view wanted, const std::function<bool(const std::string&)>& known) {
  if (!wanted.empty() && known(std::string(wanted))) return std::string(wanted);
  for (const char* t : kFallbackTerminalTypes)
    if (known(t)) return t;
  return {};
}

bool terminal_type_known(const std::string& name) {
  if (name.empty()) return false;
  TERMINAL* const before = cur_term;
  int error = 0;
  if (setupterm(name.c_str(), STDERR_FILENO, &error) != OK) {
    set_curterm(before);
    return false;
  }
  // A description without cursor addressing ("dumb") cannot show a screen.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  const bool full_screen = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  TERMINAL* const probe = set_curterm(before);
  del_curterm(probe);
  return full_screen;
}

// TERM comes from outside: its control bytes are escaped before they reach
// the terminal that could not be described.
std::string terminal_type_fallback_notice(std::string_view wanted, std::string_view used) {
  const std::string what =
      wanted.empty() ? std::string("TERM is not set") : "The terminal type \"" + printable(wanted) + "\" is not known here";
  return what + "; using \"" + std::string(used) + "\" (set TERM to choose another).";
}

std::string no_terminal_type_message(std::string_view wanted) {
  std::string tried;
  for (std::size_t i = 0; i < kFallbackTerminalTypes.size(); ++i)
    tried += std::string(i == 0 ? "" : i + 1 == kFallbackTerminalTypes.size() ? " or " : ", ") + kFallbackTerminalTypes[i];
  const std::string what = wanted.empty() ? std::string("TERM is not set") : "Cannot use the terminal type \"" + printable(wanted) + "\"";
  return what + ", and this system describes none of " + tried +
         ": set TERM to the type of this terminal (for example TERM=xterm-256color) and install its description "
         "(Debian's ncurses-base or ncurses-term).";
}

bool settle_terminal_type() {
  const char* term = std::getenv("TERM");
  const std::string wanted = term ? term : "";
  const std::string used = choose_terminal_type(wanted, terminal_type_known);
  if (used.empty()) {
    std::fprintf(stderr, "%s\n", no_terminal_type_message(wanted).c_str());
    return false;
  }
  if (used != wanted) {
    // Said once: the programs started from now on inherit a type that works.
    ::setenv("TERM", used.c_str(), 1);
    std::fprintf(stderr, "%s\n", terminal_type_fallback_notice(wanted, used).c_str());
  }
  return true;
}

}  // namespace platform
