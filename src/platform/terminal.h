#pragma once
// The terminal back end on ncursesw: the alternate screen, CP437 drawn as
// Unicode, PC colours in the terminal's order, and terminal keys turned into
// BIOS pairs through one table.
#include <memory>
#include <optional>
#include <string_view>

#include "platform/backend.h"
#include "platform/bios_keys.h"

namespace platform {

std::unique_ptr<Backend> make_terminal_backend();

}  // namespace platform
