#pragma once
// A hidden diagnostic of the launcher: shows what each key pressed arrives
// as (its BIOS pair, the key code programs compare against, and its name),
// so that a terminal's keys can be checked against the PC's.
namespace launcher {

// On the back end installed: clears the screen and echoes keys until Esc
// is pressed three times in a row. A headless script that runs out ends it
// with ProgramExit.
void echo_keys();

// The whole run of "trove --key-echo": starts the program's back end (the
// terminal, or headless with TROVE_KEYS), echoes, shuts it down. Returns the
// exit code.
int run_key_echo();

}  // namespace launcher
