#pragma once
// The PC character set (code page 437) and Unicode.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The glyph of a PC character as a Unicode code point; 00h is a blank and
// the control range 01h-1Fh and 7Fh have their PC glyphs.
char32_t cp437_to_unicode(std::uint8_t ch);

// The PC character for a typed or stored Unicode code point, if there is one.
// ASCII maps to itself (control characters included).
std::optional<std::uint8_t> unicode_to_cp437(char32_t cp);

// A PC character as UTF-8 text (what the terminal is sent).
std::string cp437_to_utf8(std::uint8_t ch);

// The first character of UTF-8 text (which must not be empty): its code
// point and length in bytes. A byte that begins no whole character is taken
// on its own (its value as the code point), with valid false.
struct Utf8Char {
  char32_t cp = 0;
  std::size_t length = 1;
  bool valid = false;
};
Utf8Char first_utf8_char(std::string_view utf8);
// Whether a valid one is UTF-8 proper: its code point in the shortest form,
// no surrogate and not past U+10FFFF (so each character has one spelling).
bool shortest_form(const Utf8Char& c);

// Converts UTF-8 text to PC characters; characters without a PC glyph
// become '?'. Invalid UTF-8 bytes are taken as PC characters as they stand.
std::string utf8_to_cp437(std::string_view utf8);

// Converts PC text to UTF-8 (for dumps and messages to the host).
std::string cp437_text_to_utf8(std::string_view pc_text);

}  // namespace platform
