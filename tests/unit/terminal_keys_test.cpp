/*
 * Checks how the decoder turns what a terminal sends into the 16-bit key pairs of the PC's BIOS.
 * The input comes as events: whole characters, key names, raw bytes, or the end of the ESC delay.
 * Most tests are tables, where each case gets a new decoder, has its events fed one by one and its
 * pairs compared as hex text. The tests of UTF-8, pasting and the mouse hold the decoder
 * themselves, because they also look at its count of dropped bytes, its paste state or the marks
 * and cells of the events. A decoder keeps state between events, so the order of feeding matters.
 */
#include "terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::BiosKey;
using platform::TerminalEvent;

// A character event is already decoded, while the byte events below still have to be put together
// as UTF-8.
TerminalEvent ch(char32_t c) { return TerminalEvent::character(c); }
TerminalEvent key(std::string_view name) { return TerminalEvent::named(name); }
TerminalEvent delay() { return TerminalEvent::delay_over(); }
// The terminal's input as ncurses hands it over: byte by byte.
std::vector<TerminalEvent> bytes(std::string_view s) {
  std::vector<TerminalEvent> v;
  // The loop variable is unsigned, as a plain char may be negative for bytes above 127.
  for (unsigned char c : s) v.push_back(TerminalEvent::byte(c));
  return v;
}
// Meant for ASCII: each byte becomes a character by itself, so a UTF-8 sequence would fall apart
// into several.
std::vector<TerminalEvent> text(std::string_view s) {
  std::vector<TerminalEvent> v;
  for (unsigned char c : s) v.push_back(ch(c));
  return v;
}
// The list is taken by value, so the ESC goes into a copy of its own.
std::vector<TerminalEvent> esc_then(std::vector<TerminalEvent> rest) {
  rest.insert(rest.begin(), ch(0x1B));
  return rest;
}

// An empty list of keys means that the events must give nothing at all.
struct Case {
  std::string what;
  std::vector<TerminalEvent> events;
  std::vector<BiosKey> keys;
};

// Feeds the events as the back end does (the end of the ESC delay whenever
// a prefix is still held at the end) and collects what the decoder gives.
std::vector<platform::KeyEvent> decode_events(platform::TerminalKeyDecoder& d, const std::vector<TerminalEvent>& events) {
  std::vector<platform::KeyEvent> out;
  // One event can give several keys, as the euro sign gives E, U and R, so the decoder is emptied
  // after each event.
  auto collect = [&] {
    while (auto k = d.take()) out.push_back(*k);
  };
  for (const auto& e : events) {
    d.feed(e);
    collect();
  }
  // A prefix such as a lone ESC could still become a longer key. The delay settles it, so a case
  // may leave out its final delay.
  if (d.waiting_for_more()) {
    d.feed(delay());
    collect();
  }
  return out;
}

// Only the pair is kept; the marks for pasted or plain letters and the mouse cell are dropped, and
// tests that need them use the events directly.
std::vector<BiosKey> pairs_of(const std::vector<platform::KeyEvent>& events) {
  std::vector<BiosKey> out;
  for (const auto& e : events) out.push_back(e.pair);
  return out;
}

std::vector<BiosKey> decode(const std::vector<TerminalEvent>& events) {
  platform::TerminalKeyDecoder d;
  const auto out = pairs_of(decode_events(d, events));
  // After the delay nothing may still be held, or the next key of a real session would be read as
  // part of an old sequence.
  EXPECT_FALSE(d.waiting_for_more());
  return out;
}

// Pairs are compared as hex text so that a failure shows them as the tables write them. Four
// digits, a blank and the closing zero need six of the eight bytes.
std::string hex(const std::vector<BiosKey>& keys) {
  std::string s;
  char buf[8];
  for (BiosKey k : keys) {
    std::snprintf(buf, sizeof buf, "%04X ", k);
    s += buf;
  }
  return s;
}

void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(hex(decode(c.events)), hex(c.keys)) << c.what;
}

