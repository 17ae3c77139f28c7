#include "terminal/terminal_keys.h"

#include <array>
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "text/cp437.h"

namespace platform {
namespace {

// The keys terminals report with modifiers, and the modifier bits of the
// xterm convention (parameter or name suffix = 1 + bits).
enum class Base { kNone, kF, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kUp, kDown, kLeft, kRight };
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

struct TermKey {
  Base base = Base::kNone;
  int number = 0;  // function key number for kF
  int mods = 0;
};

struct NamedTermKey {
  std::string_view keyname;
  Base base;
  int mods;
};

// keyname() of the KEY_* codes a PC key can arrive as. Function keys and the
// extended names with a modifier suffix ("kLFT5") follow rules below.
constexpr std::array<NamedTermKey, 30> kNamedTermKeys = {{
    {"KEY_HOME", Base::kHome, 0},       {"KEY_END", Base::kEnd, 0},
    {"KEY_PPAGE", Base::kPgUp, 0},      {"KEY_NPAGE", Base::kPgDn, 0},
    {"KEY_IC", Base::kIns, 0},          {"KEY_DC", Base::kDel, 0},
    {"KEY_UP", Base::kUp, 0},           {"KEY_DOWN", Base::kDown, 0},
    {"KEY_LEFT", Base::kLeft, 0},       {"KEY_RIGHT", Base::kRight, 0},
    // The keypad corners, and the names some terminals give Home and End.
    {"KEY_A1", Base::kHome, 0},         {"KEY_A3", Base::kPgUp, 0},
    {"KEY_C1", Base::kEnd, 0},          {"KEY_C3", Base::kPgDn, 0},
    {"KEY_FIND", Base::kHome, 0},       {"KEY_SELECT", Base::kEnd, 0},
    // Shifted cursor keys: the PC reports them as the plain keys.
    {"KEY_SHOME", Base::kHome, kShift}, {"KEY_SEND", Base::kEnd, kShift},
    {"KEY_SPREVIOUS", Base::kPgUp, kShift}, {"KEY_SNEXT", Base::kPgDn, kShift},
    {"KEY_SIC", Base::kIns, kShift},    {"KEY_SDC", Base::kDel, kShift},
    {"KEY_SR", Base::kUp, kShift},      {"KEY_SF", Base::kDown, kShift},
    {"KEY_SLEFT", Base::kLeft, kShift}, {"KEY_SRIGHT", Base::kRight, kShift},
    {"KEY_BEG", Base::kNone, 0},        {"KEY_B2", Base::kNone, 0},
    {"KEY_MOUSE", Base::kNone, 0},      {"KEY_RESIZE", Base::kNone, 0},
}};

// Stems of the extended key names (terminfo user capabilities) that carry a
// modifier digit: kLFT5 is Ctrl-Left, kHOM3 Alt-Home.
struct ExtendedStem {
  std::string_view stem;
  Base base;
};
constexpr std::array<ExtendedStem, 10> kExtendedStems = {{
    {"kLFT", Base::kLeft}, {"kRIT", Base::kRight}, {"kUP", Base::kUp},   {"kDN", Base::kDown},
    {"kHOM", Base::kHome}, {"kEND", Base::kEnd},   {"kPRV", Base::kPgUp}, {"kNXT", Base::kPgDn},
    {"kIC", Base::kIns},   {"kDC", Base::kDel},
}};

// The few keys that are no cursor or function key.
struct SimpleKey {
  std::string_view keyname;
  std::string_view bios_name;
};
constexpr std::array<SimpleKey, 4> kSimpleKeys = {{
    {"KEY_BTAB", "S-Tab"},
    // The Linux console's description gives Shift-Tab as ESC Tab (kcbt)
    // and, as what the console really sends, ESC [ Z under this name.
    {"kcbt2", "S-Tab"},
    {"KEY_BACKSPACE", "BS"},
    {"KEY_ENTER", "Enter"},
}};

// ncurses numbers Shift, Ctrl, Ctrl-Shift, Alt and Alt-Shift function keys
// on from the plain ones in blocks of twelve (xterm-like terminals).
constexpr std::array<int, 6> kFunctionKeyBlockMods = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};

std::string_view cursor_key_name(Base b) {
  switch (b) {
    case Base::kHome: return "Home";
    case Base::kEnd: return "End";
    case Base::kPgUp: return "PgUp";
    case Base::kPgDn: return "PgDn";
    case Base::kIns: return "Ins";
    case Base::kDel: return "Del";
    case Base::kUp: return "Up";
    case Base::kDown: return "Down";
    case Base::kLeft: return "Left";
    case Base::kRight: return "Right";
    default: return {};
  }
}

// The BIOS pair of a key with modifiers. The BIOS ranks Alt over Ctrl over
// Shift; Alt with a cursor key has no pair in the standard keyboard read, so
// it gives no key, and Shift leaves cursor keys as they are.
std::optional<BiosKey> resolve(const TermKey& k) {
  if (k.base == Base::kNone) return std::nullopt;
  std::string name;
  if (k.base == Base::kF) {
    if (k.number < 1 || k.number > 12) return std::nullopt;
    const char* prefix = (k.mods & kAlt) ? "A-F" : (k.mods & kCtrl) ? "C-F" : (k.mods & kShift) ? "S-F" : "F";
    name = prefix + std::to_string(k.number);
  } else {
    if (k.mods & kAlt) return std::nullopt;
    name = std::string((k.mods & kCtrl) ? "C-" : "") + std::string(cursor_key_name(k.base));
  }
  return key_by_name(name);
}

std::optional<int> parse_number(std::string_view s) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A decoded terminal key by its keyname(), before the modifiers are applied.
std::optional<TermKey> term_key(std::string_view keyname) {
  for (const auto& k : kNamedTermKeys)
    if (k.keyname == keyname) return TermKey{k.base, 0, k.mods};
  constexpr std::string_view kF = "KEY_F(";
  if (keyname.starts_with(kF) && keyname.ends_with(")")) {
    const auto n = parse_number(keyname.substr(kF.size(), keyname.size() - kF.size() - 1));
    if (!n || *n < 1) return std::nullopt;
    const std::size_t block = static_cast<std::size_t>((*n - 1) / 12);
    if (block >= kFunctionKeyBlockMods.size()) return std::nullopt;
    return TermKey{Base::kF, (*n - 1) % 12 + 1, kFunctionKeyBlockMods[block]};
  }
  for (const auto& s : kExtendedStems) {
    if (keyname.size() != s.stem.size() + 1 || !keyname.starts_with(s.stem)) continue;
    const char digit = keyname.back();
    if (digit < '2' || digit > '8') return std::nullopt;
    return TermKey{s.base, 0, digit - '1'};
  }
  return std::nullopt;
}

constexpr BiosKey pair(std::uint8_t scan, std::uint8_t ch) { return static_cast<BiosKey>((scan << 8) | ch); }

// Key numbers of the "CSI n ~" form (VT220 and xterm).
std::optional<TermKey> tilde_key(int n) {
  switch (n) {
    case 1: case 7: return TermKey{Base::kHome};
    case 2: return TermKey{Base::kIns};
    case 3: return TermKey{Base::kDel};
    case 4: case 8: return TermKey{Base::kEnd};
    case 5: return TermKey{Base::kPgUp};
    case 6: return TermKey{Base::kPgDn};
    case 11: case 12: case 13: case 14: case 15: return TermKey{Base::kF, n - 10};
    case 17: case 18: case 19: case 20: case 21: return TermKey{Base::kF, n - 11};
    case 23: case 24: return TermKey{Base::kF, n - 12};
    default: return std::nullopt;
  }
}

// Final letters of the "CSI 1;m X" and "SS3 X" forms.
std::optional<TermKey> letter_key(char c) {
  switch (c) {
    case 'A': return TermKey{Base::kUp};
    case 'B': return TermKey{Base::kDown};
    case 'C': return TermKey{Base::kRight};
    case 'D': return TermKey{Base::kLeft};
    case 'H': return TermKey{Base::kHome};
    case 'F': return TermKey{Base::kEnd};
    case 'P': case 'Q': case 'R': case 'S': return TermKey{Base::kF, c - 'P' + 1};
    default: return std::nullopt;
  }
}

// The numbers of a parameter string "1;5": at most two, empty ones as 1.
bool split_params(std::string_view params, int& first, int& second) {
  first = 1;
  second = 1;
  if (params.empty()) return true;
  const auto semi = params.find(';');
  const std::string_view a = params.substr(0, semi);
  const std::string_view b = semi == std::string_view::npos ? std::string_view{} : params.substr(semi + 1);
  if (b.find(';') != std::string_view::npos) return false;
  if (!a.empty()) {
    const auto v = parse_number(a);
    if (!v) return false;
    first = *v;
  }
  if (!b.empty()) {
    const auto v = parse_number(b);
    if (!v) return false;
    second = *v;
  }
  return true;
}

constexpr std::size_t kMaxSequenceParams = 16;

}  // namespace

