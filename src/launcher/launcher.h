#pragma once
// The launcher's run: the environment block built from the settings, the
// first command, and after each program whatever it left in the command
// buffer, the way the suite's resident launcher worked.
#include <functional>
#include <optional>
#include <string>

#include "launcher/settings.h"
#include "platform/programs.h"

namespace launcher {

struct RunOptions {
  // The first DOS command line; without one the launcher starts with the
  // file selector and comes back to it.
  std::optional<std::string> command_line;
  // Where messages of the launcher itself go (standard error by default).
  std::function<void(const std::string&)> say;
  // Waits for RETURN after a message (only when a terminal is attached).
  std::function<void()> wait;
  // Runs one DOS command line (platform::programs::run_command_line by default).
  std::function<platform::programs::Result(const std::string&)> run;
  // Whether a user is there to read and answer (standard input is a
  // terminal, by default).
  std::function<bool()> has_terminal;
  // Shows the last program's exit message (PC characters) when the launcher
  // has given the screen back at the end (on the normal screen, or the
  // standard error stream without a terminal, by default).
  std::function<void(const std::string&)> last_message;
};

// "OWL.EXE was ended by signal 9 (Killed).": the program of the command
// line by its file name, the signal by its number and name.
std::string ended_by_signal(const std::string& command_line, int signal);

// Runs the chain of programs. Returns the exit code of the last program run
// when started with a command line, else 0; 1 when the block cannot be made.
// A program that ends with 125 (out of keys) ends the chain, and the
// launcher ends with 125 too. The block file is removed however the run
// ends, and files of launchers that were killed are removed first. Messages of the launcher show control bytes
// escaped.
int run_launcher(const Settings& settings, const RunOptions& options);

// A hang-up, SIGTERM or SIGINT during run_launcher starts no further
// program: the one running goes on to its end, and run_launcher returns
// 128 + the signal with its block file removed. ending_signal() is that
// signal (0 when none came); end_as_signalled() then ends the process by
// it, so that whoever started the launcher sees why.
int ending_signal();
void end_as_signalled();

// Sets up the machine for the programs: drive map, device map, program
// directory, current drive and directory from the settings.
bool prepare_machine(const Settings& settings, std::string& error);

// The file selector's command line ("CHOOSER.EXE" or "INTAKE.EXE").
std::string file_selector_command(const Settings& settings);

}  // namespace launcher
