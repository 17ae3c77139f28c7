#include "platform/paste.h"

#include <array>

#include "platform/cp437.h"

namespace platform {
namespace {

struct PlainForm {
  char32_t c;
  std::string_view text;
};

// clang-format off
constexpr std::array<PlainForm, 48> kPlainForms = {{
    // Quotes, apostrophes and primes.
    {0x2018, "'"}, {0x2019, "'"}, {0x201A, "'"}, {0x201B, "'"}, {0x2032, "'"}, {0x02BC, "'"}, {0x00B4, "'"},
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2033, "\""},
    {0x00AB, "\""}, {0x00BB, "\""}, {0x2039, "<"}, {0x203A, ">"},
    // Hyphens, dashes and the minus sign.
    {0x2010, "-"}, {0x2011, "-"}, {0x2012, "-"}, {0x2013, "-"}, {0x2014, "-"}, {0x2015, "-"}, {0x2212, "-"},
    {0x2026, "..."}, {0x2022, "*"}, {0x00D7, "x"}, {0x2044, "/"},
    // Spaces: the no-break space and those of other widths.
    {0x00A0, " "}, {0x2000, " "}, {0x2001, " "}, {0x2002, " "}, {0x2003, " "}, {0x2004, " "}, {0x2005, " "}, {0x2006, " "},
    {0x2007, " "}, {0x2008, " "}, {0x2009, " "}, {0x200A, " "}, {0x202F, " "}, {0x205F, " "}, {0x3000, " "},
    // Nothing to show.
    {0x00AD, ""}, {0x200B, ""}, {0x200C, ""}, {0x200D, ""}, {0x2060, ""}, {0xFEFF, ""},
}};

// The letters 80h-A5h and E1h of the PC character set, spelt in ASCII; an
// empty entry is no letter.
constexpr std::array<std::string_view, 0xA6 - 0x80> kPlainLetters = {{
    "C", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A",  // 80h
    "E", "ae", "AE", "o", "o", "o", "u", "u", "y", "O", "U", "", "", "", "", "f",   // 90h
    "a", "i", "o", "u", "n", "N",                                                  // A0h
}};
// clang-format on

constexpr std::uint8_t kSharpS = 0xE1;

bool is_line_end(char32_t c) { return c == '\n' || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

std::optional<std::string_view> plain_form(char32_t c) {
  for (const auto& f : kPlainForms)
    if (f.c == c) return f.text;
  return std::nullopt;
}

std::string_view plain_letters(std::uint8_t pc) {
  if (pc >= 0x80 && pc < 0x80 + kPlainLetters.size()) return kPlainLetters[pc - 0x80];
  if (pc == kSharpS) return "ss";
  return {};
}

bool PasteKeys::add(char32_t c, std::vector<BiosKey>& out) {
  const bool after_cr = after_cr_;
  after_cr_ = c == '\r';
  if (c == '\r') {
    out.push_back(key_for_char('\r'));
    return true;
  }
  if (is_line_end(c)) {
    // The LF of a CR LF pair ends no second line.
    if (!(c == '\n' && after_cr)) out.push_back(key_for_char('\r'));
    return true;
  }
  if (c == '\t') {
    out.push_back(key_for_char('\t'));
    return true;
  }
  if (const auto plain = plain_form(c)) {
    for (char p : *plain) out.push_back(key_for_char(static_cast<std::uint8_t>(p)));
    return true;
  }
  if (c >= 0x20 && c < 0x7F) {
    out.push_back(key_for_char(static_cast<std::uint8_t>(c)));
    return true;
  }
  // Beyond ASCII, the PC character; a glyph of the control range (a smiley,
  // an arrow) would type a control key and has no form.
  const auto pc = c > 0x7F ? unicode_to_cp437(c) : std::nullopt;
  if (!pc || *pc < 0x80) return false;
  out.push_back(key_for_char(*pc));
  return true;
}

}  // namespace platform