std::optional<BiosKey> bios_key_for_terminal_key(std::string_view keyname) {
  for (const auto& k : kSimpleKeys)
    if (k.keyname == keyname) return key_by_name(k.bios_name);
  const auto k = term_key(keyname);
  if (!k) return std::nullopt;
  return resolve(*k);
}

std::optional<BiosKey> alt_bios_key_for_terminal_key(std::string_view keyname) {
  auto k = term_key(keyname);
  if (!k) return std::nullopt;
  k->mods |= kAlt;
  return resolve(*k);
}

std::optional<BiosKey> bios_key_for_char(char32_t ch) {
  switch (ch) {
    case 0x00: return pair(0x03, 0x00);  // Ctrl-@ is Ctrl-2 on the PC
    case 0x7F: return pair(0x0E, 0x08);  // the Backspace key of most terminals
    case 0x1C: return pair(0x2B, 0x1C);  // Ctrl-backslash
    case 0x1D: return pair(0x1B, 0x1D);  // Ctrl-]
    case 0x1E: return pair(0x07, 0x1E);  // Ctrl-^
    case 0x1F: return pair(0x0C, 0x1F);  // Ctrl-_
    default: break;
  }
  if (ch < 0x7F) return key_for_char(static_cast<std::uint8_t>(ch));
  // Beyond ASCII: the PC character, as typed with Alt and the numeric pad.
  // A symbol that is only the glyph of a control character is not typed as
  // that control key.
  const auto pc = unicode_to_cp437(ch);
  if (!pc || *pc < 0x80) return std::nullopt;
  return key_for_char(*pc);
}

