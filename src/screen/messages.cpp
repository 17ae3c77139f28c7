#include "screen/messages.h"

#include <string>

namespace screen {

void show_message(Screen& screen, int row, int col, std::string_view text) {
  screen.write_text(row, col, text, kColourMessage);
}

void blank_message(Screen& screen, int row, int col, int count) {
  if (count > 0) screen.write_text(row, col, std::string(static_cast<std::size_t>(count), ' '), kColourBackground);
}

void message_and_wait(Screen& screen, std::string_view text, int blanks) {
  screen.save_window(kStatusRow, 0, kStatusRow, 79);
  screen.write_text(kStatusRow, 0, std::string(static_cast<std::size_t>(blanks), ' '), kColourMessage);
  screen.write_text(kStatusRow, 0, text, kColourMessage);
  screen.keys().get_key();
  screen.restore_window(kStatusRow, 0, kStatusRow, 79);
}

}  // namespace screen
