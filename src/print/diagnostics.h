#pragma once
// Diagnostic mode for installers: the trace of the PAK interpreter, the
// data dump, a look at the process's memory, a DOS shell and three colour
// sets. It is switched on by the PRINT_KVB variable when a stateline is
// taken, by the stateline's own field, by a second environment variable
// when the print loop starts, or in the main print menu by key code 255 or
// 254 followed by the access code. Switching it by key or variable unlocks
// the settings; switching it off leaves them unlocked.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "print/messages.h"
#include "print/print_state.h"

namespace platform {
class EnvironmentBlock;
}

namespace print {

// The three letters typed after key code 255 or 254 (any case).
inline constexpr std::string_view kAccessCode = "DBG";
// Set when a stateline is taken: diagnostic mode and trace on, settings unlocked.
inline constexpr const char* kTraceVariable = "PRINT_KVB";
// The second switch (seven letters), tested when the print loop starts.
std::string second_diagnostic_variable();

struct ColourSet {
  const char* help;
  std::array<std::uint8_t, 16> attributes;
};
extern const std::array<ColourSet, 3> kColourSets;

// The diagnostic keys as the information screen lists them.
extern const std::array<const char*, 5> kSpecialKeysLines;

// The process's memory, where the PC had its heap and stack figures.
struct MemoryFigures {
  std::size_t heap_total = 0;  // bytes the allocator holds from the system
  std::size_t heap_used = 0;   // bytes in use
  std::size_t heap_free = 0;   // bytes free inside the allocator
  std::size_t top_free = 0;    // the free block at the top of the heap
  std::size_t stack_free = 0;  // bytes left on this thread's stack
  std::uint64_t system_free = 0;  // memory the system can still give
};
MemoryFigures memory_figures();

class Diagnostics {
 public:
  // block: its colour table receives the colour sets.
  Diagnostics(screen::Screen& screen, Messages& messages, platform::EnvironmentBlock& block)
      : screen_(screen), messages_(messages), block_(block) {}

  bool mode = false;
  bool trace = false;
  bool expando_test = false;
  bool random_ex_test = false;

  // Switching by key or variable: the settings are unlocked as well.
  void switch_on(PrintState& st);
  // PRINT_KVB: mode and trace on, settings unlocked. Returns whether it was set.
  bool check_trace_variable(PrintState& st);
  // The second variable. Returns whether it was set.
  bool check_second_variable(PrintState& st);
  // After key code 255 or 254: reads the access code's letters and toggles
  // the mode; any other key beeps and ends the sequence. Returns whether
  // the mode changed.
  bool access_sequence(PrintState& st);
  static bool is_access_key(std::uint16_t key) { return key == 255 || key == 254; }

  // The diagnostic keys of the main print menu; false (nothing done) when
  // the mode is off or the key is not one of them.
  bool handle_key(std::uint16_t key);
  // CTRL-D runs this (the dump needs the whole print program).
  void set_data_dump(std::function<void()> dump) { data_dump_ = std::move(dump); }

  void set_colours(int set);
  void memory_walk();
  void dos_shell();
  // The trace of the command line at the start of the print loop.
  void show_arguments(const std::vector<std::string>& argv);

 private:
  screen::Screen& screen_;
  Messages& messages_;
  platform::EnvironmentBlock& block_;
  std::function<void()> data_dump_;
};

}  // namespace print
