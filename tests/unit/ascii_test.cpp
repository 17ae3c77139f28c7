// The plain text helpers: ASCII rules, so the PC's letters from 128 up keep
// their case and never count as letters.
#include "text/ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ascii = platform::ascii;

namespace {

// Each row goes through upper as an int, a byte and a char, and through lower as an int, so the
// same rule is checked for each width of argument.
TEST(AsciiCase, OnlyAToZChangeWhateverTheType) {
  struct Case {
    int in, up, low;
  };
  // '@' and '[' stand directly before 'A' and after 'Z', '`' and '{' directly around 'a' to 'z'; a
  // range check that is off by one changes one of them.
  const Case cases[] = {
      {'a', 'A', 'a'}, {'z', 'Z', 'z'}, {'A', 'A', 'a'}, {'Z', 'Z', 'z'}, {'@', '@', '@'},
      {'[', '[', '['}, {'`', '`', '`'}, {'{', '{', '{'}, {'5', '5', '5'}, {0x82, 0x82, 0x82},  // CP437 e acute
      {0x90, 0x90, 0x90},                                                                      // CP437 E acute
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii::upper(c.in), c.up) << c.in;
    EXPECT_EQ(ascii::lower(c.in), c.low) << c.in;
    EXPECT_EQ(ascii::upper(static_cast<std::uint8_t>(c.in)), static_cast<std::uint8_t>(c.up)) << c.in;
    // Where char is signed, 0x82 arrives here as -126. The expected value takes the same cast, so
    // the row demands that a negative char comes back unchanged.
    EXPECT_EQ(ascii::upper(static_cast<char>(c.in)), static_cast<char>(c.up)) << c.in;
  }
  // Key codes from 256 up are no characters: their low byte is not looked at.
  EXPECT_EQ(ascii::upper(std::uint16_t{0x161}), 0x161);
  // A 16-bit argument is still converted when its value is a plain character; it is the value and
  // not the type that exempts key codes.
  EXPECT_EQ(ascii::upper(std::uint16_t{'q'}), 'Q');
}

TEST(AsciiClasses, Table) {
  struct Case {
    int c;
    bool letter, digit, printable, seven_bit, blank;
    int hex;
  };
  // hex_value gives -1 for no hex digit, because 0 is the value of '0'; 'F' is 15 and 'g' already
  // -1. Carriage return is not blank although tab and line feed are. 127 is still 7-bit but not
  // printable, and 128 is the first value outside every class.
  const Case cases[] = {
      {'a', true, false, true, true, false, 10},    {'F', true, false, true, true, false, 15},
      {'g', true, false, true, true, false, -1},    {'q', true, false, true, true, false, -1},
      {'0', false, true, true, true, false, 0},     {'9', false, true, true, true, false, 9},
      {'@', false, false, true, true, false, -1},   {' ', false, false, true, true, true, -1},
      {'\t', false, false, false, true, true, -1},  {'\n', false, false, false, true, true, -1},
      {'\r', false, false, false, true, false, -1}, {127, false, false, false, true, false, -1},
      {128, false, false, false, false, false, -1}, {0xE9, false, false, false, false, false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii::is_letter(c.c), c.letter) << c.c;
    EXPECT_EQ(ascii::is_digit(c.c), c.digit) << c.c;
    EXPECT_EQ(ascii::is_letter_or_digit(c.c), c.letter || c.digit) << c.c;
    EXPECT_EQ(ascii::is_printable(c.c), c.printable) << c.c;
    EXPECT_EQ(ascii::is_7bit(c.c), c.seven_bit) << c.c;
    EXPECT_EQ(ascii::is_blank(c.c), c.blank) << c.c;
    EXPECT_EQ(ascii::hex_value(c.c), c.hex) << c.c;
  }
}

TEST(AsciiCompare, IgnoringCase) {
  struct Case {
    std::string_view a, b;
    bool equal, less;
  };
  // The last two rows fix the order. "z" sorts before 0x82 only if bytes compare as unsigned. "["
  // (0x5B) is not less than "a" because letters compare as capitals, 'A' being 0x41; folding to
  // small letters (0x61) would turn the answer round.
  const Case cases[] = {
      {"create", "CREATE", true, false}, {"Paste", "paste", true, false},  {"", "", true, false},
      {"abc", "abcd", false, true},      {"a", "B", false, true},          {"B", "a", false, false},
      {"\x82", "\x90", false, true},    {"z", "\x82", false, true},       {"[", "a", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii::equal_ignoring_case(c.a, c.b), c.equal) << c.a << " | " << c.b;
    EXPECT_EQ(ascii::less_ignoring_case(c.a, c.b), c.less) << c.a << " | " << c.b;
  }
  EXPECT_EQ(ascii::upper_text("Report.Rpt 1"), "REPORT.RPT 1");
  EXPECT_EQ(ascii::lower_text("LPT1:"), "lpt1:");
}