// Every command key the programs compare against, as the terminal (tmux,
// xterm) delivers it through ncurses with keypad on and nonl.
TEST(TerminalKeys, CommandKeysArriveWithTheirCodes) {
  // The high byte of a pair is the key's scan code and the low byte its character, or 0 for a key
  // without one. Tab is 0x0F09, scan code 0F with character 09, and Shift-Tab is the same key
  // without a character, 0x0F00. Alt with a letter keeps the scan code and loses the character: E
  // is 0x1245, Alt-E is 0x1200.
  run_cases({
      {"Tab", {ch(9)}, {0x0F09}},
      {"Shift-Tab", {key("KEY_BTAB")}, {0x0F00}},
      {"Enter (nonl)", {ch(13)}, {0x1C0D}},
      {"keypad Enter", {key("KEY_ENTER")}, {0x1C0D}},
      {"Esc alone", {ch(0x1B), delay()}, {0x011B}},
      {"Alt-E", esc_then({ch('e')}), {0x1200}},
      {"Alt-R", esc_then({ch('r')}), {0x1300}},
      {"Alt-T", esc_then({ch('t')}), {0x1400}},
      {"Alt-U", esc_then({ch('u')}), {0x1600}},
      {"Alt-I", esc_then({ch('i')}), {0x1700}},
      {"Alt-O", esc_then({ch('o')}), {0x1800}},
      {"Alt-P", esc_then({ch('p')}), {0x1900}},
      {"Alt-A", esc_then({ch('a')}), {0x1E00}},
      {"Alt-S", esc_then({ch('s')}), {0x1F00}},
      {"Alt-D", esc_then({ch('d')}), {0x2000}},
      {"Alt-H", esc_then({ch('h')}), {0x2300}},
      {"Alt-Z", esc_then({ch('z')}), {0x2C00}},
      {"Alt-X", esc_then({ch('x')}), {0x2D00}},
      {"Alt-C", esc_then({ch('c')}), {0x2E00}},
      {"Alt-V", esc_then({ch('v')}), {0x2F00}},
      {"Alt-B", esc_then({ch('b')}), {0x3000}},
      {"Alt-M", esc_then({ch('m')}), {0x3200}},
      {"F1", {key("KEY_F(1)")}, {0x3B00}},
      {"F3", {key("KEY_F(3)")}, {0x3D00}},
      {"F10", {key("KEY_F(10)")}, {0x4400}},
      {"Home", {key("KEY_HOME")}, {0x4700}},
      {"Up", {key("KEY_UP")}, {0x4800}},
      {"PgUp", {key("KEY_PPAGE")}, {0x4900}},
      {"Left", {key("KEY_LEFT")}, {0x4B00}},
      {"Right", {key("KEY_RIGHT")}, {0x4D00}},
      {"End", {key("KEY_END")}, {0x4F00}},
      {"Down", {key("KEY_DOWN")}, {0x5000}},
      {"PgDn", {key("KEY_NPAGE")}, {0x5100}},
      {"Ins", {key("KEY_IC")}, {0x5200}},
      {"Del", {key("KEY_DC")}, {0x5300}},
      {"Shift-F1", {key("KEY_F(13)")}, {0x5400}},
      {"Shift-F10", {key("KEY_F(22)")}, {0x5D00}},
      {"Ctrl-F1", {key("KEY_F(25)")}, {0x5E00}},
      {"Ctrl-F6", {key("KEY_F(30)")}, {0x6300}},
      {"Alt-F6", {key("KEY_F(54)")}, {0x6D00}},
      {"Ctrl-Left", {key("kLFT5")}, {0x7300}},
      {"Ctrl-Right", {key("kRIT5")}, {0x7400}},
      {"Ctrl-End", {key("kEND5")}, {0x7500}},
      {"Ctrl-PgDn", {key("kNXT5")}, {0x7600}},
      {"Ctrl-Home", {key("kHOM5")}, {0x7700}},
      {"Ctrl-PgUp", {key("kPRV5")}, {0x8400}},
      {"Alt-1", esc_then({ch('1')}), {0x7800}},
      {"Alt-6", esc_then({ch('6')}), {0x7D00}},
      {"Alt-7", esc_then({ch('7')}), {0x7E00}},
      {"Alt-0", esc_then({ch('0')}), {0x8100}},
      {"Alt-=", esc_then({ch('=')}), {0x8300}},
  });
}

