#pragma once
// Pasted text as keys. A terminal in bracketed-paste mode sends what the
// user pastes between two markers, so that it can be told from typing; the
// characters in between become the keys that would type them, after the
// forms that word processors and web pages put into text (curly quotes,
// long dashes, the ellipsis, spaces that are no ordinary blank) are turned
// into the plain ones the PC character set and the form's fields have.
// Both back ends use it: the terminal for what is pasted into it, the
// headless one for a key script's <Paste> ... <PasteEnd>.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/bios_keys.h"

namespace platform {

// The plain text a pasted character is written as: "'" for the single
// quotes, "\"" for the double ones, "-" for the dashes and the minus sign,
// "..." for the ellipsis, a blank for the no-break and the other wide or
// narrow spaces, "" for the invisible ones (soft hyphen, zero-width space,
// byte order mark), which are left out. None for a character that is
// pasted as it is typed.
std::optional<std::string_view> plain_form(char32_t c);

// The plain letters of a letter that the PC character set lacks: "l" for
// ł, "s" for ș, "OE" for Œ, "EUR" for the euro sign; empty for every other
// character.
std::string_view plain_letters_of(char32_t c);

// How a character was turned into keys.
enum class Spelling {
  kNone,          // it has no form: no key, the character is dropped
  kAsIs,          // its own key, or the keys of its plain form
  kPlainLetters,  // a letter the PC lacks, as its plain letters (say so)
};

// The keys of a character beyond ASCII, typed or pasted alike: a
// character with a plain form the keys of that form, a character of the
// PC character set its key (with scan code 0, as from the Alt-numpad
// entry), a letter the PC lacks its plain letters.
Spelling keys_beyond_ascii(char32_t c, std::vector<BiosKey>& out);

// The characters of one paste, in order, turned into keys: a line end (CR,
// LF, CR LF, the Unicode line and paragraph separators) is one Enter, a tab
// the Tab key, ASCII its key, and the rest as keys_beyond_ascii says. What
// has no form (other control characters, characters with neither a PC
// form nor plain letters) gives no key.
class PasteKeys {
 public:
  // Appends the keys of the next character.
  Spelling add(char32_t c, std::vector<BiosKey>& out);
  // The paste ended (an LF that follows is a new line end).
  void end() { after_cr_ = false; }

 private:
  bool after_cr_ = false;
};

}  // namespace platform
