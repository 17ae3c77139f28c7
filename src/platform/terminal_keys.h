#pragma once
// Terminal keys to BIOS pairs. ncurses decodes the terminal's escape
// sequences into wide characters and KEY_* codes; this table turns those,
// by their keyname() spelling ("KEY_LEFT", "KEY_F(13)", "kLFT5"), into the
// pairs a PC keyboard gives. It knows nothing of ncurses itself, so tests
// drive it with plain names and characters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bios_keys.h"

namespace platform {

// One thing ncurses hands over: a character, a decoded key (by its keyname()),
// or nothing within the ESC delay (delay_over).
struct TerminalEvent {
  enum class Kind { kChar, kKey, kTimeout };
  Kind kind = Kind::kTimeout;
  char32_t ch = 0;
  std::string key;

  static TerminalEvent character(char32_t c) { return {Kind::kChar, c, {}}; }
  static TerminalEvent named(std::string_view keyname) { return {Kind::kKey, 0, std::string(keyname)}; }
  static TerminalEvent delay_over() { return {}; }
};

// The pair of a decoded terminal key, by its keyname(); none for keys a PC
// keyboard does not report (Alt-arrows, the keypad centre, mouse events).
std::optional<BiosKey> bios_key_for_terminal_key(std::string_view keyname);
// The same key pressed with Alt (the terminal sent ESC first).
std::optional<BiosKey> alt_bios_key_for_terminal_key(std::string_view keyname);
// The pair of a typed character: ASCII and control characters as on a US
// keyboard (127 and 8 are Backspace), others through the PC character set.
std::optional<BiosKey> bios_key_for_char(char32_t ch);
// Alt with a typed character: letters in either case, digits, '-', '=' and
// the space bar; none for the rest.
std::optional<BiosKey> alt_bios_key_for_char(char32_t ch);

// Turns the stream of terminal events into BIOS pairs. ESC followed within
// the ESC delay by a key is Alt plus that key; ESC alone (a timeout, or a
// second ESC) is Esc. Escape sequences that the terminal's description does
// not know reach here byte by byte; the common xterm forms (CSI with a
// modifier parameter, SS3) are decoded here, and the rest are swallowed
// whole rather than typed as text.
class TerminalKeyDecoder {
 public:
  // Takes the next event; returns the key it completes, if any.
  std::optional<BiosKey> feed(const TerminalEvent& event);
  // True while a prefix is held: the caller reads the next event with the
  // ESC delay and feeds delay_over() when none comes.
  bool waiting_for_more() const { return state_ != State::kIdle; }

 private:
  enum class State { kIdle, kEsc, kCsi, kSs3 };
  std::optional<BiosKey> finish_sequence(char final_byte);

  State state_ = State::kIdle;
  std::string params_;
};

}  // namespace platform
