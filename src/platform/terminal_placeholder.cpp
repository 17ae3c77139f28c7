// Placeholder until the ncurses back end lands: runs headless.
#include "platform/headless.h"
#include "platform/terminal.h"

namespace platform {
std::unique_ptr<Backend> make_terminal_backend() { return std::make_unique<HeadlessBackend>(); }
}  // namespace platform
