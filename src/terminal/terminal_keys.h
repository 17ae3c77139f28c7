#pragma once
// Terminal keys to BIOS pairs. ncurses decodes the terminal's escape
// sequences into wide characters and KEY_* codes; this table turns those,
// by their keyname() spelling ("KEY_LEFT", "KEY_F(13)", "kLFT5"), into the
// pairs a PC keyboard gives. It knows nothing of ncurses itself, so tests
// drive it with plain names and characters.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bios_keys.h"
#include "platform/paste.h"

namespace platform {

// One thing ncurses hands over: a byte of the terminal's input (UTF-8, put
// together here), a character already decoded, a decoded key (by its
// keyname()), or nothing within the ESC delay (delay_over).
struct TerminalEvent {
  enum class Kind { kByte, kChar, kKey, kTimeout };
  Kind kind = Kind::kTimeout;
  char32_t ch = 0;
  std::string key;

  static TerminalEvent byte(std::uint8_t b) { return {Kind::kByte, b, {}}; }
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

// Puts UTF-8 bytes together into characters. A byte that can begin no
// character, an overlong form, a surrogate or a value beyond Unicode is
// rejected; a character broken off by a byte that does not continue it is
// dropped and that byte is then taken afresh, so that what follows a stray
// byte is never lost.
class Utf8Reader {
 public:
  enum class Result {
    kCharacter,  // character() is complete
    kPartial,    // more bytes are needed
    kRejected,   // the byte (and what was held) is dropped
    kBrokenOff,  // what was held is dropped; feed the same byte again
  };
  Result feed(std::uint8_t byte);
  char32_t character() const { return value_; }
  bool partial() const { return needed_ > 0; }
  // The input stopped in the middle of a character: forget it.
  void drop() { needed_ = 0; }

 private:
  char32_t value_ = 0;
  char32_t smallest_ = 0;
  int needed_ = 0;
};

// Turns the stream of terminal events into BIOS pairs. ESC followed within
// the ESC delay by a key is Alt plus that key; ESC alone (a timeout, or a
// second ESC) is Esc. Escape sequences that the terminal's description does
// not know reach here byte by byte; the common xterm forms (CSI with a
// modifier parameter, SS3) are decoded here, and the rest are swallowed
// whole rather than typed as text. A CSI sequence is held whole (its
// parameter and intermediate bytes, then its final byte) before it is
// looked at, so that reports which are no keys can be told apart:
//  - the bracketed paste markers "CSI 200 ~" and "CSI 201 ~": what comes
//    between them is pasted text, turned into keys through PasteKeys and
//    handed over marked as pasted (a character with no form leaves an
//    event of pair 0, see KeyEvent);
//  - mouse reports, SGR ("CSI < b ; x ; y M", release "m") and the older
//    X10 form ("CSI M" and three bytes): a press of the left button is a
//    kMouseClick, the wheel kWheelUp and kWheelDown, with the cell; other
//    buttons, releases and motion give nothing.
// A typed character beyond ASCII becomes its key as a pasted one does
// (paste.h: a letter the PC lacks as its plain letters, marked plain).
// Bytes that do not decode as UTF-8, and typed characters with no form,
// are dropped (rejected() counts them for a beep, in a paste they count as
// a character with no form); the keys after them still arrive.
class TerminalKeyDecoder {
 public:
  // Takes the next event; what it completes waits in take().
  void feed(const TerminalEvent& event);
  // The next completed event, oldest first.
  std::optional<KeyEvent> take();
  // True while a prefix is held: the caller reads the next event with the
  // ESC delay and feeds delay_over() when none comes.
  bool waiting_for_more() const { return state_ != State::kIdle || utf8_.partial(); }
  // True when what is held is an ESC alone. ncurses hands an ESC over only
  // after its own ESC delay, or together with what follows it: the next
  // event is there at once or not at all, and need not be waited for again.
  bool holds_only_esc() const { return state_ == State::kEsc && !utf8_.partial(); }
  // Between the paste markers. A paste whose end marker never comes is
  // ended by the caller (end_paste) when the input pauses, so that typing
  // after it is typing again.
  bool in_paste() const { return paste_; }
  void end_paste();
  // Byte sequences dropped since the last call (each worth a beep).
  int take_rejected() { return std::exchange(rejected_, 0); }

 private:
  enum class State { kIdle, kEsc, kCsi, kSs3, kX10 };
  void feed_decoded(const TerminalEvent& event);
  void finish_sequence(char final_byte);
  void mouse_report(int button, int x, int y, bool press);
  void add_key(std::optional<BiosKey> key);
  void add_pasted(char32_t c);
  void add_typed(char32_t c);
  void reject();

  State state_ = State::kIdle;
  std::string params_;
  Utf8Reader utf8_;
  int rejected_ = 0;
  bool paste_ = false;
  PasteKeys paste_keys_;
  std::vector<BiosKey> scratch_;
  std::deque<KeyEvent> out_;
};

}  // namespace platform
