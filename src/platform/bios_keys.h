#pragma once
// BIOS keyboard pairs (scan code << 8 | character) and the names by which
// key scripts, tests and the key table of the terminal back end call them.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using BiosKey = std::uint16_t;

struct NamedKey {
  std::string name;  // "F1", "S-F1", "C-F1", "A-F1", "A-p", "C-a", "C-Left", "Home", ...
  BiosKey pair;
};

// Every key with a name: function keys in all four shift states, cursor and
// editing keys with their Ctrl forms, Enter, Esc, Tab, Shift-Tab, Backspace,
// Ctrl-letters, Alt-letters, Alt-digits, Alt-- and Alt-=.
std::span<const NamedKey> named_keys();

// Looks a name up ("A-p" and "M-p" are the same key; letters after A-/M-/C-
// ignore case). Also takes "0xHHHH" for a raw pair.
std::optional<BiosKey> key_by_name(std::string_view name);

// The name of a pair, or "0xHHHH" when it has none ("'a'" style for plain
// characters is left to callers).
std::string key_name(BiosKey pair);

// The pair a US keyboard gives for a typed PC character: its scan code and
// the character. Characters above 7Fh come with scan code 0, as from the
// BIOS Alt-numpad entry.
BiosKey key_for_char(std::uint8_t ch);

// The pair of Alt with a letter, digit, '-' or '='.
std::optional<BiosKey> alt_key(char c);

// A key script that names a key no one knows: the name and where it
// stands (the character of the script its '<' is, from 1). what() says
// both: "unknown key name <A> at character 1 of the key script".
struct KeyScriptError : std::invalid_argument {
  KeyScriptError(std::string key_name, std::size_t at_character);
  std::string name;
  std::size_t position;
};

// Mouse events travel among the keys as pairs that no key gives (scan
// codes F1h to F3h, no character); the cell comes with them (KeyEvent).
inline constexpr BiosKey kMouseClick = 0xF100;  // the left button pressed
inline constexpr BiosKey kWheelUp = 0xF200;
inline constexpr BiosKey kWheelDown = 0xF300;
constexpr bool is_mouse_pair(BiosKey pair) { return pair == kMouseClick || pair == kWheelUp || pair == kWheelDown; }

// A key as the back ends hand it over: its pair, whether it came from a
// paste, and for a mouse event the cell (row 0 to 24, column 0 to 79). A
// pasted event with pair 0 is no key: a character of the paste that has no
// form was dropped there, which the paste's one beep answers. plain marks
// the keys that spell a letter the PC lacks in plain letters (ł as l), so
// that the editors can say so.
struct KeyEvent {
  BiosKey pair = 0;
  bool pasted = false;
  int row = -1;
  int col = -1;
  bool plain = false;
};

// Key scripts, for headless runs and tests: literal text (UTF-8, mapped to
// the PC character set), with <Name> for a named key and <lt> for '<'.
// Example: "SMITH<Enter><A-p>". Mouse events: <Click R C> (the left button
// on row R, column C, counted from 0 as the screen counts them),
// <WheelUp R C> and <WheelDown R C> (the place may be left out). Between
// <Paste> and <PasteEnd> the text is pasted: its keys come marked as a
// paste's, turned into keys as a terminal's paste is (paste.h: line ends,
// tabs, curly quotes; a character with no form leaves the event of pair
// 0). Literal text beyond ASCII is typed as at a terminal: a letter the PC
// lacks as its plain letters, a character with no form not at all.
// Throws KeyScriptError on a bad name.
std::vector<KeyEvent> parse_key_events(std::string_view script);
// The pairs of a key script's events.
std::vector<BiosKey> parse_key_script(std::string_view script);

// The key code that programs compare against: the character when the
// character byte is non-zero, else the scan code times 256.
inline std::uint16_t key_code_of(BiosKey pair) {
  return (pair & 0xFF) ? static_cast<std::uint16_t>(pair & 0xFF) : static_cast<std::uint16_t>(pair & 0xFF00);
}

}  // namespace platform
