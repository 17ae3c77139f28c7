/*
 * Writes text to the PC screen one character at a time. Everything goes through tty_put, which
 * reads the cursor from video(), acts on the character and stores the cursor back, so strings of
 * any length wrap and scroll alike.
 */
#include "platform/console.h"

#include <cstdarg>

#include "text/ascii.h"
#include "platform/machine.h"

namespace platform {

void tty_put(char c) {
  auto& v = video();
  int row = v.cursor_row();
  int col = v.cursor_col();
  const auto ch = static_cast<unsigned char>(c);
  switch (ch) {
    case '\r':
      col = 0;
      break;
    case '\n':
      ++row;
      break;
    case '\b':
      if (col > 0) --col;
      break;
    case '\a':
      bell();
      return;
    default:
      v.put_char_only(row * kCols + col, ch);
      // Wraps as soon as the last column is filled, so the cursor never rests past the row's end.
      if (++col >= kCols) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row >= kRows) {
    // The new line takes the attribute of the cell at the cursor, as the
    // BIOS does.
    v.scroll(0, 0, kRows - 1, kCols - 1, 1, v.attr(kRows - 1, col < kCols ? col : 0));
    row = kRows - 1;
  }
  v.set_cursor(row, col);
}

void console_write(std::string_view bytes) {
  for (char c : bytes) tty_put(c);
}

void stdout_write(std::string_view text) {
  for (char c : text) {
    if (c == '\n') tty_put('\r');
    tty_put(c);
  }
}

void stdout_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  stdout_write(ascii::vformat(format, ap));
  va_end(ap);
}

}  // namespace platform