std::optional<BiosKey> alt_bios_key_for_char(char32_t ch) {
  if (ch == ' ') return key_for_char(' ');  // Alt-Space gives the plain space pair
  if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
  if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '=')
    return alt_key(static_cast<char>(ch));
  return std::nullopt;
}

Utf8Reader::Result Utf8Reader::feed(std::uint8_t b) {
  if (needed_ > 0) {
    if ((b & 0xC0) != 0x80) {
      needed_ = 0;
      return Result::kBrokenOff;
    }
    value_ = (value_ << 6) | (b & 0x3F);
    if (--needed_ > 0) return Result::kPartial;
    if (value_ < smallest_ || (value_ >= 0xD800 && value_ <= 0xDFFF) || value_ > 0x10FFFF) return Result::kRejected;
    return Result::kCharacter;
  }
  if (b < 0x80) {
    value_ = b;
    return Result::kCharacter;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    value_ = b & 0x1F;
    smallest_ = 0x80;
    needed_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    value_ = b & 0x0F;
    smallest_ = 0x800;
    needed_ = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    value_ = b & 0x07;
    smallest_ = 0x10000;
    needed_ = 3;
  } else {
    return Result::kRejected;  // a continuation byte out of place, C0, C1, F5-FF
  }
  return Result::kPartial;
}

