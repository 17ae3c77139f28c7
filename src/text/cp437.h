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

// Upper and lower case of a PC character: a-z, and the accented letters
// the PC has in both cases (é and É, ñ and Ñ, ç and Ç, ä, å, æ, ö, ü);
// every other byte as it is (à has no capital on the PC). Where case does
// not count, texts compare by these.
std::uint8_t pc_upper(std::uint8_t ch);
std::uint8_t pc_lower(std::uint8_t ch);
std::string pc_upper_text(std::string_view pc_text);

// The plain letters of a PC letter beyond ASCII ("e" for 82h, the e with
// an acute accent; "ae" for 91h; "ss" for E1h); empty for a character
// from 80h that is no letter, and for ASCII.
std::string_view pc_plain_letters(std::uint8_t ch);
// The plain ASCII form of any PC character from 80h: its plain letters,
// or a near form ("+", "-" and "|" for box lines, "#" for shades and
// blocks, "1/2" for ABh, "?" where there is none); empty for ASCII.
std::string_view pc_plain_form(std::uint8_t ch);

// The character sets a text device (a printer, a port, a file) may take.
enum class Charset {
  kPc,      // the PC's bytes as they are (code page 437)
  kUtf8,
  kLatin1,  // ISO 8859-1
  kAscii,
};
// "pc" (or "cp437"), "utf-8" ("utf8"), "latin-1" ("latin1", "iso-8859-1"),
// "ascii"; case does not count.
std::optional<Charset> charset_named(std::string_view name);
std::string_view charset_name(Charset set);
// PC text as a device of that set takes it, appended to out. Bytes below
// 80h go as they are (the control bytes are the printer's own); a
// character the set lacks goes as its plain form, and plain counts them.
void encode_pc_text(Charset set, std::string_view pc_text, std::string& out, std::size_t& plain);

}  // namespace platform