TEST(AsciiTrim, EachRuleOnTheSameTexts) {
  struct Case {
    std::string_view in, trim, spaces, skipped, end_trimmed;
  };
  // trim takes space, tab, CR and LF from both ends, trim_spaces only the space. skip_blanks works
  // at the front and stops at a CR, so " \t\r\n " keeps "\r\n ", while trim_end removes a CR as
  // well.
  const Case cases[] = {
      {"  word  ", "word", "word", "word  ", "  word"},
      {"\t word \r\n", "word", "\t word \r\n", "word \r\n", "\t word"},
      {"\r x", "x", "\r x", "\r x", "\r x"},
      {"a b", "a b", "a b", "a b", "a b"},
      {" \t\r\n ", "", "\t\r\n", "\r\n ", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii::trim(c.in), c.trim) << c.in;
    EXPECT_EQ(ascii::trim_spaces(c.in), c.spaces) << c.in;
    EXPECT_EQ(ascii::skip_blanks(c.in), c.skipped) << c.in;
    // The pointer form is compared by content. The temporary string lives until the whole
    // comparison is done, so a pointer into it is still valid there.
    EXPECT_STREQ(ascii::skip_blanks(std::string(c.in).c_str()), std::string(c.skipped).c_str()) << c.in;
    std::string s(c.in);
    ascii::trim_end(s);
    EXPECT_EQ(s, c.end_trimmed) << c.in;
    std::string buffer(c.in);
    // The char* form shortens the text in place and cannot change the size the std::string holds,
    // so the result is read up to its terminator through c_str().
    ascii::trim_end(buffer.data());
    EXPECT_STREQ(buffer.c_str(), std::string(c.end_trimmed).c_str()) << c.in;
  }
}

TEST(AsciiDirectories, TheTwoRulesForTheEnd) {
  struct Case {
    std::string_view in, backslash, directory_end;
  };
  // The first rule accepts only a backslash as the end, so "C:" and "DATA/" get one added. The
  // second also accepts a colon or a slash and leaves both as they are. Empty text becomes a
  // single backslash under either rule.
  const Case cases[] = {
      {"", "\\", "\\"},
      {"\\", "\\", "\\"},
      {"C:", "C:\\", "C:"},
      {"C:\\DATA", "C:\\DATA\\", "C:\\DATA\\"},
      {"C:\\DATA\\", "C:\\DATA\\", "C:\\DATA\\"},
      {"DATA/", "DATA/\\", "DATA/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii::with_trailing_backslash(c.in), c.backslash) << c.in;
    EXPECT_EQ(ascii::with_directory_end(c.in), c.directory_end) << c.in;
  }
}

TEST(AsciiDirectories, TheFileNameOfAPath) {
  // The name starts after the last backslash or colon, so "C:SMITH.OWX" loses its drive without
  // having a directory. A path that ends in a backslash has an empty name.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"C:\\DATA\\SMITH.OWX", "SMITH.OWX"}, {"C:SMITH.OWX", "SMITH.OWX"}, {"SMITH.OWX", "SMITH.OWX"},
      {"C:\\DATA\\", ""}, {"", ""}};
  for (const auto& [path, name] : cases) EXPECT_EQ(ascii::file_name_of(path), name) << path;
}

TEST(AsciiFormat, ShortLongAndEmpty) {
  EXPECT_EQ(ascii::format("%4d|%-3s|%c", 42, "ab", 'z'), "  42|ab |z");
  EXPECT_EQ(ascii::format("%s", ""), "");
  // Past the first buffer: the whole text, nothing cut.
  const std::string long_text(2000, 'x');
  const std::string out = ascii::format("<%s>", long_text.c_str());
  // 2000 characters and the two angle brackets; the terminator must not be counted in the size.
  EXPECT_EQ(out.size(), 2002u);
  EXPECT_EQ(out, "<" + long_text + ">");
}

}  // namespace
