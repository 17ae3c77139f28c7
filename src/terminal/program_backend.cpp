// The back end a program's run starts with: its terminal, or a key script.
#include <unistd.h>

#include <cstdlib>

#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "terminal/terminal.h"

namespace platform {

void start_program_backend() {
  const bool tty = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  const char* keys = std::getenv("TROVE_KEYS");
  if (tty && !keys) {
    install_backend(make_terminal_backend());
  } else {
    HeadlessBackend& h = install_headless(keys ? keys : "");
    // Under the launcher the script is the whole chain's: each program
    // goes on where the one before it stopped.
    if (EnvironmentBlock* b = keys ? block_link() : nullptr; b && b->has_chain_area()) h.share_stream(*b);
  }
}

}  // namespace platform
