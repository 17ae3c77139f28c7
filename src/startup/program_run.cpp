#include "startup/program_run.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/envblock.h"
#include "platform/host_env.h"
#include "platform/machine.h"
#include "platform/printable.h"

namespace startup {
namespace {

// A key script that names an unknown key is the user's error: said before
// anything runs.
bool start_backend() {
  try {
    platform::start_program_backend();
    return true;
  } catch (const platform::KeyScriptError& e) {
    std::fprintf(stderr, "TROVE_KEYS: %s\n", platform::printable(e.what()).c_str());
    return false;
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
  if (!start_backend()) return kUsageExitCode;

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
    code = finish_run(screen, exit, options.cursor);
  } catch (const platform::ProgramExit& e) {
    code = e.code;
  }
  leave_exit_message(exit.message);
  platform::shutdown_backend();
  return code;
}

}  // namespace startup