TEST(TerminalKeys, TypedCharacters) {
  // A character typed directly brings its scan code along, as "a" gives 0x1E61. One known only
  // from the PC's character set has scan code 0, as é gives 0x0082. What the set lacks is spelled
  // in plain letters where there is a form for it. The face U+263A is glyph 1 of the set, the same
  // number as Ctrl-A, and must not turn into that control key.
  run_cases({
      {"letters and digits", text("aZ0"), {0x1E61, 0x2C5A, 0x0B30}},
      {"punctuation", text(" -=;'<"), {0x3920, 0x0C2D, 0x0D3D, 0x273B, 0x2827, 0x333C}},
      {"Backspace as 127", {ch(127)}, {0x0E08}},
      {"Backspace as 8", {ch(8)}, {0x0E08}},
      {"Backspace as a key", {key("KEY_BACKSPACE")}, {0x0E08}},
      {"Ctrl-A, Ctrl-Z", {ch(1), ch(26)}, {0x1E01, 0x2C1A}},
      {"Ctrl-C is a key, not an interrupt", {ch(3)}, {0x2E03}},
      {"Ctrl-J is Ctrl-Enter", {ch(10)}, {0x1C0A}},
      {"Ctrl-@", {ch(0)}, {0x0300}},
      {"Ctrl-]", {ch(0x1D)}, {0x1B1D}},
      {"accented letter through the PC set", {ch(U'\u00E9')}, {0x0082}},
      {"box character typed", {ch(U'\u2500')}, {0x00C4}},
      {"a letter the PC lacks as its plain letter", {ch(U'\u0142')}, {0x266C}},
      {"the euro sign in plain letters", {ch(U'\u20AC')}, {0x1245, 0x1655, 0x1352}},
      {"curly quote as typed in its plain form", {ch(U'\u2019')}, {0x2827}},
      {"nothing for a character with no form", {ch(U'\u4E2D')}, {}},
      {"a control glyph is not its control key", {ch(U'\u263A')}, {}},
  });
}

// The keys that spell a letter the PC lacks say so, so that the editors can
// tell the user; the PC's own letters do not.
TEST(TerminalKeys, PlainLettersAreMarked) {
  platform::TerminalKeyDecoder d;
  // The first letter is spelled as o and e, which makes two marked events; the second is in the
  // PC's set and arrives unmarked as one.
  const auto events = decode_events(d, bytes("\xC5\x93\xC3\xA9"));  // œé
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[0].plain);
  EXPECT_TRUE(events[1].plain);
  EXPECT_EQ(events[2].pair, 0x0082);
  EXPECT_FALSE(events[2].plain);
  // A letter replaced by plain ones is not a dropped one, so it must not be counted for a beep.
  EXPECT_EQ(d.take_rejected(), 0);
}

TEST(TerminalKeys, FunctionKeysInAllShiftStates) {
  // The terminal numbers function keys in blocks of twelve: plain, Shift, Ctrl, Ctrl-Shift and
  // Alt. For F6 these are 6, 18, 30, 42 and 54. Ctrl-Shift has no pair of its own and gives the
  // Ctrl one, and an ESC before a plain or shifted key makes it Alt.
  for (int n = 1; n <= 12; ++n) {
    const std::string f = std::to_string(n);
    // The result is used without a test, so key_by_name has to know every name from F1 to A-F12.
    const auto bios = [&](const char* prefix) { return *platform::key_by_name(prefix + f); };
    run_cases({
        {"F" + f, {key("KEY_F(" + std::to_string(n) + ")")}, {bios("F")}},
        {"S-F" + f, {key("KEY_F(" + std::to_string(n + 12) + ")")}, {bios("S-F")}},
        {"C-F" + f, {key("KEY_F(" + std::to_string(n + 24) + ")")}, {bios("C-F")}},
        {"C-S-F" + f + " counts as Ctrl", {key("KEY_F(" + std::to_string(n + 36) + ")")}, {bios("C-F")}},
        {"A-F" + f, {key("KEY_F(" + std::to_string(n + 48) + ")")}, {bios("A-F")}},
        {"ESC-prefixed F" + f + " is Alt", esc_then({key("KEY_F(" + std::to_string(n) + ")")}), {bios("A-F")}},
        {"ESC-prefixed S-F" + f + " is Alt", esc_then({key("KEY_F(" + std::to_string(n + 12) + ")")}),
         {bios("A-F")}},
    });
  }
  // These pairs are written out as numbers, because the loop above only shows that the decoder
  // agrees with key_by_name. The numbers 0 and 73 lie outside the blocks and give nothing.
  run_cases({{"F11", {key("KEY_F(11)")}, {0x8500}},
             {"A-F12", {key("KEY_F(60)")}, {0x8C00}},
             {"beyond the blocks", {key("KEY_F(73)")}, {}},
             {"KEY_F(0)", {key("KEY_F(0)")}, {}}});
}

