#pragma once
// The console teletype: DOS standard output and console output on the PC
// went to the same screen through the BIOS teletype. A character lands at
// the cursor with the attribute already in that cell and the cursor moves
// on; CR, LF, BS and BEL act; the screen scrolls up at the bottom.
#include <string_view>

namespace platform {

// BIOS teletype output of one character.
void tty_put(char ch);
// Raw console output of bytes (no translation).
void console_write(std::string_view bytes);
// C standard output in text mode: "\n" becomes CR LF, as DOS wrote it.
void stdout_write(std::string_view text);
// printf-style text to standard output (text mode).
void stdout_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
