/*
 * Translates between PC bytes, Unicode, UTF-8 and the character sets of text devices, and maps
 * case for the PC's letters. kLow and kHigh serve both directions: indexed by byte to get a code
 * point, searched to get a byte back. Incoming UTF-8 is cut into characters by first_utf8_char and
 * looked up one by one. Outgoing text is written as UTF-8 by append_utf8, as single bytes, or from
 * kPlainForms where the set lacks a character.
 */
#include "text/cp437.h"

#include <array>
#include <utility>

#include "text/ascii.h"

namespace platform {
namespace {

// 00h-1Fh, then 7Fh, then 80h-FFh; 20h-7Eh are ASCII.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<char32_t, 128> kHigh = {
    // 80h
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 90h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // A0h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // B0h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // C0h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // D0h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // E0h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // F0h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Plain ASCII forms of 80h-FFh, for devices that lack the PC's characters.
// clang-format off
constexpr std::array<std::string_view, 128> kPlainForms = {{
    "C", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A",       // 80h
    "E", "ae", "AE", "o", "o", "o", "u", "u", "y", "O", "U", "c", "L", "Y", "Pt", "f",   // 90h
    "a", "i", "o", "u", "n", "N", "a", "o", "?", "-", "-", "1/2", "1/4", "!", "<<", ">>", // A0h
    "#", "#", "#", "|", "+", "+", "+", "+", "+", "+", "|", "+", "+", "+", "+", "+",       // B0h
    "+", "+", "+", "+", "-", "+", "+", "+", "+", "+", "+", "+", "+", "=", "+", "+",       // C0h
    "+", "+", "+", "+", "+", "+", "+", "+", "+", "+", "+", "#", "#", "#", "#", "#",       // D0h
    "a", "ss", "G", "pi", "S", "s", "u", "t", "F", "O", "O", "d", "oo", "f", "e", "n",   // E0h
    "=", "+/-", ">=", "<=", "|", "|", "/", "~", "o", ".", ".", "v", "n", "2", "#", " ",  // F0h
}};
// clang-format on

// The letters among them: 80h-9Ah, 9Fh (the f with a hook), A0h-A5h and E1h.
constexpr bool is_pc_letter(std::uint8_t ch) {
  // The currency signs 9Bh-9Eh and the ordinal marks A6h and A7h are left out: for A6h
  // pc_plain_form gives "a", pc_plain_letters nothing.
  return (ch >= 0x80 && ch <= 0x9A) || ch == 0x9F || (ch >= 0xA0 && ch <= 0xA5) || ch == 0xE1;
}

// The accented letters the PC has in both cases: lower, upper.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 8> kCasePairs = {{
    {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
}};

// Lead byte first, then six bits to each following byte. U+2502 takes three: 2 gives E2h, 14h
// gives 94h and 02h gives 82h.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t cp437_to_unicode(std::uint8_t ch) {
  if (ch < 0x20) return kLow[ch];
  if (ch < 0x7F) return ch;
  if (ch == 0x7F) return 0x2302;
  return kHigh[ch - 0x80];
}

std::optional<std::uint8_t> unicode_to_cp437(char32_t cp) {
  // Answered before the tables, so a line feed stays 0Ah and a space stays 20h.
  if (cp < 0x80) return static_cast<std::uint8_t>(cp);
  if (cp == 0x2302) return 0x7F;
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == cp) return static_cast<std::uint8_t>(0x80 + i);
  // From 1, as kLow[0] is a space, already answered as ASCII; 00h is shown as a blank but does not
  // come back as 00h. U+25D9 is found at 10 and gives 0Ah.
  for (int i = 1; i < 32; ++i)
    if (kLow[i] == cp) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

std::string cp437_to_utf8(std::uint8_t ch) {
  std::string s;
  append_utf8(s, cp437_to_unicode(ch));
  return s;
}

std::string cp437_text_to_utf8(std::string_view pc_text) {
  std::string s;
  for (unsigned char c : pc_text) {
    // Control bytes stay as they are, so line ends survive; cp437_to_utf8 would turn 0Ah into the
    // glyph U+25D9.
    if (c < 0x80) s += static_cast<char>(c);
    else append_utf8(s, cp437_to_unicode(c));
  }
  return s;
}

std::uint8_t pc_upper(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<std::uint8_t>(ch - 'a' + 'A');
  // pc_lower reads the same pairs the other way, so 82h goes to 90h and back. A letter missing
  // from them, such as 85h, is returned unchanged.
  for (const auto& [lower, upper] : kCasePairs)
    if (ch == lower) return upper;
  return ch;
}