TEST(TerminalKeys, CursorKeysWithModifiers) {
  // The digit at the end of an extended name is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl. So 5
  // is Ctrl, 6 is Ctrl-Shift and counts as Ctrl, and 3 is Alt, which has no pair for the cursor
  // keys. Shift alone is ignored here, except for Tab.
  run_cases({
      {"Ctrl-Up", {key("kUP5")}, {0x8D00}},
      {"Ctrl-Down", {key("kDN5")}, {0x9100}},
      {"Ctrl-Ins", {key("kIC5")}, {0x9200}},
      {"Ctrl-Del", {key("kDC5")}, {0x9300}},
      {"Ctrl-Shift-Left counts as Ctrl", {key("kLFT6")}, {0x7300}},
      {"Shift-Left is Left", {key("KEY_SLEFT")}, {0x4B00}},
      {"Shift-Up is Up", {key("KEY_SR")}, {0x4800}},
      {"Shift-Del is Del", {key("KEY_SDC")}, {0x5300}},
      {"Shift-PgDn is PgDn", {key("KEY_SNEXT")}, {0x5100}},
      {"keypad corner", {key("KEY_A1"), key("KEY_C3")}, {0x4700, 0x5100}},
      {"Alt-Left has no pair", {key("kLFT3")}, {}},
      {"ESC then Left has no pair", esc_then({key("KEY_LEFT")}), {}},
      {"Ctrl-Alt-Del is not a key here", {key("kDC7")}, {}},
      {"unknown extended name", {key("kLFT9"), key("kFOO5")}, {}},
      {"resize and mouse are no keys", {key("KEY_RESIZE"), key("KEY_MOUSE")}, {}},
      {"the Linux console's Shift-Tab (ESC [ Z)", {key("kcbt2")}, {0x0F00}},
  });
}

TEST(TerminalKeys, EscPrefix) {
  // An ESC followed by a second ESC is a key of its own, and the second may still be a prefix: ESC
  // ESC x is Esc and then Alt-X. The delay makes the difference between Alt-X and Esc followed by
  // x. ESC O has to be held as well, since it may begin an SS3 sequence; only the delay makes it
  // Alt-O.
  run_cases({
      {"Alt with a capital", esc_then({ch('P')}), {0x1900}},
      {"Alt--", esc_then({ch('-')}), {0x8200}},
      {"Alt-Space", esc_then({ch(' ')}), {0x3920}},
      {"Alt with punctuation has no pair", esc_then({ch(';')}), {}},
      {"Alt with a non-ASCII character has none", esc_then({ch(U'\u00E9')}), {}},
      {"Esc twice is two Escs", {ch(0x1B), ch(0x1B), delay()}, {0x011B, 0x011B}},
      {"Esc three times in one burst", {ch(0x1B), ch(0x1B), ch(0x1B)}, {0x011B, 0x011B, 0x011B}},
      {"Esc, then Alt-x", {ch(0x1B), ch(0x1B), ch('x')}, {0x011B, 0x2D00}},
      {"Esc, pause, x", {ch(0x1B), delay(), ch('x')}, {0x011B, 0x2D78}},
      {"a delay with nothing held is nothing", {delay(), ch('a')}, {0x1E61}},
      {"ESC O alone is Alt-O", {ch(0x1B), ch('O'), delay()}, {0x1800}},
  });
}

