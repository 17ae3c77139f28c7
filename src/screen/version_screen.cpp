/*
 * Collects figures on memory and the processor's selectors, sets them into one text with the title
 * and versions, and shows that text until a key arrives. show_version_screen measures anew on each
 * call through version_figures and passes the result to version_text, which measures nothing
 * itself. A figure whose system query fails in the helpers here comes out as 0 and does not stop
 * the screen.
 */
#include "screen/version_screen.h"

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "platform/console.h"
#include "screen/keys.h"
#include "screen/screen.h"

namespace screen {
namespace {

constexpr int kBackground = 11;

// The address of a local stands in for the stack pointer. The stack grows downwards, so its
// distance from the lowest address is what is left: base 1000h and a local at 5000h give 4000h
// bytes.
std::uint64_t stack_bytes_left() {
  std::uint64_t left = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* base = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &base, &size) == 0) {
    volatile char here = 0;
    const auto sp = reinterpret_cast<std::uintptr_t>(&here);
    const auto low = reinterpret_cast<std::uintptr_t>(base);
    if (sp > low && sp - low <= size) left = sp - low;
  }
  // The attributes must be released even when the inner query failed, so that case falls through
  // with left at 0.
  pthread_attr_destroy(&attr);
  return left;
}

std::uint64_t system_bytes_free() {
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 when it cannot tell; cast to unsigned, that would become a huge figure.
  if (pages < 0 || page_size < 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

void read_selectors(std::uint64_t& ds, std::uint64_t& cs) {
#if defined(__x86_64__) || defined(__i386__)
  std::uint16_t d = 0;
  std::uint16_t c = 0;
  __asm__ volatile("mov %%ds, %0" : "=r"(d));
  __asm__ volatile("mov %%cs, %0" : "=r"(c));
  ds = d;
  cs = c;
#else
  ds = 0;
  cs = 0;
#endif
}

}  // namespace

// Skips the six characters ":DORV:", which leaves "022092". The view points into the literal, so
// it stays valid.
std::string_view compile_version() { return std::string_view(kCompileTag).substr(6); }

VersionFigures version_figures() {
  VersionFigures f;
  const struct mallinfo2 mi = mallinfo2();
  f.heap_free = mi.fordblks;
  f.stack_free = stack_bytes_left();
  f.heap_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  f.system_free = system_bytes_free();
  read_selectors(f.data_segment, f.code_segment);
  return f;
}

std::string version_text(std::string_view release_text, const VersionFigures& f) {
  const std::string release(release_text);
  const std::string compile(compile_version());
  char buf[512];
  // The arguments must keep the order of the labels. Text beyond 511 characters is cut, so a very
  // long release text would cost the figures at the end.
  std::snprintf(buf, sizeof buf,
                "Form: %s"
                "\nCompile version: %s"
                "\nRelease version: %s"
                "\n\nHeap: \n_memavl()=%" PRIu64 " \nstackavail()=%" PRIu64 " \nsbrk(0)=%" PRIu64
                "\n\nFree system memory: %" PRIu64 "   \nds=%" PRIu64 " \ncs=%" PRIu64,
                kFormTitle, compile.c_str(), release.c_str(), f.heap_free, f.stack_free, f.heap_end, f.system_free,
                f.data_segment, f.code_segment);
  return buf;
}

void show_version_screen(Screen& screen, std::string_view release_text) {
  screen.clear_screen(kBackground);
  platform::stdout_write(version_text(release_text, version_figures()));
  screen.keys().get_key();
  screen.clear_screen(kBackground);
}

}  // namespace screen
