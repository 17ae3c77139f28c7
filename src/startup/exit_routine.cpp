/*
 * Turns a ProgramExit into the program's last screen and its return code. An exit without a
 * message shows nothing and does not wait, whatever its code.
 */
#include "startup/exit_routine.h"

#include "platform/machine.h"
#include "platform/terminal_gone.h"

namespace startup {

int finish_run(screen::Screen& screen, const platform::ProgramExit& exit, CursorOnExit cursor) {
  if (!exit.message.empty()) {
    screen.write_text(23, 0, exit.message, screen::kColourMessage);
    // Nobody is left to press RETURN once the terminal has gone.
    if (exit.code != 0 && !platform::terminal_gone()) {
      screen.write_text(24, 0, "Hit RETURN when ready", screen::kColourMessage);
      while (platform::keys_can_come()) {
        try {
          if (screen.keys().get_key() == screen::key::kEnter) break;
        } catch (const platform::ProgramExit&) {
          // Waiting for the key can itself raise an exit; the loop then stops and the first exit's
          // code is still returned.
          break;
        }
      }
    }
  }
  if (cursor == CursorOnExit::kUnderline) screen.cursor_shape(6, 7);
  platform::flush_screen();
  return exit.code;
}

}  // namespace startup
