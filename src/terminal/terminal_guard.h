#pragma once
// The terminal back end's guard for the process: when a fatal or
// terminating signal ends the process while the program holds the terminal,
// the terminal is given back first (the restore sequence written, the
// terminal's modes put back), and the process then ends by the signal as it
// would have. One back end at a time guards (terminal.cpp).
#include <string_view>

namespace platform::terminal_guard {

// Takes the terminal's modes from input_fd and puts the restoring handler on
// the signals whose action is the default (a signal the program ignores or
// handles itself is left alone). Before newterm: ncurses takes default
// signals for its own handler, which exits with status 1 instead of
// reporting the signal. Not armed yet.
void install(int input_fd, int output_fd);
// What the handler writes to the output first (at most 256 bytes are kept).
void set_restore_sequence(std::string_view bytes);
// Armed, a signal gives the terminal back; disarmed while a child program
// owns the terminal, and once the terminal has been given back.
void arm(bool on);
// Whether the modes could be taken, and putting them back now.
bool has_modes();
void restore_modes();
// Takes the handlers off again (the set-up that failed).
void remove_handlers();
// The end: disarmed, the modes put back, the handlers off.
void uninstall();

}  // namespace platform::terminal_guard
