#pragma once
// Plain text helpers, every layer's: text as DOS has it, one byte a
// character and ASCII rules, never the host's locale. Bytes from 128 up
// (the PC's accented letters, boxes and blocks) are no letters or digits
// here and keep their case.
#include <concepts>
#include <cstdarg>
#include <string>
#include <string_view>

namespace platform::ascii {

// a-z to A-Z (and back); every other value, key codes from 256 up among
// them, as it is. The result has the type of the argument.
template <std::integral C>
constexpr C upper(C c) {
  return (c >= 'a' && c <= 'z') ? static_cast<C>(c - 'a' + 'A') : c;
}
template <std::integral C>
constexpr C lower(C c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<C>(c - 'A' + 'a') : c;
}

constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter_or_digit(int c) { return is_letter(c) || is_digit(c); }
constexpr bool is_printable(int c) { return c >= 32 && c <= 126; }
constexpr bool is_7bit(int c) { return c >= 0 && c <= 127; }
// What skip_blanks passes over: tab, line feed, space.
constexpr bool is_blank(int c) { return c == '\t' || c == '\n' || c == ' '; }
// 0-15 for a hexadecimal digit (either case), -1 for anything else.
constexpr int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string upper_text(std::string_view text);
std::string lower_text(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);
// Ordered as upper case: "a" < "B".
bool less_ignoring_case(std::string_view a, std::string_view b);

// The text from its first character that is not a tab, line feed or space.
std::string_view skip_blanks(std::string_view text);
const char* skip_blanks(const char* text);
// Removes trailing tabs, line feeds, carriage returns and spaces in place.
void trim_end(std::string& text);
void trim_end(char* text);
// Tabs, line feeds, carriage returns and spaces removed at both ends.
std::string_view trim(std::string_view text);
// Spaces (and nothing else) removed at both ends: for field values, whose
// other control bytes are content.
std::string_view trim_spaces(std::string_view text);

// A DOS directory ready for a name to be added: a backslash added unless
// the text already ends in one ("" becomes "\", the root; "C:" becomes
// "C:\").
std::string with_trailing_backslash(std::string_view directory);
// The same, where a "/" or a drive's ":" counts as an end too ("" becomes
// "\"; "C:" and "DATA/" stay as they are).
std::string with_directory_end(std::string_view directory);
// The file name part of a DOS path, after its last "\" or drive's ":"
// ("C:\DATA\SMITH.OWX" and "C:SMITH.OWX" give "SMITH.OWX").
std::string_view file_name_of(std::string_view dos_path);

// printf into a string, of any length.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args);

}  // namespace platform::ascii
