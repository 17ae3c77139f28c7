#include "print/diagnostics.h"

#include <malloc.h>
#include <pthread.h>

#include <cstdlib>
#include <fstream>

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "platform/programs.h"
#include "screen/key_codes.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

// The second variable's name is kept with every byte inverted, so that it
// does not show in the program file.
template <std::size_t N>
constexpr std::array<unsigned char, N - 1> inverted(const char (&name)[N]) {
  std::array<unsigned char, N - 1> out{};
  for (std::size_t i = 0; i + 1 < N; ++i) out[i] = static_cast<unsigned char>(~static_cast<unsigned char>(name[i]));
  return out;
}
constexpr auto kSecondVariable = inverted("OWLDIAG");

// Reads /proc/meminfo as name, number and rest of line. The kernel gives this figure in kB, so
// 2048 there comes back as 2097152 bytes. The result is 0 when the file cannot be read or has no
// such entry.
std::uint64_t system_available_bytes() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return value * 1024;
  }
  return 0;
}

}  // namespace

// The order counts: set_colours(n) takes entry n - 1, and the ALT-1 to ALT-3 texts below name the
// sets in the same order.
const std::array<ColourSet, 3> kColourSets = {{
    {"color 1", {0x0C, 0x0E, 0x60, 0x0C, 0x0B, 0x30, 0x02, 0x0A, 0x70, 0x4E, 0xCE, 0x07, 0x5A, 0x5A, 0x00, 0x5A}},
    {"mono", {0x0F, 0x1C, 0x70, 0x07, 0x03, 0x50, 0x0E, 0x07, 0x1E, 0x1F, 0x9F, 0x07, 0x5A, 0x5A, 0x00, 0x5A}},
    {"color 2", {0x1E, 0x17, 0x30, 0x1F, 0x13, 0x3F, 0x1B, 0x1F, 0x0F, 0x71, 0xCF, 0x1F, 0x5A, 0x5A, 0x00, 0x5A}},
}};

const std::array<const char*, 5> kSpecialKeysLines = {
    "\n\nSPECIAL KEYS:",
    "\n   ALT-7  PAK trace toggle, spawn, args, stateline.  ALT-1 color 1.",
    "\n   CTRL-D Dump data.                                 ALT-2 mono.",
    "\n   ALT-U  Heap Walk.                                 ALT-3 color 2.",
    "\n   ALT-S  DOS shell.      ALT-5 random ex test.      ALT-6 expando test.",
};

std::string second_diagnostic_variable() {
  std::string name;
  for (unsigned char c : kSecondVariable) name += static_cast<char>(static_cast<unsigned char>(~c));
  return name;
}

MemoryFigures memory_figures() {
  MemoryFigures m;
  const struct mallinfo2 mi = mallinfo2();
  // Blocks that malloc maps directly lie outside the arena figures, so hblkhd is added both to the
  // total and to the used bytes.
  m.heap_total = mi.arena + mi.hblkhd;
  m.heap_used = mi.uordblks + mi.hblkhd;
  m.heap_free = mi.fordblks;
  m.top_free = mi.keepcost;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* base = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0) {
      // The stack grows downwards and base is its lowest address, so the distance from a local
      // variable down to base is what is left. With base at 0x1000 and the local at 0x5000, 0x4000
      // bytes remain. If the address falls outside the reported range, the figure stays 0.
      volatile char here = 0;
      const auto sp = reinterpret_cast<std::uintptr_t>(&here);
      const auto low = reinterpret_cast<std::uintptr_t>(base);
      if (sp > low && sp - low <= size) m.stack_free = sp - low;
    }
    pthread_attr_destroy(&attr);
  }
  m.system_free = system_available_bytes();
  return m;
}

void Diagnostics::switch_on(PrintState& st) {
  mode = true;
  unlock_settings(st);
}