// Sequences that the terminal description lacks reach the decoder byte by
// byte: the xterm forms are decoded, anything else swallowed whole.
TEST(TerminalKeys, UndescribedEscapeSequences) {
  // In "[1;5D" the final D names Left and the 5 is Ctrl, in the same count as above; in "[24;3~"
  // the 24 is F12 and the 3 is Alt. An unknown sequence is dropped up to its final character, so
  // the x after "[99~" is typed as usual. The endless case needs a limit: past it the held digits
  // are given up and the next one arrives as a plain "1", 0x0231.
  run_cases({
      {"CSI Ctrl-Left", esc_then(text("[1;5D")), {0x7300}},
      {"CSI Shift-F1", esc_then(text("[1;2P")), {0x5400}},
      {"CSI Alt-F12", esc_then(text("[24;3~")), {0x8C00}},
      {"CSI Ctrl-PgUp", esc_then(text("[5;5~")), {0x8400}},
      {"CSI Del", esc_then(text("[3~")), {0x5300}},
      {"CSI F5", esc_then(text("[15~")), {0x3F00}},
      {"CSI Up", esc_then(text("[A")), {0x4800}},
      {"CSI Z is Shift-Tab", esc_then(text("[Z")), {0x0F00}},
      {"SS3 F1", esc_then(text("OP")), {0x3B00}},
      {"SS3 with a bare modifier", esc_then(text("O5D")), {0x7300}},
      {"unknown CSI swallowed", esc_then(text("[99~x")), {0x2D78}},
      {"focus report swallowed", esc_then(text("[I")), {}},
      {"a mouse button released gives no key", esc_then(text("[<0;12;5m")), {}},
      {"cut short by a delay", {ch(0x1B), ch('['), ch('1'), delay(), ch('a')}, {0x1E61}},
      {"a key breaks a sequence and counts", {ch(0x1B), ch('['), key("KEY_F(1)")}, {0x3B00}},
      {"ESC inside a sequence starts anew", {ch(0x1B), ch('['), ch(0x1B), ch('p')}, {0x1900}},
      {"an endless sequence stops being held", esc_then(text("[111111111111111111")), {0x0231}},
  });
}

// Input bytes are UTF-8: a character in several bytes is one key, and a
// byte that does not decode is dropped (counted, for a beep) without taking
// the keys after it along.
TEST(TerminalKeys, Utf8InputAndBytesThatDoNotDecode) {
  // The count is per broken piece and not per byte: the three bytes of a surrogate count once, but
  // the overlong form counts twice. E9 would open a character of three bytes, so at the end of the
  // input it is held until the delay and then counted. Some strings are written in two parts,
  // because the C or b that follows would otherwise be read as part of the hex escape.
  const struct {
    const char* what;
    std::string typed;
    std::vector<BiosKey> keys;
    int rejected;
  } cases[] = {
      {"ASCII", "aZ", {0x1E61, 0x2C5A}, 0},
      {"an accented letter in two bytes", "\xC3\xA9", {0x0082}, 0},
      {"a box character in three bytes", "\xE2\x94\x80", {0x00C4}, 0},
      {"four bytes with no form, dropped with a beep", "\xF0\x9F\x98\x80x", {0x2D78}, 1},
      {"Latin-1 E9 between letters", "AB\xE9" "CD", {0x1E41, 0x3042, 0x2E43, 0x2044}, 1},
      {"Latin-1 E9 at the end, then a delay", "AB\xE9", {0x1E41, 0x3042}, 1},
      {"Alt as the eighth bit (Alt-a)", "\xE1", {}, 1},
      {"a stray continuation byte", "\x80q", {0x1071}, 1},
      {"an overlong form", "\xC0\xAFq", {0x1071}, 2},
      {"a surrogate", "\xED\xA0\x80q", {0x1071}, 1},
      {"beyond Unicode", "\xF5q", {0x1071}, 1},
      {"a character broken off by a new one", "\xC3\xC3\xA9", {0x0082}, 1},
      {"broken off by ESC, which still counts", "\xC3\x1Bp", {0x1900}, 1},
      {"Alt with an accented letter has no pair", "\x1B\xC3\xA9", {}, 0},
  };
  for (const auto& c : cases) {
    // Each case has its own decoder, so neither half a character nor a count is carried over from
    // the one before.
    platform::TerminalKeyDecoder d;
    const std::vector<BiosKey> out = pairs_of(decode_events(d, bytes(c.typed)));
    EXPECT_EQ(hex(out), hex(c.keys)) << c.what;
    EXPECT_EQ(d.take_rejected(), c.rejected) << c.what;
    // Taking the count also sets it back to zero, so one bad byte cannot cause a second beep.
    EXPECT_EQ(d.take_rejected(), 0) << c.what << ": counted once";
  }
}

