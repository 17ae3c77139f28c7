// Holding the alternate screen across the launcher's programs. Kept apart
// from the back end because <term.h> defines macros for every terminal
// capability name.
// The project's header first: curses defines macros (border, scroll ...)
// that its declarations would trip over.
#include "platform/terminal.h"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr const char* kHoldVariable = "TROVE_HOLD_SCREEN";

void write_capability(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  if (cap && cap != reinterpret_cast<char*>(-1)) {
    [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, cap, std::strlen(cap));
  }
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

void hold_screen_for_next_program(bool on) {
  if (on && isatty(STDOUT_FILENO)) {
    ::setenv(kHoldVariable, "1", 1);
  } else {
    ::unsetenv(kHoldVariable);
  }
}

bool screen_held_for_next_program() {
  const char* v = std::getenv(kHoldVariable);
  return v && std::strcmp(v, "1") == 0;
}

void release_held_screen() {
  if (!isatty(STDOUT_FILENO)) return;
  static bool set_up = false;
  if (!set_up) {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return;
    set_up = true;
  }
  write_capability("rmcup");
  write_capability("cnorm");
}

}  // namespace platform