void TerminalKeyDecoder::feed(const TerminalEvent& e) {
  using Kind = TerminalEvent::Kind;
  if (e.kind == Kind::kByte) {
    const auto b = static_cast<std::uint8_t>(e.ch);
    auto r = utf8_.feed(b);
    if (r == Utf8Reader::Result::kBrokenOff) {
      reject();
      r = utf8_.feed(b);
    }
    if (r == Utf8Reader::Result::kCharacter) feed_decoded(TerminalEvent::character(utf8_.character()));
    if (r == Utf8Reader::Result::kRejected) reject();
    return;
  }
  // Anything else ends a character that was being put together.
  if (utf8_.partial()) {
    utf8_.drop();
    reject();
  }
  feed_decoded(e);
}

std::optional<KeyEvent> TerminalKeyDecoder::take() {
  if (out_.empty()) return std::nullopt;
  const KeyEvent e = out_.front();
  out_.pop_front();
  return e;
}

void TerminalKeyDecoder::end_paste() {
  paste_ = false;
  paste_keys_.end();
}

void TerminalKeyDecoder::reject() {
  if (paste_)
    out_.push_back(KeyEvent{0, true});
  else
    ++rejected_;
}

void TerminalKeyDecoder::add_key(std::optional<BiosKey> key) {
  if (paste_)
    out_.push_back(KeyEvent{key.value_or(0), true});  // a key in a paste is nothing to type
  else if (key)
    out_.push_back(KeyEvent{*key});
}

void TerminalKeyDecoder::add_pasted(char32_t c) {
  scratch_.clear();
  const Spelling spelt = paste_keys_.add(c, scratch_);
  if (spelt == Spelling::kNone) scratch_.push_back(0);
  for (BiosKey k : scratch_) out_.push_back(KeyEvent{k, true, -1, -1, spelt == Spelling::kPlainLetters});
}

// A typed character beyond ASCII: as in a paste, its PC character or a
// plain form; one without any form is dropped with a beep.
void TerminalKeyDecoder::add_typed(char32_t c) {
  scratch_.clear();
  const Spelling spelt = keys_beyond_ascii(c, scratch_);
  if (spelt == Spelling::kNone) reject();
  for (BiosKey k : scratch_) out_.push_back(KeyEvent{k, false, -1, -1, spelt == Spelling::kPlainLetters});
}

void TerminalKeyDecoder::feed_decoded(const TerminalEvent& e) {
  using Kind = TerminalEvent::Kind;
  switch (state_) {
    case State::kIdle:
      break;
    case State::kEsc:
      if (e.kind == Kind::kTimeout) {
        state_ = State::kIdle;
        add_key(key_by_name("Esc"));
        return;
      }
      if (e.kind == Kind::kChar && e.ch == 0x1B && !paste_) {
        add_key(key_by_name("Esc"));  // Esc pressed twice
        return;
      }
      state_ = State::kIdle;
      if (e.kind == Kind::kChar && (e.ch == '[' || e.ch == 'O')) {
        state_ = e.ch == '[' ? State::kCsi : State::kSs3;
        params_.clear();
        return;
      }
      if (paste_) {
        add_key(std::nullopt);  // an ESC in pasted text has no form
        break;                  // what follows it is pasted on its own
      }
      if (e.kind == Kind::kKey) {
        add_key(alt_bios_key_for_terminal_key(e.key));
      } else {
        add_key(alt_bios_key_for_char(e.ch));
      }
      return;
    case State::kCsi:
    case State::kSs3:
      if (e.kind == Kind::kTimeout) {
        // ESC O and nothing more is Alt-Shift-O.
        const bool alt_o = state_ == State::kSs3 && params_.empty();
        state_ = State::kIdle;
        if (alt_o) add_key(alt_key('o'));
        return;
      }
      if (e.kind == Kind::kChar && e.ch >= 0x20 && e.ch <= 0x3F) {
        params_ += static_cast<char>(e.ch);
        if (params_.size() > kMaxSequenceParams) state_ = State::kIdle;  // swallow the rest as typed
        return;
      }
      if (e.kind == Kind::kChar && e.ch >= 0x40 && e.ch <= 0x7E) {
        finish_sequence(static_cast<char>(e.ch));
        return;
      }
      state_ = State::kIdle;  // a broken sequence: take the event on its own
      break;
    case State::kX10:
      if (e.kind == Kind::kTimeout || e.kind != Kind::kChar || e.ch < 0x20) {
        state_ = State::kIdle;  // a report cut short
        if (e.kind == Kind::kTimeout) return;
        break;
      }
      params_ += static_cast<char>(std::min<char32_t>(e.ch, 0xFF));
      if (params_.size() == 3) {
        state_ = State::kIdle;
        const auto value = [&](std::size_t i) { return static_cast<unsigned char>(params_[i]) - 32; };
        mouse_report(value(0), value(1), value(2), (value(0) & 3) != 3);
      }
      return;
  }
  if (e.kind == Kind::kTimeout) return;
  if (e.kind == Kind::kKey) {
    add_key(bios_key_for_terminal_key(e.key));
    return;
  }
  if (e.ch == 0x1B) {
    state_ = State::kEsc;
    return;
  }
  if (paste_)
    add_pasted(e.ch);
  else if (e.ch > 0x7F)
    add_typed(e.ch);
  else
    add_key(bios_key_for_char(e.ch));
}

