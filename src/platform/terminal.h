#pragma once
// The terminal back end on ncursesw: the alternate screen, CP437 drawn as
// Unicode, PC colours in the terminal's order, and terminal keys turned into
// BIOS pairs through one table (terminal_keys.h).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/bios_keys.h"

namespace platform {

struct TerminalSetup {
  // The terminal's input and output (normally standard input and output).
  int input_fd = 0;
  int output_fd = 1;
  // The terminal type; empty for $TERM.
  std::string term;
  // Restore the terminal on fatal and terminating signals and at exit. Only
  // one back end at a time can do so; a second one runs without.
  bool guard_process = true;
};

// The back end for the program's own terminal (standard input and output),
// after settle_terminal_type(). Throws ProgramExit (kOutOfKeysExitCode) when
// no terminal type works, the reason said on standard error.
std::unique_ptr<Backend> make_terminal_backend();

// The terminal types tried, in this order, when $TERM names one this system
// has no description of (a new terminal over ssh, say).
inline constexpr std::array<const char*, 3> kFallbackTerminalTypes = {"xterm-256color", "xterm", "vt100"};
// The type to use for wanted: wanted itself when known, else the first
// fallback that is; empty when none is.
std::string choose_terminal_type(std::string_view wanted, const std::function<bool(const std::string&)>& known);
// Whether this system describes the type, with cursor addressing.
bool terminal_type_known(const std::string& name);
// What is said on standard error when the type falls back, and when none
// works (naming TERM and what to set).
std::string terminal_type_fallback_notice(std::string_view wanted, std::string_view used);
std::string no_terminal_type_message(std::string_view wanted);
// Makes $TERM a type this system can drive: a known one stays; otherwise
// TERM becomes the first known fallback (programs started from now on
// inherit it), said once on standard error. False when none works: the
// message goes to standard error and TERM stays as it was.
bool settle_terminal_type();

// The launcher holds the terminal's alternate screen across the programs it
// runs, so that one program's last screen stands until the next one draws
// (no flash of the shell between them). hold_screen_for_next_program tells
// the programs started from now on (through the environment); a program
// whose back end ends while it is set leaves the alternate screen on.
void hold_screen_for_next_program(bool on);
bool screen_held_for_next_program();
// Leaves the alternate screen (when standard output is a terminal); the
// launcher calls it before it speaks itself and when it ends.
void release_held_screen();
// The terminal's modes (echo, line editing, the line end) as the launcher
// found them: kept when it starts, put back after a program that could not
// restore them itself because a signal ended it.
void keep_terminal_modes();
void restore_terminal_modes();
// After a program that a signal ended (SIGKILL included, which no handler of
// its own sees): the modes it turned on in the terminal are turned off as
// its own end would have (mouse reports, bracketed paste, xterm's Alt keys
// as they were, the keypad mode, the cursor shown in its own shape, plain
// video), then the modes above are put back.
void restore_terminal_after_signal();
// The back end on a given terminal. Throws std::runtime_error when the
// terminal cannot be set up (unknown type, not a terminal).
std::unique_ptr<Backend> make_terminal_backend(const TerminalSetup& setup);

// What the program that ended last said as it ended ("OWL.EXE has ended:
// Loading File Selector..."), which the launcher tells the next program: a
// terminal too small to show the PC screen showed none of it, so the next
// program's notice says it first. Empty: nothing to tell.
void tell_next_program(std::string_view what_happened);
std::string told_by_last_program();

// The notice shown while the terminal is smaller than the PC screen.
std::string terminal_too_small_notice(int width, int height);
// The notice as it is shown on a terminal width columns wide: a line per
// clause (ending in ";" or "."), each word-wrapped, a word longer than the
// width cut at it; blanks that would start a line are dropped.
std::vector<std::string> wrap_notice(std::string_view text, int width);

// How an attribute shows on a terminal without colours, so that every
// highlight stays visible: a background other than the screen's plain one
// (plain_background, a PC colour 0-7) is reverse video, black on a coloured
// screen is underlined (as the monochrome adapter underlined colour 1 on
// black, which counts too), a bright foreground is bold, and a foreground
// of the background's colour is hidden, as on the PC. A cell marked as an
// unknown word (video.h) is underlined, or reversed where it is underlined
// already.
struct MonochromeLook {
  bool reverse = false;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool hidden = false;
};
MonochromeLook monochrome_look(std::uint8_t attr, int plain_background, std::uint8_t mark = 0);

}  // namespace platform
