#pragma once
// The version and diagnostics screen (Alt-T on the selection screen): the
// form's name, the compile and release versions and the state of memory,
// for support calls.
#include <cstdint>
#include <string>
#include <string_view>

namespace screen {

class Screen;

// The form's title, as the selection screen's first row and this screen
// show it.
inline constexpr const char* kFormTitle = "APPRAISAL REVIEW FORM";
// Six characters of tag, then the compile version (month, day, year).
inline constexpr const char* kCompileTag = ":DORV:022092";
std::string_view compile_version();

// What the screen reports under the labels the PC version used. This
// machine has no near heap or segments: the heap figures are the C
// allocator's, the segment values are the processor's selectors where it
// has them (0 elsewhere).
struct VersionFigures {
  std::uint64_t heap_free = 0;      // _memavl(): bytes free inside the allocator
  std::uint64_t stack_free = 0;     // stackavail(): bytes left on this stack
  std::uint64_t heap_end = 0;       // sbrk(0): the current end of the heap
  std::uint64_t system_free = 0;    // memory the system could still give
  std::uint64_t data_segment = 0;   // ds
  std::uint64_t code_segment = 0;   // cs
};
VersionFigures version_figures();

// The screen's text, "\n" between lines.
std::string version_text(std::string_view release_text, const VersionFigures& figures);

// Clears the screen, writes the text as console output, waits for a key
// and clears the screen again.
void show_version_screen(Screen& screen, std::string_view release_text);

}  // namespace screen
