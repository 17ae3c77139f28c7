#pragma once
// Messages on the bottom lines, checked allocation with the memory-failure
// path, the 4096-byte scratch area, and the claim and release of files that
// several stations share on a network drive.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"

namespace screen {

// Row 23 carries fatal messages and write-error prompts, row 24 status and
// short messages.
inline constexpr int kFatalRow = 23;
inline constexpr int kStatusRow = 24;

// Saves row 24, blanks it (76 blanks in colour 9), writes the text at column
// 0 in colour 9, waits for any key and restores the row. The system's own
// messages blank the whole row (kWholeRow), so that the end of what stood
// there (the field type's word) is not read as part of them.
inline constexpr int kMessageBlanks = 76;
inline constexpr int kWholeRow = 80;
void message_and_wait(Screen& screen, std::string_view text, int blanks = kMessageBlanks);
// The text at (row, col) in colour 9.
void show_message(Screen& screen, int row, int col, std::string_view text);
// count blanks at (row, col) in colour 11.
void blank_message(Screen& screen, int row, int col, int count);

// Owns the form-entry-active mark, the hooks through which a failure saves
// the review before the run ends, the checked allocation and the scratch
// area. One per program run; the program object wires the hooks.
class Memory {
 public:
  static constexpr int kScratchBytes = 4096;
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

  // The scratch area: a stack-like allocation inside 4096 bytes. The first
  // returned byte is set to 0. When the size does not fit the run ends with
  // exit code 8 and "Buffer allocation error." after saving the report once
  // and the addendum file.
  char* scratch_allocate(int size);
  // Returns everything from p on to the free part when p lies inside the
  // used part; otherwise nothing changes.
  void scratch_release(const char* p);
  void scratch_reset() { scratch_next_ = 0; }
  int scratch_free() const { return kScratchBytes - scratch_next_; }
  // The whole area (report loading and saving use it as their buffer).
  char* scratch_area() { return scratch_.data(); }

  // The memory-failure path: the saves (when form entry is active), then
  // ProgramExit{8, "\a\r\nMemory allocation error.\r\nmalloc()=0, size=N\n"}.
  [[noreturn]] void memory_failure(std::size_t size);

 private:
  [[noreturn]] void scratch_failure(int size);
  // Runs a save hook unless a failure is already being handled (a failing
  // save must not start the path again).
  void run_save(const std::function<void()>& save);

  bool form_entry_active_ = false;
  bool failing_ = false;
  FailureSaves saves_;
  std::optional<std::size_t> limit_;
  std::size_t allocated_ = 0;
  std::array<char, kScratchBytes> scratch_{};
  int scratch_next_ = 0;
};

// Claim and release of a shared file (documents and scraps). On a drive
// the network check does not call shared, a claim is 1 when the file exists
// and 0 otherwise, and a release always 1 (when the file exists). On a
// shared drive the in-use mark is the file's hidden attribute, backed by a
// lock held while the file is claimed: a claim sets it (0 when another
// station holds it; a mark whose lock is free is stale and taken over), a
// release clears this station's mark.
int claim_file(std::string_view full_path);
int release_file(std::string_view full_path);

}  // namespace screen
