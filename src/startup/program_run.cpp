#include "startup/program_run.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include <optional>

#include "dos/dos_locks.h"
#include "dos/envblock.h"
#include "dos/host_env.h"
#include "platform/machine.h"
#include "text/printable.h"
#include "terminal/terminal.h"
#include "platform/terminal_gone.h"

namespace startup {
namespace {

// Starts the back end: nothing when it started, else the exit code. A key
// script that names an unknown key is the user's error, said before anything
// runs; with no terminal to run on there is no screen either.
std::optional<int> start_backend() {
  try {
    platform::start_program_backend();
    return std::nullopt;
  } catch (const platform::KeyScriptError& e) {
    std::fprintf(stderr, "TROVE_KEYS: %s\n", platform::printable(e.what()).c_str());
    return kUsageExitCode;
  } catch (const platform::ProgramExit& e) {
    if (!e.message.empty()) std::fprintf(stderr, "%s\n", platform::printable(e.message).c_str());
    return e.code;
  }
}

// Under the launcher, the exit message goes into the block's file too: the
// launcher shows the last one on the normal screen when it ends.
void leave_exit_message(const std::string& message) {
  if (platform::EnvironmentBlock* b = platform::block_link()) b->set_exit_message(message);
}

}  // namespace

int run_program(const RunOptions& options, const std::function<void(screen::Screen&)>& body) {
  // The interrupt key does nothing; in the terminal it arrives as Ctrl-C.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  platform::load_machine_from_environment();
  if (const auto failed = start_backend()) return *failed;
  // After the back end: its restoring handler stays for a second signal.
  platform::catch_terminal_gone();

  screen::Keys keys;
  screen::Screen screen(keys);
  platform::ProgramExit exit{0, ""};
  try {
    body(screen);
  } catch (const platform::ProgramExit& e) {
    exit = e;
  } catch (const std::exception& e) {
    exit = {1, std::string("Internal error: ") + e.what()};
  }
  int code = exit.code;
  try {
    if (options.before_exit) options.before_exit(exit);
    // Before the exit routine may wait for RETURN: nobody waits on a lock
    // for that.
    platform::dos::end_of_program_locks();
    code = finish_run(screen, exit, options.cursor);
  } catch (const platform::ProgramExit& e) {
    code = e.code;
  }
  platform::dos::end_of_program_locks();
  // The launcher starts the next program in the drive and directory this
  // one leaves current.
  if (auto* block = platform::block_link()) platform::hand_back_current_directories(*block);
  leave_exit_message(exit.message);
  platform::shutdown_backend();
  platform::end_process_as_signalled();
  return code;
}

}  // namespace startup
