// Pasted text as keys (the mapping table), the key scripts' pastes and mouse
// events, and what the keyboard services make of them: the paste mark, the
// cell of a click, one bell for a paste.
#include "platform/paste.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios_keys.h"
#include "text/cp437.h"
#include "platform/machine.h"

namespace {

using platform::BiosKey;

// The characters the keys of a pasted text type ('#' where a character had
// no form and was dropped); plain counts the characters written as plain
// letters.
std::string typed_by_paste(const std::u32string& text, int* plain = nullptr) {
  platform::PasteKeys paste;
  std::string typed;
  for (char32_t c : text) {
    std::vector<BiosKey> keys;
    const platform::Spelling spelt = paste.add(c, keys);
    if (spelt == platform::Spelling::kNone) typed += '#';
    if (spelt == platform::Spelling::kPlainLetters && plain) ++*plain;
    for (BiosKey k : keys) typed += static_cast<char>(k & 0xFF);
  }
  return typed;
}

TEST(PasteMapping, PunctuationBecomesItsPlainForm) {
  struct Case {
    std::u32string pasted;
    std::string typed;
  };
  const Case cases[] = {
      {U"subject\u2019s", "subject's"},
      {U"\u2018one\u2019 \u201Ctwo\u201D \u201Ethree\u201C", "'one' \"two\" \"three\""},
      {U"1990\u20132000 \u2014 since", "1990-2000 - since"},
      {U"\u2212" U"5 \u2010 \u2011", "-5 - -"},
      {U"wait\u2026", "wait..."},
      {U"12\u00A0sq\u202Fft\u2009x", "12 sq ft x"},
      {U"10\u00D712", "10x12"},
      {U"so\u00ADft\u200Bly\uFEFF", "softly"},
      {U"\u2022 item", "* item"},
  };
  for (const auto& c : cases) EXPECT_EQ(typed_by_paste(c.pasted), c.typed) << c.typed;
}

TEST(PasteMapping, LineEndsTabsAndCharactersWithoutAForm) {
  struct Case {
    std::u32string pasted;
    std::string typed;
  };
  const Case cases[] = {
      {U"a\r\nb", "a\rb"},
      {U"a\nb\rc", "a\rb\rc"},
      {U"a\r\r\nb", "a\r\rb"},
      {U"a\n\nb", "a\r\rb"},
      {U"a\u2028b\u2029c", "a\rb\rc"},
      {U"x\ty", "x\ty"},
      {U"Jos\u00E9 \u00C7a", "Jos\x82 \x80" "a"},
      {U"\u00ABquoted\u00BB", "\xAEquoted\xAF"},  // the PC has these quotes
      {U"\u2554\u2550", "\xC9\xCD"},
      {U"smile \U0001F600!", "smile #!"},
      {U"\u263A", "#"},  // its PC glyph is a control character
      {U"a\x0C" U"b\x7F" U"c\x85" U"d", "a#b#c\rd"},
      {U"\u4E2D", "#"},
  };
  for (const auto& c : cases) EXPECT_EQ(typed_by_paste(c.pasted), c.typed) << c.typed;
  // A line end and its key: Enter and Tab keep the keys' own pairs.
  platform::PasteKeys paste;
  std::vector<BiosKey> keys;
  paste.add('\r', keys);
  paste.add('\t', keys);
  EXPECT_EQ(keys, (std::vector<BiosKey>{0x1C0D, 0x0F09}));
}

TEST(PasteMapping, PlainLettersOfThePcLetters) {
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0x82, "e"}, {0x80, "C"}, {0x87, "c"}, {0x81, "u"}, {0x8E, "A"}, {0x90, "E"}, {0x91, "ae"},
      {0x92, "AE"}, {0x99, "O"}, {0x9A, "U"}, {0x9F, "f"}, {0xA4, "n"}, {0xA5, "N"}, {0xE1, "ss"},
      {0x9C, ""}, {0xAB, ""}, {0xC4, ""}, {0xE0, ""}, {'a', ""},
  };
  for (auto [pc, plain] : cases) EXPECT_EQ(platform::pc_plain_letters(pc), plain) << int{pc};
}

// A letter the PC lacks is written as its plain letters, and says so; the
// letters it has stay as they are.
TEST(PasteMapping, LettersThePcLacksBecomeTheirPlainLetters) {
  struct Case {
    std::u32string pasted;
    std::string typed;
    int plain;
  };
  const Case cases[] = {
      {U"\u0141\u00F3d\u017A", "L\xA2" "dz", 2},           // Łódź: ó is the PC's
      {U"\u0152uvre \u0153il", "OEuvre oeil", 2},
      {U"\u0218tefan \u021Aar\u0103", "Stefan Tara", 3},
      {U"Nguy\u1EC5n", "Nguyen", 1},
      {U"\u20AC" U"5", "EUR5", 1},
      {U"Ren\u00E9 Dupr\u00E9", "Ren\x82 Dupr\x82", 0},
      {U"\u00C3\u00F5", "Ao", 2},
      {U"\u4E2D\u0394", "##", 0},                        // no letters of the Latin script
  };
  for (const auto& c : cases) {
    int plain = 0;
    EXPECT_EQ(typed_by_paste(c.pasted, &plain), c.typed) << c.typed;
    EXPECT_EQ(plain, c.plain) << c.typed;
  }
}

