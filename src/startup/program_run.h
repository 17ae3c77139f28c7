#pragma once
// The frame of every program's main: the machine taken from the launcher's
// variables, the back end started, the run, and the exit routine for however
// the run ends.
#include <functional>

#include "startup/exit_routine.h"

namespace startup {

struct RunOptions {
  CursorOnExit cursor = CursorOnExit::kUnderline;
  // Called with the exit before its message is shown (the print program puts
  // its saved return command back here).
  std::function<void(const platform::ProgramExit&)> before_exit;
};

// A key script (TROVE_KEYS) that names an unknown key ends the program with
// this code and a message on the standard error stream, before it starts.
inline constexpr int kUsageExitCode = 2;

// Runs body; a ProgramExit it throws (or a normal return, taken as exit code
// 0 without a message) goes through the exit routine. Returns the process
// exit code. Under the launcher the exit message is left in the block's
// file for it.
int run_program(const RunOptions& options, const std::function<void(screen::Screen&)>& body);

}  // namespace startup
