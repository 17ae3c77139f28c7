#pragma once
// The process-wide machine: the video memory and the keyboard behind it.
// Everything else (drives, devices, programs, the environment block) has its
// own header; they are process-wide too, like the PC and DOS they stand for.
#include <memory>
#include <string_view>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/video.h"

namespace platform {

VideoMemory& video();
Backend& backend();

// Replaces the back end (the previous one is shut down first).
void install_backend(std::unique_ptr<Backend> b);
// For tests: a fresh headless back end with the given keys and a blank screen.
HeadlessBackend& install_headless(std::string_view key_script = "");
// The back end installed, if it is the headless one; null otherwise.
HeadlessBackend* headless();

// Ends the program's back end (start_program_backend in terminal.h chose
// it). When TROVE_SCREEN_DUMP names a file, the final screen is written
// there.
void shutdown_backend();

// Shows what changed in video memory. The keyboard services below call it
// when no key is waiting, so a program that waits for a key has always shown
// everything.
void flush_screen();

// A mark that stands on the screen whatever the program draws there (the
// review is shown read only): its cells (PC characters, one attribute) go
// over video memory each time the screen is sent, so that no screen's
// drawing can lose it. Empty text takes it away.
void set_standing_mark(int row, int col, std::string_view text, std::uint8_t attribute);

// What the key reads below (and wait_for_input_or) do before they look for
// a key: the DOS layer sends the writes it collects for files and devices
// (dos.h), and installs that when it first collects one. Null: nothing.
void set_before_key_read(void (*send)());

// BIOS keyboard services (INT 16h): status and read; each flushes the screen
// first unless a key is already waiting, and the read (which waits) first
// runs what set_before_key_read installed. Only keys count:
// mouse events that come first are passed over by the status and dropped by
// the read.
bool bios_key_available();
BiosKey bios_read_key();
// The read for screens that take the mouse too: the next key or mouse
// event (kMouseClick, kWheelUp, kWheelDown), in the order they came.
BiosKey bios_read_input();
// For screens that follow news from outside while they wait (the file
// selector, a directory's watch): waits, as the reads do, until a key or
// mouse event is there (true: read it next) or the descriptor is readable
// (false), and takes nothing.
bool wait_for_input_or(int fd);
// The event last read (by either read): whether it came from a paste, and
// the cell of a mouse event.
const KeyEvent& last_key_event();
// False once no key can come any more (a used-up headless script).
bool keys_can_come();
// True when the keys come from a key script (headless), all waiting from
// the start, rather than being typed as the program goes. A loop that
// drops keys typed meanwhile (the print program's stop key) takes only
// what it looks for from a script: the rest were meant for what comes next.
bool keys_from_script();
// The next key of a key script, without taking it; 0 when none is left,
// or when the keys are typed.
BiosKey next_script_key();
// The bell, as written through the DOS console. While the keys of a paste
// are read, every bell (and every character of the paste that had no form)
// is one bell, rung when the paste has been read.
void bell();

// Wall-clock seconds as a floating-point number, for timed pauses.
double seconds_now();
// Sleeps a little while polling for keys (keeps busy-wait loops cheap).
void idle_briefly();

}  // namespace platform
