#pragma once
// The one exit routine both programs end through: the message on row 23 in
// colour 9, and for a non-zero exit code "Hit RETURN when ready" on row 24
// and a wait for RETURN.
#include "platform/program_exit.h"
#include "screen/screen.h"

namespace startup {

enum class CursorOnExit { kUnderline, kAsItIs };

// Shows the exit's message as the exit routine does and returns the exit
// code for main to return. A run whose keys can no longer come (a used-up
// headless script) does not wait.
int finish_run(screen::Screen& screen, const platform::ProgramExit& exit, CursorOnExit cursor);

}  // namespace startup
