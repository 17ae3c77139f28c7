#pragma once
// The terminal back end on ncursesw: the alternate screen, CP437 drawn as
// Unicode, PC colours in the terminal's order, and terminal keys turned into
// BIOS pairs through one table (terminal_keys.h).
#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/bios_keys.h"

namespace platform {

struct TerminalSetup {
  // The terminal's input and output (normally standard input and output).
  int input_fd = 0;
  int output_fd = 1;
  // The terminal type; empty for $TERM.
  std::string term;
  // Restore the terminal on fatal and terminating signals and at exit. Only
  // one back end at a time can do so; a second one runs without.
  bool guard_process = true;
};

// The back end for the program's own terminal (standard input and output).
std::unique_ptr<Backend> make_terminal_backend();

// The launcher holds the terminal's alternate screen across the programs it
// runs, so that one program's last screen stands until the next one draws
// (no flash of the shell between them). hold_screen_for_next_program tells
// the programs started from now on (through the environment); a program
// whose back end ends while it is set leaves the alternate screen on.
void hold_screen_for_next_program(bool on);
bool screen_held_for_next_program();
// Leaves the alternate screen (when standard output is a terminal); the
// launcher calls it before it speaks itself and when it ends.
void release_held_screen();
// The terminal's modes (echo, line editing, the line end) as the launcher
// found them: kept when it starts, put back after a program that could not
// restore them itself because a signal ended it.
void keep_terminal_modes();
void restore_terminal_modes();
// The back end on a given terminal. Throws std::runtime_error when the
// terminal cannot be set up (unknown type, not a terminal).
std::unique_ptr<Backend> make_terminal_backend(const TerminalSetup& setup);

// The notice shown while the terminal is smaller than the PC screen.
std::string terminal_too_small_notice(int width, int height);

}  // namespace platform
