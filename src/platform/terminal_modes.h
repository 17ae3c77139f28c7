#pragma once
// The terminal modes the programs turn on while they run, and the way each
// is turned off again: the back end sends these when it takes and gives up
// the terminal, and the launcher sends the "off" ones for a program that a
// signal ended before it could.
namespace platform::terminal_modes {

// xterm sends Alt and Meta as the eighth bit by default, which in UTF-8 is
// an accented letter; its private modes 1036 (metaSendsEscape) and 1039
// (altSendsEscape) make them ESC prefixes. The terminal's own setting is
// saved first and put back when the program gives the terminal up; other
// terminals ignore all three.
inline constexpr const char* kAltModesSave = "\x1b[?1036;1039s";
inline constexpr const char* kAltModesSet = "\x1b[?1036;1039h";
inline constexpr const char* kAltModesRestore = "\x1b[?1036;1039r";
// Bracketed paste (private mode 2004): what the user pastes comes between
// two markers, so that it is not taken for typing. Terminals that do not
// know the mode ignore it.
inline constexpr const char* kPasteOn = "\x1b[?2004h";
inline constexpr const char* kPasteOff = "\x1b[?2004l";
// Mouse reporting, where the terminal's description has a mouse (kmous):
// presses and releases (1000) in the SGR form (1006), which has no limit on
// the cell. Turned off whenever the program gives the terminal up, so that
// a shell never receives reports.
inline constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
inline constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";

}  // namespace platform::terminal_modes
