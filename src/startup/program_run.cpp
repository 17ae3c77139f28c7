#include "startup/program_run.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/envblock.h"
#include "platform/host_env.h"
#include "platform/machine.h"
#include "platform/terminal_gone.h"

namespace startup {

int run_program(const RunOptions& options, const std::function<void(screen::Screen&)>& body) {
  // The interrupt key does nothing; in the terminal it arrives as Ctrl-C.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  platform::load_machine_from_environment();
  try {
    platform::start_program_backend();
  } catch (const platform::ProgramExit& e) {
    // No terminal to run on: nothing has started, there is no screen.
    if (!e.message.empty()) std::fprintf(stderr, "%s\n", e.message.c_str());
    return e.code;
  }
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
    code = finish_run(screen, exit, options.cursor);
  } catch (const platform::ProgramExit& e) {
    code = e.code;
  }
  // The launcher starts the next program in the drive and directory this
  // one leaves current.
  if (auto* block = platform::block_link()) platform::hand_back_current_directories(*block);
  platform::shutdown_backend();
  platform::end_process_as_signalled();
  return code;
}

}  // namespace startup