std::uint8_t pc_lower(std::uint8_t ch) {
  if (ch >= 'A' && ch <= 'Z') return static_cast<std::uint8_t>(ch - 'A' + 'a');
  for (const auto& [lower, upper] : kCasePairs)
    if (ch == upper) return lower;
  return ch;
}

std::string pc_upper_text(std::string_view pc_text) {
  std::string s(pc_text);
  for (char& c : s) c = static_cast<char>(pc_upper(static_cast<std::uint8_t>(c)));
  return s;
}

std::string_view pc_plain_letters(std::uint8_t ch) { return is_pc_letter(ch) ? kPlainForms[ch - 0x80] : std::string_view{}; }

std::string_view pc_plain_form(std::uint8_t ch) { return ch >= 0x80 ? kPlainForms[ch - 0x80] : std::string_view{}; }

std::optional<Charset> charset_named(std::string_view name) {
  const std::string n = ascii::lower_text(name);
  if (n == "pc" || n == "cp437") return Charset::kPc;
  if (n == "utf-8" || n == "utf8") return Charset::kUtf8;
  if (n == "latin-1" || n == "latin1" || n == "iso-8859-1") return Charset::kLatin1;
  if (n == "ascii") return Charset::kAscii;
  return std::nullopt;
}

// Gives a spelling that charset_named accepts, so a name written out can be read back.
std::string_view charset_name(Charset set) {
  switch (set) {
    case Charset::kPc: return "pc";
    case Charset::kUtf8: return "utf-8";
    case Charset::kLatin1: return "latin-1";
    case Charset::kAscii: return "ascii";
  }
  return "pc";
}

// out and plain are added to, not reset, so one count can run over several calls. plain counts
// characters, not bytes written: ABh for an ASCII device appends "1/2" and adds 1.
void encode_pc_text(Charset set, std::string_view pc_text, std::string& out, std::size_t& plain) {
  if (set == Charset::kPc) {
    out.append(pc_text);
    return;
  }
  for (const char c : pc_text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch < 0x80) {
      out += c;
    } else if (set == Charset::kUtf8) {
      append_utf8(out, kHigh[ch - 0x80]);
    } else if (const char32_t cp = kHigh[ch - 0x80]; set == Charset::kLatin1 && cp <= 0xFF) {
      // Latin-1 bytes equal the first 256 code points, so the code point is the byte: ABh becomes
      // BDh. The box line C4h is U+2500, too high, and goes as "-".
      out += static_cast<char>(cp);
    } else {
      out.append(kPlainForms[ch - 0x80]);
      ++plain;
    }
  }
}

Utf8Char first_utf8_char(std::string_view in) {
  const auto b = static_cast<unsigned char>(in[0]);
  // The top bits of the lead byte give the length: 110 for two, 1110 for three, 11110 for four. A
  // stray continuation byte, or a character cut off by the end of the text, counts as one invalid
  // byte.
  const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || len > in.size()) return {b, 1, false};
  // The lead byte's own bits, to which each continuation byte adds six: C3h A9h gives 3, then C0h
  // + 29h = E9h.
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto cb = static_cast<unsigned char>(in[k]);
    if ((cb & 0xC0) != 0x80) return {b, 1, false};
    cp = (cp << 6) | (cb & 0x3F);
  }
  return {cp, len, true};
}

bool shortest_form(const Utf8Char& c) {
  // The least code point that needs this many bytes. C0h 80h decodes to 0 with length 2, so it
  // fails here, though first_utf8_char, which checks only the bit layout, calls it valid.
  const char32_t least = c.length == 1 ? 0 : c.length == 2 ? 0x80 : c.length == 3 ? 0x800 : 0x10000;
  return c.valid && c.cp >= least && c.cp <= 0x10FFFF && !(c.cp >= 0xD800 && c.cp <= 0xDFFF);
}

std::string utf8_to_cp437(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    const Utf8Char c = first_utf8_char(in.substr(i));
    // At least 1 even for an invalid byte, so the loop moves on every time.
    i += c.length;
    if (!c.valid) {
      out += static_cast<char>(c.cp);
      continue;
    }
    const auto pc = unicode_to_cp437(c.cp);
    out += pc ? static_cast<char>(*pc) : '?';
  }
  return out;
}

}  // namespace platform
