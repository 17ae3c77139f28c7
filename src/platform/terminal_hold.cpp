// Holding the alternate screen across the launcher's programs. Kept apart
// from the back end because <term.h> defines macros for every terminal
// capability name.
// The project's header first: curses defines macros (border, scroll ...)
// that its declarations would trip over.
#include "platform/terminal.h"
#include "platform/terminal_modes.h"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr const char* kHoldVariable = "TROVE_HOLD_SCREEN";
constexpr const char* kLastExitVariable = "TROVE_LAST_EXIT";

void write_text(const char* text) {
  [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, text, std::strlen(text));
}

bool has_capability(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  return cap && cap != reinterpret_cast<char*>(-1);
}

void write_capability(const char* name) {
  if (has_capability(name)) write_text(tigetstr(const_cast<char*>(name)));
}

// The terminal's description, read once, for the launcher's own writes.
bool terminal_described() {
  static bool set_up = false;
  if (!set_up) {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
    set_up = true;
  }
  return true;
}

struct KeptModes {
  termios modes{};
  bool kept = false;
};
KeptModes& kept_modes() {
  static KeptModes k;
  return k;
}

}  // namespace

void keep_terminal_modes() {
  KeptModes& k = kept_modes();
  k.kept = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &k.modes) == 0;
}

void restore_terminal_modes() {
  const KeptModes& k = kept_modes();
  if (k.kept) tcsetattr(STDIN_FILENO, TCSANOW, &k.modes);
}

void restore_terminal_after_signal() {
  // What the program's own end would have sent (terminal.cpp), but the
  // alternate screen, which the launcher holds and leaves when it speaks.
  if (isatty(STDOUT_FILENO) && terminal_described()) {
    namespace m = terminal_modes;
    write_capability("sgr0");
    write_capability("cnorm");
    write_capability("Se");
    write_capability("rmkx");
    if (has_capability("kmous")) write_text(m::kMouseOff);
    write_text(m::kPasteOff);
    write_text(m::kAltModesRestore);
  }
  restore_terminal_modes();
}

void hold_screen_for_next_program(bool on) {
  if (on && isatty(STDOUT_FILENO)) {
    ::setenv(kHoldVariable, "1", 1);
  } else {
    ::unsetenv(kHoldVariable);
  }
}

void tell_next_program(std::string_view what_happened) {
  if (what_happened.empty())
    ::unsetenv(kLastExitVariable);
  else
    ::setenv(kLastExitVariable, std::string(what_happened).c_str(), 1);
}

std::string told_by_last_program() {
  const char* v = std::getenv(kLastExitVariable);
  return v ? v : "";
}

bool screen_held_for_next_program() {
  const char* v = std::getenv(kHoldVariable);
  return v && std::strcmp(v, "1") == 0;
}

void release_held_screen() {
  if (!isatty(STDOUT_FILENO) || !terminal_described()) return;
  write_capability("rmcup");
  write_capability("cnorm");
}

}  // namespace platform
