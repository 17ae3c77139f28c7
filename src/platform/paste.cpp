#include "platform/paste.h"

#include <array>

#include "text/cp437.h"

namespace platform {
namespace {

struct PlainForm {
  char32_t c;
  std::string_view text;
};

// clang-format off
constexpr std::array<PlainForm, 46> kPlainForms = {{
    // Quotes, apostrophes and primes.
    {0x2018, "'"}, {0x2019, "'"}, {0x201A, "'"}, {0x201B, "'"}, {0x2032, "'"}, {0x02BC, "'"}, {0x00B4, "'"},
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2033, "\""},
    {0x2039, "<"}, {0x203A, ">"},
    // Hyphens, dashes and the minus sign.
    {0x2010, "-"}, {0x2011, "-"}, {0x2012, "-"}, {0x2013, "-"}, {0x2014, "-"}, {0x2015, "-"}, {0x2212, "-"},
    {0x2026, "..."}, {0x2022, "*"}, {0x00D7, "x"}, {0x2044, "/"},
    // Spaces: the no-break space and those of other widths.
    {0x00A0, " "}, {0x2000, " "}, {0x2001, " "}, {0x2002, " "}, {0x2003, " "}, {0x2004, " "}, {0x2005, " "}, {0x2006, " "},
    {0x2007, " "}, {0x2008, " "}, {0x2009, " "}, {0x200A, " "}, {0x202F, " "}, {0x205F, " "}, {0x3000, " "},
    // Nothing to show.
    {0x00AD, ""}, {0x200B, ""}, {0x200C, ""}, {0x200D, ""}, {0x2060, ""}, {0xFEFF, ""},
}};

// The base letters of the Latin letters from C0h to 24Fh and from 1E00h to
// 1EFFh, one a code point ("*": two letters, in kTwoLetters below; a blank:
// none, or a letter the PC character set has, which is typed as it is).
constexpr std::string_view kLatinLetters =
    "AAAA    E EEIIII"  // 00C0h
    "D OOOO  OUUU Y* "  // 00D0h
    "   a            "  // 00E0h
    "d    o  o    y* "  // 00F0h
    "AaAaAaCcCcCcCcDd"  // 0100h
    "DdEeEeEeEeEeGgGg"  // 0110h
    "GgGgHhHhIiIiIiIi"  // 0120h
    "Ii**JjKkqLlLlLlL"  // 0130h
    "lLlNnNnNnnNnOoOo"  // 0140h
    "Oo**RrRrRrSsSsSs"  // 0150h
    "SsTtTtTtUuUuUuUu"  // 0160h
    "UuUuWwYyYZzZzZzs"  // 0170h
    "bB              "  // 0180h
    "       I        "  // 0190h
    "Oo             U"  // 01A0h
    "u    Zz         "  // 01B0h
    "    *********AaI"  // 01C0h
    "iOoUuUuUuUuUu Aa"  // 01D0h
    "Aa    GgKkOoOo  "  // 01E0h
    "j***Gg  NnAa    "  // 01F0h
    "AaAaEeEeIiIiOoOo"  // 0200h
    "RrRrUuUuSsTt  Hh"  // 0210h
    "      AaEeOoOoOo"  // 0220h
    "OoYy            "  // 0230h
    "                ";  // 0240h
constexpr std::string_view kLatinAdditional =
    "AaBbBbBbCcDdDdDd"  // 1E00h
    "DdDdEeEeEeEeEeFf"  // 1E10h
    "GgHhHhHhHhHhIiIi"  // 1E20h
    "KkKkKkLlLlLlLlMm"  // 1E30h
    "MmMmNnNnNnNnOoOo"  // 1E40h
    "OoOoPpPpRrRrRrRr"  // 1E50h
    "SsSsSsSsSsTtTtTt"  // 1E60h
    "TtUuUuUuUuUuVvVv"  // 1E70h
    "WwWwWwWwWwXxXxYy"  // 1E80h
    "ZzZzZzhtwyas    "  // 1E90h
    "AaAaAaAaAaAaAaAa"  // 1EA0h
    "AaAaAaAaEeEeEeEe"  // 1EB0h
    "EeEeEeEeIiIiOoOo"  // 1EC0h
    "OoOoOoOoOoOoOoOo"  // 1ED0h
    "OoOoUuUuUuUuUuUu"  // 1EE0h
    "UuYyYyYyYy      ";  // 1EF0h

constexpr std::array<PlainForm, 19> kTwoLetters = {{
    {0x00DE, "TH"}, {0x00FE, "th"}, {0x0132, "IJ"}, {0x0133, "ij"}, {0x0152, "OE"}, {0x0153, "oe"},
    {0x01C4, "DZ"}, {0x01C5, "Dz"}, {0x01C6, "dz"}, {0x01C7, "LJ"}, {0x01C8, "Lj"}, {0x01C9, "lj"},
    {0x01CA, "NJ"}, {0x01CB, "Nj"}, {0x01CC, "nj"}, {0x01F1, "DZ"}, {0x01F2, "Dz"}, {0x01F3, "dz"},
    {0x20AC, "EUR"},  // the euro sign, written as in plain text
}};
// clang-format on

bool is_line_end(char32_t c) { return c == '\n' || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

std::optional<std::string_view> plain_form(char32_t c) {
  for (const auto& f : kPlainForms)
    if (f.c == c) return f.text;
  return std::nullopt;
}

std::string_view plain_letters_of(char32_t c) {
  const auto one = [](std::string_view table, std::size_t at) {
    return at < table.size() && table[at] != ' ' && table[at] != '*' ? table.substr(at, 1) : std::string_view{};
  };
  for (const auto& t : kTwoLetters)
    if (t.c == c) return t.text;
  if (c >= 0xC0 && c < 0x250) return one(kLatinLetters, c - 0xC0);
  if (c >= 0x1E00 && c < 0x1F00) return one(kLatinAdditional, c - 0x1E00);
  return {};
}

Spelling keys_beyond_ascii(char32_t c, std::vector<BiosKey>& out) {
  if (const auto plain = plain_form(c)) {
    for (char p : *plain) out.push_back(key_for_char(static_cast<std::uint8_t>(p)));
    return Spelling::kAsIs;
  }
  // The PC character; a glyph of the control range (a smiley, an arrow)
  // would type a control key and has no form.
  if (const auto pc = unicode_to_cp437(c); pc && *pc >= 0x80) {
    out.push_back(key_for_char(*pc));
    return Spelling::kAsIs;
  }
  const std::string_view letters = plain_letters_of(c);
  if (letters.empty()) return Spelling::kNone;
  for (char p : letters) out.push_back(key_for_char(static_cast<std::uint8_t>(p)));
  return Spelling::kPlainLetters;
}

Spelling PasteKeys::add(char32_t c, std::vector<BiosKey>& out) {
  const bool after_cr = after_cr_;
  after_cr_ = c == '\r';
  if (c == '\r') {
    out.push_back(key_for_char('\r'));
    return Spelling::kAsIs;
  }
  if (is_line_end(c)) {
    // The LF of a CR LF pair ends no second line.
    if (!(c == '\n' && after_cr)) out.push_back(key_for_char('\r'));
    return Spelling::kAsIs;
  }
  if (c == '\t') {
    out.push_back(key_for_char('\t'));
    return Spelling::kAsIs;
  }
  if (c >= 0x20 && c < 0x7F) {
    out.push_back(key_for_char(static_cast<std::uint8_t>(c)));
    return Spelling::kAsIs;
  }
  return c > 0x7F ? keys_beyond_ascii(c, out) : Spelling::kNone;
}

}  // namespace platform