void TerminalKeyDecoder::finish_sequence(char final_byte) {
  const bool csi = state_ == State::kCsi;
  state_ = State::kIdle;
  if (csi && final_byte == '~' && (params_ == "200" || params_ == "201")) {
    if (params_ == "200") {
      paste_ = true;
      paste_keys_.end();
    } else {
      end_paste();
    }
    return;
  }
  if (csi && (final_byte == 'M' || final_byte == 'm') && params_.starts_with('<')) {
    int b = 0;
    int x = 0;
    int y = 0;
    int used = 0;
    if (std::sscanf(params_.c_str() + 1, "%d;%d;%d%n", &b, &x, &y, &used) == 3 &&
        static_cast<std::size_t>(used) + 1 == params_.size())
      mouse_report(b, x, y, final_byte == 'M');
    return;
  }
  if (csi && final_byte == 'M' && params_.empty()) {
    state_ = State::kX10;  // three bytes follow: button, column, row
    return;
  }
  if (paste_) {
    add_key(std::nullopt);  // an escape sequence pasted as text
    return;
  }
  int first = 1;
  int second = 1;
  if (csi || params_.find(';') != std::string::npos) {
    if (!split_params(params_, first, second)) return;
    if (csi && final_byte == 'Z' && params_.empty()) {
      add_key(key_by_name("S-Tab"));
      return;
    }
  } else if (!params_.empty()) {
    // SS3 may carry the modifier alone ("ESC O 5 D").
    const auto m = parse_number(params_);
    if (!m) return;
    second = *m;
  }
  std::optional<TermKey> k = final_byte == '~' && csi ? tilde_key(first) : letter_key(final_byte);
  if (!k || (final_byte != '~' && csi && first != 1)) return;
  if (second < 1 || second > 16) return;
  k->mods = (second - 1) & (kShift | kAlt | kCtrl);
  add_key(resolve(*k));
}

// A mouse report: the button code (the xterm convention: 0 left, 1 middle,
// 2 right, 64 and 65 the wheel, plus 4 Shift, 8 Meta, 16 Ctrl, 32 motion)
// and the cell from 1.
void TerminalKeyDecoder::mouse_report(int button, int x, int y, bool press) {
  constexpr int kModifiers = 4 | 8 | 16;
  constexpr int kMotion = 32;
  if (!press || (button & kMotion) || x < 1 || y < 1) return;
  const int b = button & ~kModifiers;
  const BiosKey pair = b == 0 ? kMouseClick : b == 64 ? kWheelUp : b == 65 ? kWheelDown : 0;
  if (pair == 0) return;
  out_.push_back(KeyEvent{pair, false, y - 1, x - 1});
}

}  // namespace platform
