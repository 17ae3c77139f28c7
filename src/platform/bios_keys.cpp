/*
 * Turns key names, PC characters and whole key scripts into BIOS pairs, and pairs back into names.
 * One table of named keys, built on first use and never changed after, serves the lookups in both
 * directions. A script is read from left to right: literal text gathers in a buffer and becomes
 * keys when a name in angle brackets or the end of the script is reached, so events keep the order
 * in which they were written. A name is tried as a paste mark, then as a key, then as a mouse
 * event, and one that is none of these throws.
 */
#include "platform/bios_keys.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "text/ascii.h"
#include "text/cp437.h"
#include "platform/paste.h"

namespace platform {
namespace {

// US layout, set 1 scan codes, indexed by ASCII 20h..7Eh.
constexpr std::array<std::uint8_t, 95> kScanOfPrintable = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

// Takes either case, as the table holds the same scan code for both. There is no range check: a
// character outside 20h to 7Eh would index past the table.
constexpr std::uint8_t scan_of_letter(char c) {
  return kScanOfPrintable[static_cast<unsigned char>(c) - 0x20];
}

// Scan code in the high byte, character in the low one: 1Eh with 'a' (61h) gives 1E61h. Keys that
// type no character have a low byte of 0.
constexpr BiosKey pair(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<BiosKey>((scan << 8) | ch);
}

std::vector<NamedKey> build_table() {
  std::vector<NamedKey> t;
  auto add = [&](std::string name, BiosKey p) { t.push_back({std::move(name), p}); };
  // Function keys: F1-F10 3Bh-44h, F11/F12 85h/86h; Shift +19h, Ctrl +23h,
  // Alt +2Dh from F1; F11/F12 in the enhanced block.
  for (int i = 1; i <= 12; ++i) {
    const std::string n = std::to_string(i);
    if (i <= 10) {
      add("F" + n, pair(static_cast<std::uint8_t>(0x3A + i), 0));
      add("S-F" + n, pair(static_cast<std::uint8_t>(0x53 + i), 0));
      add("C-F" + n, pair(static_cast<std::uint8_t>(0x5D + i), 0));
      add("A-F" + n, pair(static_cast<std::uint8_t>(0x67 + i), 0));
    } else {
      // F11 and F12 take two codes in each shift state, so k is 0 or 1: Ctrl-F12 is 89h + 1 = 8Ah.
      const int k = i - 11;
      add("F" + n, pair(static_cast<std::uint8_t>(0x85 + k), 0));
      add("S-F" + n, pair(static_cast<std::uint8_t>(0x87 + k), 0));
      add("C-F" + n, pair(static_cast<std::uint8_t>(0x89 + k), 0));
      add("A-F" + n, pair(static_cast<std::uint8_t>(0x8B + k), 0));
    }
  }
  add("Home", pair(0x47, 0));
  add("Up", pair(0x48, 0));
  add("PgUp", pair(0x49, 0));
  add("Left", pair(0x4B, 0));
  add("Right", pair(0x4D, 0));
  add("End", pair(0x4F, 0));
  add("Down", pair(0x50, 0));
  add("PgDn", pair(0x51, 0));
  add("Ins", pair(0x52, 0));
  add("Del", pair(0x53, 0));
  add("C-Left", pair(0x73, 0));
  add("C-Right", pair(0x74, 0));
  add("C-End", pair(0x75, 0));
  add("C-PgDn", pair(0x76, 0));
  add("C-Home", pair(0x77, 0));
  add("C-PgUp", pair(0x84, 0));
  add("C-Up", pair(0x8D, 0));
  add("C-Down", pair(0x91, 0));
  add("C-Ins", pair(0x92, 0));
  add("C-Del", pair(0x93, 0));
  add("Enter", pair(0x1C, 0x0D));
  // Same scan code as Enter; only the character tells the two apart. Tab and Shift-Tab differ in
  // the same way.
  add("C-Enter", pair(0x1C, 0x0A));
  add("Esc", pair(0x01, 0x1B));
  add("Tab", pair(0x0F, 0x09));
  add("S-Tab", pair(0x0F, 0x00));
  add("BS", pair(0x0E, 0x08));
  add("Space", pair(0x39, 0x20));
  // Ctrl gives the letter's place in the alphabet as its character, Alt gives none: C-c is 2E03h,
  // A-c is 2E00h.
  for (char c = 'a'; c <= 'z'; ++c) {
    add(std::string("C-") + c, pair(scan_of_letter(c), static_cast<std::uint8_t>(c - 'a' + 1)));
    add(std::string("A-") + c, pair(scan_of_letter(c), 0));
  }
  // The Alt digits run in keyboard order, 78h for 1 to 80h for 9, so 0 comes after 9 at 81h and is
  // added by itself.
  for (char c = '1'; c <= '9'; ++c) add(std::string("A-") + c, pair(static_cast<std::uint8_t>(0x78 + (c - '1')), 0));
  add("A-0", pair(0x81, 0));
  add("A--", pair(0x82, 0));
  add("A-=", pair(0x83, 0));
  return t;
}

// A static inside the function, so the table is ready even for a caller that runs during static
// initialisation, and spans and references into it stay good.
const std::vector<NamedKey>& table() {
  static const std::vector<NamedKey> t = build_table();
  return t;
}

}  // namespace

std::span<const NamedKey> named_keys() { return table(); }

std::optional<BiosKey> key_by_name(std::string_view name) {
  std::string n(name);
  if (n.size() > 2 && (n[0] == 'M' || n[0] == 'm') && n[1] == '-') n[0] = 'A';  // tmux spells Alt "M-"
  // Takes the form key_name writes for a pair without a name, so such a pair survives the round
  // trip: 0x1E00 gives 1E00h.
  if (n.size() == 6 && n[0] == '0' && (n[1] == 'x' || n[1] == 'X')) {
    unsigned v = 0;
    if (std::sscanf(n.c_str() + 2, "%4x", &v) == 1) return static_cast<BiosKey>(v);
  }
  for (const auto& k : table())
    if (ascii::equal_ignoring_case(k.name, n)) return k.pair;
  return std::nullopt;
}

std::string key_name(BiosKey p) {
  for (const auto& k : table())
    if (k.pair == p) return std::string(k.name);
  // Six characters and the closing zero fit, as a 16-bit pair never needs more than four hex
  // digits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", p);
  return buf;
}

BiosKey key_for_char(std::uint8_t ch) {
  if (ch >= 0x20 && ch <= 0x7E) return pair(kScanOfPrintable[ch - 0x20], ch);
  // Must come before the Ctrl-letter range below: 0Dh, 09h, 08h and 0Ah are also Ctrl-M, I, H and
  // J, and would otherwise get the scan code of the letter.
  switch (ch) {
    case 0x0D: return pair(0x1C, 0x0D);
    case 0x1B: return pair(0x01, 0x1B);
    case 0x09: return pair(0x0F, 0x09);
    case 0x08: return pair(0x0E, 0x08);
    case 0x0A: return pair(0x1C, 0x0A);
    default: break;
  }
  // Character 3 becomes 'c' and gives 2E03h, the same pair the table holds for C-c.
  if (ch >= 1 && ch <= 26) return pair(scan_of_letter(static_cast<char>('a' + ch - 1)), ch);
  return pair(0, ch);
}

// Goes through the name table, so either case of a letter works and a character with no Alt name
// gives nullopt.
std::optional<BiosKey> alt_key(char c) {
  const std::string n = std::string("A-") + c;
  return key_by_name(n);
}

// The base is built before the members, so the message has read key_name before it is moved into
// name.
KeyScriptError::KeyScriptError(std::string key_name, std::size_t at_character)
    : std::invalid_argument("unknown key name <" + key_name + "> at character " + std::to_string(at_character) +
                            " of the key script"),
      name(std::move(key_name)),
      position(at_character) {}

namespace {

// "Click 5 10", "WheelUp", "WheelUp 3 4": a mouse event of a key script.
std::optional<KeyEvent> mouse_event_named(std::string_view name) {
  struct Kind {
    std::string_view word;
    BiosKey pair;
    bool needs_place;
  };
  constexpr Kind kKinds[] = {{"Click", kMouseClick, true}, {"WheelUp", kWheelUp, false}, {"WheelDown", kWheelDown, false}};
  // No word here begins another, so the first that matches settles the kind, and a bad place after
  // it refuses the whole name.
  for (const auto& k : kKinds) {
    if (!ascii::equal_ignoring_case(name.substr(0, k.word.size()), k.word)) continue;
    const std::string rest(name.substr(k.word.size()));
    KeyEvent e{k.pair, false, -1, -1};
    if (rest.empty() && !k.needs_place) return e;
    int row = 0;
    int col = 0;
    int used = 0;
    // %n stores how much was read and is not counted in the result, hence 2. For "Click 5 10" the
    // rest is " 5 10" and used is 5, its full size; anything left over is refused.
    if (std::sscanf(rest.c_str(), " %d %d%n", &row, &col, &used) != 2 || static_cast<std::size_t>(used) != rest.size() ||
        row < 0 || row >= 25 || col < 0 || col >= 80)
      return std::nullopt;
    e.row = row;
    e.col = col;
    return e;
  }
  return std::nullopt;
}

}  // namespace

std::vector<KeyEvent> parse_key_events(std::string_view script) {
  std::vector<KeyEvent> events;
  std::string literal;
  bool pasting = false;
  // Lives across flushes, so a named key in the middle of a paste does not start the paste's
  // conversion afresh.
  PasteKeys paste;
  std::vector<BiosKey> pasted;
  // Reads pasting at the moment of the call, so a named key between the paste marks is marked as
  // pasted too. Mouse events bypass this and never are.
  auto add = [&](BiosKey pair, bool plain = false) { events.push_back(KeyEvent{pair, pasting, -1, -1, plain}); };
  auto flush_literal = [&] {
    // UTF-8 put together; outside a paste, a byte that begins no character
    // is taken as the PC character it is.
    for (std::size_t i = 0; i < literal.size();) {
      const Utf8Char c = first_utf8_char(std::string_view(literal).substr(i));
      i += c.length;
      pasted.clear();
      Spelling spelt = Spelling::kAsIs;
      if (pasting)
        spelt = paste.add(c.cp, pasted);  // as the terminal's paste
      else if (!c.valid || c.cp < 0x80)
        pasted.push_back(key_for_char(static_cast<std::uint8_t>(c.cp)));
      else
        spelt = keys_beyond_ascii(c.cp, pasted);
      // Only a paste leaves a mark for a character without a form; typed text drops it silently.
      if (spelt == Spelling::kNone && pasting) pasted.push_back(0);
      for (BiosKey k : pasted) add(k, spelt == Spelling::kPlainLetters);
    }
    literal.clear();
  };
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '<') {
      literal += script[i];
      continue;
    }
    const auto close = script.find('>', i + 1);
    // A '<' with no '>' after it, or with nothing between, is plain text. Otherwise the name runs
    // to the next '>': in "a<b<Enter>" it is "b<Enter", which throws, so such a '<' has to be
    // written <lt>.
    if (close == std::string_view::npos || close == i + 1) {
      literal += '<';
      continue;
    }
    const auto name = script.substr(i + 1, close - i - 1);
    // Joins the literal text without a flush. Unlike the other names it must be in lower case.
    if (name == "lt") {
      literal += '<';
      i = close;
      continue;
    }
    // Has to come before pasting changes below, since the flush converts the waiting text by the
    // mode it was written in.
    flush_literal();
    if (ascii::equal_ignoring_case(name, "Paste") || ascii::equal_ignoring_case(name, "PasteEnd")) {
      pasting = ascii::equal_ignoring_case(name, "Paste");
      paste.end();
    } else if (auto k = key_by_name(name)) {
      add(*k);
    } else if (auto m = mouse_event_named(name)) {
      events.push_back(*m);
    } else {
      // Counted in characters, as the user wrote them (UTF-8 lead bytes).
      std::size_t character = 1;
      // Continuation bytes are passed over: in "é<A>" the '<' is byte 2 counted from 0, but
      // character 2 counted from 1.
      for (std::size_t j = 0; j < i; ++j)
        if ((static_cast<unsigned char>(script[j]) & 0xC0) != 0x80) ++character;
      throw KeyScriptError(std::string(name), character);
    }
    i = close;
  }
  flush_literal();
  return events;
}

// Keeps one pair for each event, mouse pairs and the 0 of a dropped pasted character included;
// cells and paste marks are lost.
std::vector<BiosKey> parse_key_script(std::string_view script) {
  std::vector<BiosKey> keys;
  for (const KeyEvent& e : parse_key_events(script)) keys.push_back(e.pair);
  return keys;
}

}  // namespace platform
