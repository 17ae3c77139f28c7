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
  std::string_view name;  // "F1", "S-F1", "C-F1", "A-F1", "A-p", "C-a", "C-Left", "Home", ...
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

// Key scripts, for headless runs and tests: literal text (UTF-8, mapped to
// the PC character set), with <Name> for a named key and <lt> for '<'.
// Example: "SMITH<Enter><A-p>". Throws KeyScriptError on a bad name.
std::vector<BiosKey> parse_key_script(std::string_view script);

// The key code that programs compare against: the character when the
// character byte is non-zero, else the scan code times 256.
inline std::uint16_t key_code_of(BiosKey pair) {
  return (pair & 0xFF) ? static_cast<std::uint16_t>(pair & 0xFF) : static_cast<std::uint16_t>(pair & 0xFF00);
}

}  // namespace platform