// What the back end waits for after each event: ncurses has waited its ESC
// delay before it hands over an ESC alone, so only the rest of a sequence or
// of a character is waited for again.
TEST(TerminalKeys, WhatIsHeldAfterAnEsc) {
  platform::TerminalKeyDecoder d;
  // The two questions differ on purpose: more may follow an ESC, but holds_only_esc tells the
  // caller that the delay for it has already passed.
  d.feed(TerminalEvent::byte(0x1B));
  EXPECT_TRUE(d.waiting_for_more());
  EXPECT_TRUE(d.holds_only_esc());
  d.feed(TerminalEvent::byte('['));
  EXPECT_TRUE(d.waiting_for_more());
  EXPECT_FALSE(d.holds_only_esc()) << "the rest of a CSI sequence is waited for";
  // The A completes the sequence for Up, and the pair can be taken without any delay.
  d.feed(TerminalEvent::byte('A'));
  const auto up = d.take();
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up->pair, 0x4800);
  d.feed(TerminalEvent::byte(0x1B));
  // 0xC3 opens a character of two bytes, so the second byte is still to come and has to be waited
  // for.
  d.feed(TerminalEvent::byte(0xC3));
  EXPECT_FALSE(d.holds_only_esc()) << "half a character after the ESC";
}

// What is pasted comes between the markers CSI 200 ~ and CSI 201 ~: its
// keys are marked as pasted, curly quotes and dashes turned into plain ones,
// a line end into one Enter; typing after the end marker is typing again.
TEST(TerminalKeys, PastedTextBetweenTheMarkers) {
  using platform::KeyEvent;
  const std::string start = "\x1b[200~";
  const std::string end = "\x1b[201~";
  // Both results are strings with one character per event, so a wrong mark can be found by its
  // place.
  struct PastedCase {
    const char* what;
    std::string input;
    std::string keys;  // the characters of the pairs; '#' for the mark of a dropped character
    std::string pasted;  // 'p' for each pasted event, '.' for a typed one
  };
  // In the first case CR and LF together give one Enter, so the paste has 14 events and the typed
  // "a" comes last with a dot. An ESC within the text leaves a mark and does not make the next
  // letter an Alt key, though the end marker begins with the same byte.
  const PastedCase cases[] = {
      {"quotes, a dash, a tab and a line end", start + "it\xE2\x80\x99s \xE2\x80\x9Cok\xE2\x80\x9D\t1\xE2\x80\x93" "2\r\n" + end + "a",
       "it's \"ok\"\t1-2\ra", "pppppppppppppp."},
      {"an ellipsis is three full stops", start + "so\xE2\x80\xA6" + end, "so...", "ppppp"},
      {"LF alone and CR alone end a line each", start + "a\nb\rc" + end, "a\rb\rc", "ppppp"},
      {"a no-break space is a blank", start + "1\xC2\xA0m" + end, "1 m", "ppp"},
      {"an accented letter keeps its PC form", start + "Jos\xC3\xA9" + end, "Jos\x82", "pppp"},
      {"a character with no form leaves a mark", start + "a\xF0\x9F\x98\x80" "b" + end, "a#b", "ppp"},
      {"a byte that does not decode leaves a mark", start + "a\xE9" "b" + end, "a#b", "ppp"},
      {"an ESC in the text has no form", start + "a\x1b" "b" + end, "a#b", "ppp"},
      {"a control character has no form", start + "a\x0C" "b" + end, "a#b", "ppp"},
      {"Enter typed after the paste is a typed Enter", start + "x" + end + "\r", "x\r", "p."},
  };
  for (const auto& c : cases) {
    platform::TerminalKeyDecoder d;
    const std::vector<KeyEvent> out = decode_events(d, bytes(c.input));
    std::string keys;
    std::string pasted;
    for (const KeyEvent& e : out) {
      // An event with pair 0 stands for a dropped character and keeps its place in the text.
      // Otherwise the low byte is the character.
      keys += e.pair == 0 ? '#' : static_cast<char>(e.pair & 0xFF);
      pasted += e.pasted ? 'p' : '.';
    }
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(pasted, c.pasted) << c.what;
    // The mark in the text already tells of the loss, so the same character is not counted again
    // for a beep.
    EXPECT_EQ(d.take_rejected(), 0) << c.what << ": no beep of its own in a paste";
    EXPECT_FALSE(d.in_paste()) << c.what;
  }
  // The Tab and Enter of a paste keep their key's pair.
  platform::TerminalKeyDecoder d;
  // The table above compares only low bytes, so the scan codes of Tab and Enter are checked here
  // in full.
  const auto out = decode_events(d, bytes(start + "\t\r" + end));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].pair, 0x0F09);
  EXPECT_EQ(out[1].pair, 0x1C0D);

  // A paste whose end marker is lost ends when the back end says so.
  platform::TerminalKeyDecoder lost;
  // No end marker is sent, so the decoder is still in the paste when the call returns and would
  // mark later typing as pasted.
  decode_events(lost, bytes(start + "ab"));
  EXPECT_TRUE(lost.in_paste());
  // After this call the next Enter has to count as typed.
  lost.end_paste();
  const auto after = decode_events(lost, bytes("\r"));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_FALSE(after[0].pasted);
}

