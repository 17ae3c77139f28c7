#pragma once
// The terminal going away while a program runs: the ssh link drops or the
// window is closed (SIGHUP), or the program is told to stop (SIGTERM). Once
// caught, the signal only leaves a mark; the program ends in order at its
// next wait for a key (machine.h): the handler the program installed keeps
// what the user typed, the run ends through ProgramExit, and once the back
// end has given the terminal back the process ends by the signal it got, so
// that whoever started it sees why. A terminal whose input has ended (no
// signal) takes the same way out, with the back end's own exit.
//
// While the program has something to keep (a handler is installed and has
// not run yet), every later such signal is ignored: closing a window sends
// two at once, the shell's and the kernel's, and the second must not cut
// off the keeping the first set going. Without a handler, or once it has
// run, a later signal ends the process at once, as it would have without
// this.
#include <functional>
#include <string>

#include "platform/program_exit.h"

namespace platform {

// Catches SIGHUP and SIGTERM for the rest of the run. The actions found
// (the terminal back end's restoring handler, say) are kept for the second
// signal.
void catch_terminal_gone();

// The signal that came (0 while none has).
int terminal_gone_signal();
bool terminal_gone();

// What the program does before its run ends that way: keep the user's work
// somewhere. It returns the message the run ends with (empty: the usual
// one). Runs at most once; an empty function removes it. From the moment
// it is installed until it has run, later signals are ignored (above).
void set_terminal_gone_handler(std::function<std::string()> handler);

// Ends the run: the handler, then ProgramExit. Without a signal (the
// terminal's input ended) the back end's exit is the one thrown, with the
// handler's message when it gives one.
[[noreturn]] void end_run_for_terminal_gone(const ProgramExit* backend_exit = nullptr);

// What a run ended by the signal says when its handler has nothing to say:
// "Ended by signal 1 (Hangup).".
std::string ended_by_signal_message(int sig);

// At the very end of the process, after the terminal has been given back:
// when a signal ended the run, the process ends by it.
void end_process_as_signalled();

}  // namespace platform
