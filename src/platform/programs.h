#pragma once
// Child programs. A DOS command line names a program by DOS path; it is
// resolved to a host executable in the mapped drives (the installation
// holds OWL.EXE, POWL.EXE, PAGEOUT.COM ... as links to our binaries) and run
// with its arguments, never through a shell. The terminal is given back to
// the child while it runs. Only the system command interpreter uses a shell,
// because running that command is the job.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::programs {

// How many programs may run one under the other, each started by the one
// above it (a print script that starts the print program that runs it
// again would otherwise nest without end). The depth travels to each child
// in the environment variable TROVE_DEPTH.
inline constexpr int kMaxNesting = 8;
inline constexpr const char* kDepthVariable = "TROVE_DEPTH";

struct Result {
  bool started = false;
  int exit_code = 0;     // valid when started (128 + the signal when abnormal)
  bool abnormal = false;  // ended by a signal (DOS: Ctrl-C or a hard error)
  int signal = 0;        // the signal that ended it, when abnormal
  int dos_error = 0;     // when not started: 2 file not found, 5 access denied, 8 no memory
  // Not started because kMaxNesting programs run under each other already
  // (dos_error 8, as DOS ran out of memory for them).
  bool too_deep = false;
};

// Why a program was not started, in words: the DOS error's text, or that
// too many programs run under each other.
std::string why_not_started(const Result& r);
// How many programs above this one started it, one under the other.
int nesting_depth();

// Splits a DOS command tail into arguments as the C runtime did: blanks
// separate, double quotes group, a backslash escapes a quote only (2n
// backslashes and a quote give n and a grouping quote, 2n+1 give n and a
// literal quote); a carriage return ends the tail.
std::vector<std::string> split_tail(std::string_view tail);

// The host executable for a DOS program path. A name without a directory is
// looked for in the current directory and then in the program directory
// (set_program_directory); a name without an extension tries .COM then .EXE.
// The program file may be a link to anywhere; the directory holding it
// must lie inside its drive.
std::optional<std::filesystem::path> resolve(std::string_view dos_program);
void set_program_directory(std::string_view dos_directory);
std::string program_directory();

// Runs the program with the tail's arguments and waits for it. The child
// starts in the host directory of the current DOS directory and inherits the
// machine (environment block, drives, devices, current directories); its
// argv[0] is the program's DOS path. The terminal back end is suspended
// while it runs.
Result run(std::string_view dos_program, std::string_view tail);
// The process of the program being waited for by run (0 when none runs);
// safe to read in a signal handler.
pid_t running_program();
// Runs a DOS command line "PROGRAM ARGS...".
Result run_command_line(std::string_view command_line);
// Runs a command line through the system command interpreter: COMSPEC when
// set (a DOS path is looked up in the drives, anything else is a host
// program), else SHELL, else /bin/sh, as "interpreter -c command"; an empty
// command starts the interpreter interactively.
Result run_system(std::string_view command_line);

// A DOS command line made ready for the shell: each DOS path on a mapped
// drive ("C:\\TEXT\\S.TXT", "C:NAME") that starts a shell word, at the
// start of the line or after a blank or one of < > | ; & ( ), and runs to
// the next of them, becomes the host path it stands for, quoted for the
// shell; '*' and '?' of the path's last part stay outside the quotes, so
// that patterns still match. Text in the shell's quotes, every other word
// and the blanks between words stay as they are.
std::string shell_command_line(std::string_view command_line);
// A text as one shell word in single quotes.
std::string shell_quote(std::string_view text);

}  // namespace platform::programs
