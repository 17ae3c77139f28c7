#pragma once
// Messages on the bottom lines. Checked allocation is in memory.h, the
// scratch area in scratch_area.h, the claims of shared files in
// file_claims.h.
#include <string_view>

#include "screen/screen.h"

namespace screen {

// Row 23 carries fatal messages and write-error prompts, row 24 status and
// short messages.
inline constexpr int kFatalRow = 23;
inline constexpr int kStatusRow = 24;

// Saves row 24, blanks it (76 blanks in colour 9), writes the text at column
// 0 in colour 9, waits for any key and restores the row. The system's own
// messages blank the whole row (kWholeRow), so that the end of what stood
// there (the field type's word) is not read as part of them.
inline constexpr int kMessageBlanks = 76;
inline constexpr int kWholeRow = 80;
void message_and_wait(Screen& screen, std::string_view text, int blanks = kMessageBlanks);
// The text at (row, col) in colour 9.
void show_message(Screen& screen, int row, int col, std::string_view text);
// count blanks at (row, col) in colour 11.
void blank_message(Screen& screen, int row, int col, int count);

}  // namespace screen