TEST(KeyScripts, PastesAndMouseEvents) {
  const auto events = platform::parse_key_events("a<Paste>b\xE2\x80\x99\r\nc<Enter>\xF0\x9F\x98\x80<PasteEnd>d<Click 5 10><WheelUp><WheelDown 2 3>");
  struct Expected {
    BiosKey pair;
    bool pasted;
    int row;
    int col;
  };
  const Expected expected[] = {
      {0x1E61, false, -1, -1}, {0x3062, true, -1, -1}, {0x2827, true, -1, -1}, {0x1C0D, true, -1, -1},
      {0x2E63, true, -1, -1},  {0x1C0D, true, -1, -1}, {0x0000, true, -1, -1}, {0x2064, false, -1, -1},
      {platform::kMouseClick, false, 5, 10}, {platform::kWheelUp, false, -1, -1}, {platform::kWheelDown, false, 2, 3},
  };
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].pair, expected[i].pair) << i;
    EXPECT_EQ(events[i].pasted, expected[i].pasted) << i;
    EXPECT_EQ(events[i].row, expected[i].row) << i;
    EXPECT_EQ(events[i].col, expected[i].col) << i;
  }
  for (const char* bad : {"<Click>", "<Click 5>", "<Click 25 0>", "<Click 0 80>", "<Click 1 2 3>", "<Clickety>"})
    EXPECT_THROW(platform::parse_key_events(bad), platform::KeyScriptError) << bad;
  EXPECT_EQ(platform::parse_key_script("<Click 0 0>x").size(), 2u) << "one event each";
}

// Typed as at a terminal: a letter the PC lacks as its plain letters,
// marked plain whether typed or pasted; a character with no form is no key.
TEST(KeyScripts, LettersThePcLacksAreTypedAsPlainLetters) {
  const auto events = platform::parse_key_events("\xC5\x82<Paste>\xC5\x82<PasteEnd>\xC3\xA9\xF0\x9F\x98\x80x");
  const BiosKey l = platform::key_for_char('l');
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].pair, l);
  EXPECT_TRUE(events[0].plain);
  EXPECT_FALSE(events[0].pasted);
  EXPECT_EQ(events[1].pair, l);
  EXPECT_TRUE(events[1].plain);
  EXPECT_TRUE(events[1].pasted);
  EXPECT_EQ(events[2].pair, 0x0082) << "the PC's own letter, as from the Alt-numpad entry";
  EXPECT_FALSE(events[2].plain);
  EXPECT_EQ(events[3].pair, platform::key_for_char('x')) << "the emoji is dropped";
}

// The keyboard read hands out keys only; the input read takes the mouse
// too. Pasted keys carry their mark; every bell while a paste is read, and
// every character it dropped, is one bell when the paste has been read.
TEST(MachineInput, MouseEventsPasteMarksAndOneBellForAPaste) {
  auto& h = platform::install_headless("<Click 3 4>a<Click 7 8><Paste>bc<PasteEnd>d");
  EXPECT_TRUE(platform::bios_key_available()) << "a key behind the click";
  EXPECT_EQ(platform::bios_read_key(), platform::key_for_char('a')) << "the click before it is dropped";
  EXPECT_EQ(platform::bios_read_input(), platform::kMouseClick);
  EXPECT_EQ(platform::last_key_event().row, 7);
  EXPECT_EQ(platform::last_key_event().col, 8);
  EXPECT_EQ(platform::bios_read_key(), platform::key_for_char('b'));
  EXPECT_TRUE(platform::last_key_event().pasted);
  platform::bell();
  EXPECT_EQ(platform::bios_read_key(), platform::key_for_char('c'));
  platform::bell();
  EXPECT_EQ(h.bells(), 0) << "not while the paste is read";
  EXPECT_EQ(platform::bios_read_key(), platform::key_for_char('d'));
  EXPECT_FALSE(platform::last_key_event().pasted);
  EXPECT_EQ(h.bells(), 1) << "one bell, before the key typed after it";
  platform::bell();
  EXPECT_EQ(h.bells(), 2) << "a typed key's bell rings at once";

  // A paste of characters without a form: one bell once it is read.
  auto& h2 = platform::install_headless("<Paste>\xF0\x9F\x98\x80x\xF0\x9F\x98\x80<PasteEnd>");
  EXPECT_EQ(platform::bios_read_key(), platform::key_for_char('x'));
  EXPECT_EQ(h2.bells(), 0);
  EXPECT_FALSE(platform::bios_key_available()) << "the marks are no keys";
  EXPECT_EQ(h2.bells(), 1);
  EXPECT_FALSE(platform::bios_key_available());
  EXPECT_EQ(h2.bells(), 1) << "rung once";
  platform::install_headless();
}

}  // namespace
