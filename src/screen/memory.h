#pragma once
// Checked allocation with the memory-failure path, and the scratch area
// that fails the same way.
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "screen/scratch_area.h"

namespace screen {

// Owns the form-entry-active mark, the hooks through which a failure saves
// the review before the run ends, the checked allocation, and the scratch
// area it is (scratch_area.h: its overflow takes the failure path here).
// One per program run; the program object wires the hooks.
class Memory final : public ScratchArea {
 public:
  static constexpr int kExitCode = 8;

  // The saves a failure makes on its way out. The form program installs
  // them once its report is open; the print program installs none.
  struct FailureSaves {
    std::function<void()> addendum;            // save the addendum file
    std::function<void()> report_with_prompt;  // report path, save, write-error prompt until done or A
    std::function<void()> report_once;         // report path, one save without a prompt
  };

  Memory() = default;
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // Set by the main loop while form entry or the selection screen runs: a
  // memory failure then saves the addendum and the report first.
  void set_form_entry_active(bool on) { form_entry_active_ = on; }
  bool form_entry_active() const { return form_entry_active_; }
  void set_failure_saves(FailureSaves saves) { saves_ = std::move(saves); }

  // A zeroed buffer of size bytes. When memory runs out the run ends with
  // exit code 8 and "Memory allocation error." (after the saves above when
  // form entry is active); it never returns empty-handed.
  std::vector<char> allocate(std::size_t size);
  // Frees what the buffer holds and leaves it empty.
  static void free_and_clear(std::vector<char>& buffer);
  // Tests: allocations beyond this many bytes in total fail.
  void set_allocation_limit(std::optional<std::size_t> total_bytes) { limit_ = total_bytes; }
  std::size_t allocated_bytes() const { return allocated_; }

  // The memory-failure path: the saves (when form entry is active), then
  // ProgramExit{8, "\a\r\nMemory allocation error.\r\nmalloc()=0, size=N\n"}.
  [[noreturn]] void memory_failure(std::size_t size);

 private:
  // A scratch allocation that does not fit: the run ends with exit code 8
  // and "Buffer allocation error." after saving the report once and the
  // addendum file.
  [[noreturn]] void scratch_failure(int size) override;
  // Runs a save hook unless a failure is already being handled (a failing
  // save must not start the path again).
  void run_save(const std::function<void()>& save);

  bool form_entry_active_ = false;
  bool failing_ = false;
  FailureSaves saves_;
  std::optional<std::size_t> limit_;
  std::size_t allocated_ = 0;
};

}  // namespace screen