bool Diagnostics::check_trace_variable(PrintState& st) {
  // Only the presence of the variable counts; one set to an empty value switches the mode on too.
  if (!std::getenv(kTraceVariable)) return false;
  switch_on(st);
  trace = true;
  return true;
}

bool Diagnostics::check_second_variable(PrintState& st) {
  if (!std::getenv(second_diagnostic_variable().c_str())) return false;
  switch_on(st);
  return true;
}

// Letters are read one at a time and compared in upper case. The first wrong key is consumed and
// ends the sequence at once, leaving the mode as it was.
bool Diagnostics::access_sequence(PrintState& st) {
  for (char letter : kAccessCode) {
    if (static_cast<char>(ascii::upper(screen_.keys().get_key())) != letter) {
      screen::Keys::beep();
      return false;
    }
  }
  if (mode)
    mode = false;
  else
    switch_on(st);
  return true;
}

void Diagnostics::set_colours(int set) {
  if (set < 1 || set > static_cast<int>(kColourSets.size())) return;
  const auto& colours = kColourSets[static_cast<std::size_t>(set - 1)].attributes;
  // The attributes go to consecutive settings starting at kColourTable, so position i in a set
  // must match entry i of the block's colour table.
  for (std::size_t i = 0; i < colours.size(); ++i)
    block_.setting(platform::settings::kColourTable + static_cast<int>(i)) = colours[i];
}

// The PC walked its heap block by block; here the allocator's own figures
// stand in for the walk's totals.
void Diagnostics::memory_walk() {
  screen_.clear_screen(screen::kColourBackground);
  platform::stdout_printf("heapdump() Hit a key to start.\n\n");
  wait_any_key();
  const MemoryFigures m = memory_figures();
  platform::stdout_printf("\n%zu total heap size takeup.  %zu used.  %zu freed.", m.heap_total, m.heap_used,
                          m.heap_free);
  platform::stdout_printf("\nmemavl %zu,  stackavail %zu", m.heap_free + m.top_free, m.stack_free);
  platform::stdout_printf("\nDone. Hit a key.");
  wait_any_key();
  screen_.clear_screen(screen::kColourBackground);
}

void Diagnostics::dos_shell() {
  screen_.clear_screen(screen::kColourBackground);
  platform::stdout_printf("DOS SHELL. Use EXIT to get back to print.\n");
  platform::flush_screen();
  const std::string cwd = platform::dos::getcwd();
  const platform::programs::Result r = platform::programs::run_system("");
  platform::dos::change_directory(cwd);
  if (!r.started) messages_.warning("DOS SHELL not started: %s", platform::programs::why_not_started(r).c_str());
  screen_.clear_screen(screen::kColourBackground);
}

void Diagnostics::show_arguments(const std::vector<std::string>& argv) {
  screen_.clear_screen(screen::kColourBackground);
  for (std::size_t i = 0; i < argv.size(); ++i) platform::stdout_printf("argv[%zu] <%s>\n", i, argv[i].c_str());
  hit_return(screen_);
  screen_.clear_screen(screen::kColourBackground);
}

bool Diagnostics::handle_key(std::uint16_t key) {
  // With the mode off no key is claimed, so the caller can go on to treat it as an ordinary menu
  // key.
  if (!mode) return false;
  namespace k = screen::key;
  switch (key) {
    case k::kAlt7: trace = !trace; return true;
    case k::ctrl('D'):
      // The key counts as handled even when no dump has been set.
      if (data_dump_) data_dump_();
      return true;
    case k::kAltU: memory_walk(); return true;
    case k::kAltS: dos_shell(); return true;
    case k::kAlt1: set_colours(1); return true;
    case k::kAlt2: set_colours(2); return true;
    case k::kAlt3: set_colours(3); return true;
    case k::kAlt5: random_ex_test = !random_ex_test; return true;
    case k::kAlt6: expando_test = !expando_test; return true;
    default: return false;
  }
}

}  // namespace print
