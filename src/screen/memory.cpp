/*
 * Hands out zeroed buffers and ends the run with ProgramExit when memory or the scratch area gives
 * out. Both failure paths set failing_ before they call the save hooks, so a save that fails in
 * turn throws at once instead of starting the saves again. allocated_ is a running total that
 * freeing does not lower.
 */
#include "screen/memory.h"

#include <cstdio>
#include <new>

#include "platform/program_exit.h"

namespace screen {

std::vector<char> Memory::allocate(std::size_t size) {
  // Testing size first keeps the subtraction from wrapping below zero.
  if (limit_ && (size > *limit_ || allocated_ > *limit_ - size)) memory_failure(size);
  try {
    std::vector<char> buffer(size, '\0');
    allocated_ += size;
    return buffer;
  } catch (const std::bad_alloc&) {
    memory_failure(size);
  }
}

void Memory::free_and_clear(std::vector<char>& buffer) {
  buffer.clear();
  buffer.shrink_to_fit();
}

void Memory::run_save(const std::function<void()>& save) {
  if (save) save();
}

void Memory::memory_failure(std::size_t size) {
  char text[96];
  std::snprintf(text, sizeof text, "\a\r\nMemory allocation error.\r\nmalloc()=%u, size=%d\n", 0u,
                static_cast<int>(size));
  if (form_entry_active_ && !failing_) {
    failing_ = true;
    run_save(saves_.addendum);
    run_save(saves_.report_with_prompt);
  }
  throw platform::ProgramExit{kExitCode, text};
}

void Memory::scratch_failure(int size) {
  char text[96];
  std::snprintf(text, sizeof text, "\a\r\nBuffer allocation error.\r\nget_buf()=%u, size=%d\n",
                static_cast<unsigned>(scratch_free()), size);
  if (!failing_) {
    failing_ = true;
    run_save(saves_.report_once);
    run_save(saves_.addendum);
  }
  throw platform::ProgramExit{kExitCode, text};
}

}  // namespace screen