// Mouse reports: a press of the left button is a click on its cell (from
// 0), the wheel turns up or down; other buttons, releases and motion give
// nothing, and the keys around a report arrive as they were typed.
TEST(TerminalKeys, MouseReports) {
  using platform::KeyEvent;
  // The old report has one byte each for button, column and row, each raised by 32, with cells
  // counted from 1. A click at column 12, row 5 is sent as 32, 44, 37 and expected as row 4,
  // column 11. A byte ends at 255, so this form reaches column 223 at most.
  const auto x10 = [](int b, int x, int y) {
    return std::string("\x1b[M") + static_cast<char>(32 + b) + static_cast<char>(32 + x) + static_cast<char>(32 + y);
  };
  // An expected event gives the row before the column, while the report has the column first.
  struct MouseCase {
    const char* what;
    std::string input;
    std::vector<KeyEvent> events;
  };
  // In the longer form a final M is a press and m a release. The button number carries extra bits:
  // 16 is Ctrl, which still leaves a left click, 32 is motion, which gives nothing, and 64 and 65
  // are the wheel up and down. Column 300 becomes 299, which the one-byte form could not send.
  const MouseCase cases[] = {
      {"left button (SGR)", "\x1b[<0;12;5M", {{platform::kMouseClick, false, 4, 11}}},
      {"left button with Ctrl", "\x1b[<16;1;1M", {{platform::kMouseClick, false, 0, 0}}},
      {"its release gives nothing", "\x1b[<0;12;5Mx\x1b[<0;12;5m", {{platform::kMouseClick, false, 4, 11}, {0x2D78}}},
      {"middle and right buttons", "\x1b[<1;3;3M\x1b[<2;3;3M", {}},
      {"motion with a button held", "\x1b[<32;3;3M", {}},
      {"the wheel", "\x1b[<64;40;10M\x1b[<65;40;10M",
       {{platform::kWheelUp, false, 9, 39}, {platform::kWheelDown, false, 9, 39}}},
      {"a cell beyond column 223", "\x1b[<0;300;2M", {{platform::kMouseClick, false, 1, 299}}},
      {"a broken report", "\x1b[<0;12M", {}},
      {"left button (X10)", x10(0, 12, 5), {{platform::kMouseClick, false, 4, 11}}},
      {"X10 release", x10(3, 12, 5) + "q", {{0x1071}}},
      {"X10 wheel", x10(64, 1, 2), {{platform::kWheelUp, false, 1, 0}}},
      {"keys before and after", "a\x1b[<0;2;2Mb", {{0x1E61}, {platform::kMouseClick, false, 1, 1}, {0x3062}}},
  };
  for (const auto& c : cases) {
    platform::TerminalKeyDecoder d;
    const std::vector<KeyEvent> out = decode_events(d, bytes(c.input));
    // The sizes have to agree before the loop, which uses the same index for both lists.
    ASSERT_EQ(out.size(), c.events.size()) << c.what;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].pair, c.events[i].pair) << c.what;
      // Events that are plain keys are compared here too, with the row and column an event has
      // when none are given.
      EXPECT_EQ(out[i].row, c.events[i].row) << c.what;
      EXPECT_EQ(out[i].col, c.events[i].col) << c.what;
      EXPECT_FALSE(out[i].pasted) << c.what;
    }
  }
}

}  // namespace
