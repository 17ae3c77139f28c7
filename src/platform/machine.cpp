#include "platform/machine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/terminal_gone.h"

namespace platform {
namespace {

struct Machine {
  VideoMemory video;
  std::unique_ptr<Backend> backend = std::make_unique<HeadlessBackend>();
  std::uint64_t shown_generation = 0;
  KeyEvent last_event;
  bool bell_owed = false;  // by the paste being read
  void (*before_key_read)() = nullptr;
  struct Mark {
    int row = 0, col = 0;
    std::string text;
    std::uint8_t attribute = 0;
  } mark;
};

Machine& machine() {
  static Machine m;
  return m;
}

// The one bell of a paste, once it has been read.
void ring_owed_bell() {
  auto& m = machine();
  if (!m.bell_owed) return;
  m.bell_owed = false;
  m.backend->bell();
}

}  // namespace

VideoMemory& video() { return machine().video; }
Backend& backend() { return *machine().backend; }

void install_backend(std::unique_ptr<Backend> b) {
  auto& m = machine();
  if (m.backend) m.backend->shutdown();
  m.backend = std::move(b);
  m.shown_generation = 0;
  m.last_event = {};
  m.bell_owed = false;
}

HeadlessBackend& install_headless(std::string_view key_script) {
  auto b = std::make_unique<HeadlessBackend>(key_script);
  auto* raw = b.get();
  install_backend(std::move(b));
  machine().mark = {};
  video().reset();
  video().set_cursor_shape(6, 7);
  video().set_border(0);
  return *raw;
}

HeadlessBackend* headless() { return dynamic_cast<HeadlessBackend*>(machine().backend.get()); }

void shutdown_backend() {
  ring_owed_bell();
  flush_screen();
  backend().shutdown();
  if (const char* dump = std::getenv("TROVE_SCREEN_DUMP"); dump && *dump) {
    std::ofstream out(dump, std::ios::binary | std::ios::trunc);
    out << dump_text(video());
  }
}

void set_before_key_read(void (*send)()) { machine().before_key_read = send; }

void set_standing_mark(int row, int col, std::string_view text, std::uint8_t attribute) {
  auto& m = machine();
  m.mark = {row, col, std::string(text), attribute};
  m.video.touch();
}

namespace {

// The standing mark over whatever was drawn on its cells (written only where
// a cell differs, so that an unchanged screen stays unchanged).
void draw_standing_mark(Machine& m) {
  for (std::size_t i = 0; i < m.mark.text.size(); ++i) {
    const int col = m.mark.col + static_cast<int>(i);
    if (col >= kCols) break;
    const auto ch = static_cast<std::uint8_t>(m.mark.text[i]);
    if (m.video.ch(m.mark.row, col) != ch || m.video.attr(m.mark.row, col) != m.mark.attribute)
      m.video.put(m.mark.row, col, ch, m.mark.attribute);
  }
}

}  // namespace

void flush_screen() {
  auto& m = machine();
  if (m.shown_generation == m.video.generation()) return;
  draw_standing_mark(m);
  m.backend->present(m.video);
  m.shown_generation = m.video.generation();
}

namespace {

// The next event the read hands out: a key, or with mouse set a mouse event
// too. The marks of dropped paste characters are taken on the way.
KeyEvent read_event(bool mouse) {
  auto& m = machine();
  // Whoever waits for the key sees what the printer was sent before.
  if (m.before_key_read) m.before_key_read();
  for (;;) {
    if (!m.backend->key_ready()) {
      // The program is about to wait: what it owes is heard and seen now.
      ring_owed_bell();
      flush_screen();
    }
    if (terminal_gone()) end_run_for_terminal_gone();
    BiosKey k;
    try {
      k = m.backend->wait_key();
    } catch (const ProgramExit& e) {
      // A terminal that can give no more keys is gone; a headless script
      // that ran out is not.
      if (terminal_gone() || (!headless() && !m.backend->keys_can_come())) end_run_for_terminal_gone(&e);
      throw;
    }
    if (terminal_gone()) end_run_for_terminal_gone();
    KeyEvent e = m.backend->last_event();
    e.pair = k;
    if (k == 0 && e.pasted) {
      m.bell_owed = true;
      continue;
    }
    if (is_mouse_pair(k) && !mouse) continue;
    if (!e.pasted) ring_owed_bell();
    m.last_event = e;
    return e;
  }
}

}  // namespace

// Keys already waiting are handled before the screen is sent, so that a
// burst of typing (or a paste) sends one update at its end rather than one
// per key; the screen goes out when the program would otherwise wait.
bool bios_key_available() {
  if (backend().keyboard_key_ready()) return true;
  ring_owed_bell();
  flush_screen();
  // A loop that polls reads the key next, and the read ends the run.
  return terminal_gone();
}

BiosKey bios_read_key() { return read_event(false).pair; }

bool wait_for_input_or(int fd) {
  auto& m = machine();
  if (m.before_key_read) m.before_key_read();
  if (m.backend->key_ready()) return true;
  ring_owed_bell();
  flush_screen();
  // A terminal gone is the read's to handle: it ends the run.
  if (fd < 0 || terminal_gone()) return true;
  return m.backend->wait_event_or(fd);
}

BiosKey bios_read_input() { return read_event(true).pair; }

const KeyEvent& last_key_event() { return machine().last_event; }

bool keys_can_come() { return !terminal_gone() && backend().keys_can_come(); }

bool keys_from_script() { return backend().keys_scripted(); }

BiosKey next_script_key() { return backend().keys_scripted() ? backend().next_key() : 0; }

void bell() {
  auto& m = machine();
  if (m.last_event.pasted)
    m.bell_owed = true;
  else
    m.backend->bell();
}

double seconds_now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void idle_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

}  // namespace platform
