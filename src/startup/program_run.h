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

// Runs body; a ProgramExit it throws (or a normal return, taken as exit code
// 0 without a message) goes through the exit routine. Returns the process
// exit code.
int run_program(const RunOptions& options, const std::function<void(screen::Screen&)>& body);

}  // namespace startup
