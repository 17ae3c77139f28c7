// BIOS key pairs and key scripts, PC characters, and host text made safe
// for the standard error stream.
#include "platform/bios_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "text/cp437.h"
#include "text/printable.h"

namespace {

using platform::BiosKey;

TEST(NamedKeys, PairsOfTheCommandKeys) {
  // The high byte of a pair is the scan code and the low byte the character, 0 where the key gives
  // none: Enter is 0x1C with 13. Alt letters may be written in either case, and "M-" means the
  // same as "A-".
  const std::pair<const char*, BiosKey> cases[] = {
      {"F1", 0x3B00},     {"F10", 0x4400},   {"S-F1", 0x5400},  {"S-F10", 0x5D00}, {"C-F1", 0x5E00},
      {"C-F6", 0x6300},   {"A-F6", 0x6D00},  {"A-e", 0x1200},   {"A-p", 0x1900},   {"M-p", 0x1900},
      {"A-A", 0x1E00},    {"A-z", 0x2C00},   {"A-m", 0x3200},   {"A-1", 0x7800},   {"A-7", 0x7E00},
      {"A-0", 0x8100},    {"A-=", 0x8300},   {"Home", 0x4700},  {"Up", 0x4800},    {"PgUp", 0x4900},
      {"Left", 0x4B00},   {"Right", 0x4D00}, {"End", 0x4F00},   {"Down", 0x5000},  {"PgDn", 0x5100},
      {"Ins", 0x5200},    {"Del", 0x5300},   {"C-Left", 0x7300}, {"C-Right", 0x7400}, {"C-End", 0x7500},
      {"C-PgDn", 0x7600}, {"C-Home", 0x7700}, {"C-PgUp", 0x8400}, {"S-Tab", 0x0F00}, {"Tab", 0x0F09},
      {"Enter", 0x1C0D},  {"Esc", 0x011B},   {"BS", 0x0E08},    {"C-a", 0x1E01},   {"C-z", 0x2C1A},
  };
  for (auto [name, pair] : cases) {
    const auto k = platform::key_by_name(name);
    // The lookup gives an empty result for an unknown name, so the test must stop here before the
    // value is read.
    ASSERT_TRUE(k) << name;
    EXPECT_EQ(*k, pair) << name;
  }
  EXPECT_FALSE(platform::key_by_name("F13"));
}

TEST(NamedKeys, EveryPairHasOneName) {
  std::set<BiosKey> seen;
  // insert reports false for a pair already in the set. A second spelling such as "M-p", which
  // gives the pair of "A-p", therefore cannot have an entry of its own in this list.
  for (const auto& k : platform::named_keys()) EXPECT_TRUE(seen.insert(k.pair).second) << k.name;
}

TEST(KeyCodes, CharacterOrScanCodeTimes256) {
  // A low byte other than 0 is the key code, here 0x0D or 13. With a low byte of 0 the whole pair
  // is the code, so command keys start at 256 and never collide with characters.
  EXPECT_EQ(platform::key_code_of(0x1C0D), 13);
  EXPECT_EQ(platform::key_code_of(0x3D00), 0x3D00);
  EXPECT_EQ(platform::key_code_of(platform::key_for_char('a')), 'a');
  // Both cases of a letter share the scan code 0x1E and differ only in the character byte, 0x61
  // against 0x41.
  EXPECT_EQ(platform::key_for_char('a'), 0x1E61);
  EXPECT_EQ(platform::key_for_char('A'), 0x1E41);
  EXPECT_EQ(platform::key_for_char('1'), 0x0231);
  // A character without a key of its own gets scan code 0 and keeps its PC code in the low byte.
  EXPECT_EQ(platform::key_for_char(0x82), 0x0082);
}

TEST(KeyScripts, LiteralsNamesAndTheLessThanSign) {
  const auto keys = platform::parse_key_script("a<F1><lt>b<Enter>\xc3\xa9");
  // "<lt>" becomes the key for '<', 0x333C. The two UTF-8 bytes at the end of the script are one
  // character and give one pair with the PC code 0x82.
  const std::vector<BiosKey> expected = {0x1E61, 0x3B00, 0x333C, 0x3062, 0x1C0D, 0x0082};
  EXPECT_EQ(keys, expected);
  EXPECT_THROW(platform::parse_key_script("<Nope>"), std::invalid_argument);
  EXPECT_EQ(platform::parse_key_script("<").size(), 1u);  // a lone '<' is itself
}

TEST(KeyScripts, AnUnknownNameIsReportedWithItsPositionInCharacters) {
  struct Case {
    const char* script;
    const char* name;
    std::size_t position;
  };
  // Positions count from 1 and point at the '<': in "ab<F3><F13>" the bad name opens at character
  // 7. The last script has three characters before its '<', which take five bytes; counting bytes
  // would give 6 instead of 4.
  for (const Case& c : {Case{"<A>", "A", 1}, Case{"ab<F3><F13>", "F13", 7}, Case{"\xc3\xa9t\xc3\xa9<x>", "x", 4}}) {
    try {
      platform::parse_key_script(c.script);
      // Reached only when the script was accepted; without this line a missing exception would
      // pass unnoticed.
      ADD_FAILURE() << c.script;
    } catch (const platform::KeyScriptError& e) {
      EXPECT_EQ(e.name, c.name);
      EXPECT_EQ(e.position, c.position) << c.script;
      EXPECT_EQ(std::string(e.what()), "unknown key name <" + std::string(c.name) + "> at character " +
                                           std::to_string(c.position) + " of the key script");
    }
  }
}

TEST(Printable, ControlBytesAndStrayBytesAreEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Escapes are written byte by byte as \x and two small hex digits. A backslash in the text is
  // not doubled, so paths stay readable. U+009B is valid UTF-8 but still a control character, so
  // both its bytes are escaped. The literals are split before "2J" because a hex escape would
  // otherwise take the 2 as a further digit.
  const Case cases[] = {
      {"plain C:\\DATA\\ text", "plain C:\\DATA\\ text"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"bell\a tab\t line\n del\x7f", "bell\\x07 tab\\x09 line\\x0a del\\x7f"},
      {"Z\xc3\xbcrich \xe2\x94\x8c", "Z\xc3\xbcrich \xe2\x94\x8c"},  // UTF-8 text stays
      {"\xc2\x9b" "2J", "\\xc2\\x9b" "2J"},                                 // C1 CSI
      {"\x9b" "2J \xff", "\\x9b" "2J \\xff"},                               // not UTF-8
      {"\xc0\xaf", "\\xc0\\xaf"},                                         // an over-long '/'
  };
  for (const Case& c : cases) EXPECT_EQ(platform::printable(c.text), c.shown) << c.shown;
}

TEST(Cp437, BoxLinesShadesAndRoundTrip) {
  EXPECT_EQ(platform::cp437_to_utf8(218), "┌");
  EXPECT_EQ(platform::cp437_to_utf8(196), "─");
  EXPECT_EQ(platform::cp437_to_utf8(249), "∙");
  EXPECT_EQ(platform::cp437_to_utf8(250), "·");
  EXPECT_EQ(platform::cp437_to_utf8(176), "░");
  EXPECT_EQ(platform::cp437_to_utf8(0), " ");
  // 0 is left out because it is shown as a space and could not come back as 0. That the other 255
  // codes all return means no two of them share a Unicode character.
  for (int c = 1; c < 256; ++c) {
    const auto back = platform::unicode_to_cp437(platform::cp437_to_unicode(static_cast<std::uint8_t>(c)));
    ASSERT_TRUE(back) << c;
    EXPECT_EQ(*back, c);
  }
  // The euro sign is not in code page 437 and becomes a question mark.
  EXPECT_EQ(platform::utf8_to_cp437("é€"), "\x82?");
}

// Case where the PC has both forms; the letters without a capital (à, â ...)
// and every symbol keep theirs.
TEST(Cp437, UpperAndLowerCaseOfTheAccentedLetters) {
  const std::pair<std::uint8_t, std::uint8_t> both[] = {
      {'a', 'A'}, {'z', 'Z'}, {0x82, 0x90}, {0xA4, 0xA5}, {0x87, 0x80}, {0x81, 0x9A},
      {0x84, 0x8E}, {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99},
  };
  for (auto [lower, upper] : both) {
    EXPECT_EQ(platform::pc_upper(lower), upper) << int{lower};
    EXPECT_EQ(platform::pc_lower(upper), lower) << int{upper};
    EXPECT_EQ(platform::pc_upper(upper), upper) << int{upper};
  }
  // int{} around the characters gives the braced list a single element type, which the loop needs
  // to deduce it.
  for (const int same : {0x85, 0x83, 0xA0, 0xE1, 0xC4, 0x9C, int{'1'}, int{'@'}}) {
    EXPECT_EQ(platform::pc_upper(static_cast<std::uint8_t>(same)), same) << same;
    EXPECT_EQ(platform::pc_lower(static_cast<std::uint8_t>(same)), same) << same;
  }
  EXPECT_EQ(platform::pc_upper_text("Ren\x82 Dupr\x82 \xA4"), "REN\x90 DUPR\x90 \xA5");
}

// What a device of each set receives: control bytes always as they are, the
// PC's characters in the set, or their plain forms (counted) where it
// lacks them.
TEST(Cp437, TextForTheCharacterSetOfADevice) {
  struct Case {
    platform::Charset set;
    std::string pc;
    std::string out;
    std::size_t plain;
  };
  // The count is of PC characters replaced, not of characters written. In the last row é, æ, three
  // box characters and the plus-minus sign make 6, although æ becomes two letters and the sign
  // three. In the Latin-1 row only the florin sign and the line are replaced, because that set has
  // the half and the no-break space.
  const Case cases[] = {
      {platform::Charset::kPc, "Ren\x82\x1B(s\xFB\r\n", "Ren\x82\x1B(s\xFB\r\n", 0},
      {platform::Charset::kUtf8, "Ren\x82 \xC9\xCD\xBB \xFB\x0C", "René ╔═╗ √\x0C", 0},
      {platform::Charset::kUtf8, "\x9F\xFF", "ƒ\u00A0", 0},
      {platform::Charset::kLatin1, "Ren\x82 \xA4 \xE1", "Ren\xE9 \xF1 \xDF", 0},
      {platform::Charset::kLatin1, "\x9F\xC4\xAB\xFF", "f-\xBD\xA0", 2},
      {platform::Charset::kAscii, "Ren\x82 \x91 \xDA\xC4\xBF \xF1", "Rene ae +-+ +/-", 6},
  };
  for (const auto& c : cases) {
    std::string out;
    std::size_t plain = 0;
    platform::encode_pc_text(c.set, c.pc, out, plain);
    EXPECT_EQ(out, c.out) << platform::charset_name(c.set);
    EXPECT_EQ(plain, c.plain) << platform::charset_name(c.set);
  }
  EXPECT_EQ(platform::charset_named("UTF-8"), platform::Charset::kUtf8);
  EXPECT_EQ(platform::charset_named("iso-8859-1"), platform::Charset::kLatin1);
  EXPECT_EQ(platform::charset_named("cp437"), platform::Charset::kPc);
  EXPECT_FALSE(platform::charset_named("ebcdic"));
  // The byte wraps from 255 to 0, which ends the loop; a test for c < 256 would always hold. Every
  // code from 128 up must have a plain form, or a device lacking the character would lose it
  // silently.
  for (std::uint8_t c = 0x80; c != 0; ++c) EXPECT_FALSE(platform::pc_plain_form(c).empty()) << int{c};
}

}  // namespace
