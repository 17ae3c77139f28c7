#pragma once
// The PC's text video memory: 25 rows of 80 cells, each a character byte in
// the PC character set followed by an attribute byte, laid out exactly as at
// B800:0000. Core code writes cells directly; nothing reaches the terminal
// until the program waits for a key or ends (see machine.h).
#include <array>
#include <cstdint>

namespace platform {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kVideoBytes = kRows * kCols * 2;

// Marks beside the attributes, which the PC had no room for: a cell's mark
// changes how the back end draws it, never its character or attribute.
// A word the spelling dictionary does not know is underlined.
inline constexpr std::uint8_t kMarkUnknownWord = 0x01;

class VideoMemory {
 public:
  VideoMemory();

  // The raw bytes (character, attribute, character, ...). Writes beyond the
  // last cell are dropped by the accessors below, never past the array.
  std::uint8_t* bytes() { return bytes_.data(); }
  const std::uint8_t* bytes() const { return bytes_.data(); }

  std::uint8_t ch(int row, int col) const;
  std::uint8_t attr(int row, int col) const;
  // Cell by linear index (row * 80 + col); out-of-range indexes are ignored.
  void put(int index, std::uint8_t ch, std::uint8_t attr);
  void put(int row, int col, std::uint8_t ch, std::uint8_t attr) { put(row * kCols + col, ch, attr); }
  void put_char_only(int index, std::uint8_t ch);

  // A cell's marks (kMark...). Writing a cell clears them; a scroll moves
  // them with the cells.
  std::uint8_t mark(int row, int col) const {
    return in_screen(row, col) ? marks_[static_cast<std::size_t>(row * kCols + col)] : 0;
  }
  void set_mark(int row, int col, std::uint8_t marks) {
    if (!in_screen(row, col)) return;
    std::uint8_t& m = marks_[static_cast<std::size_t>(row * kCols + col)];
    if (m == marks) return;
    m = marks;
    touch();
  }

  // Hardware cursor (BIOS page 0). Start line above end line, or bit 5 of
  // the start line set, hides it, as on a VGA.
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  void set_cursor(int row, int col);
  int cursor_start() const { return cursor_start_; }
  int cursor_end() const { return cursor_end_; }
  void set_cursor_shape(int start, int end);
  bool cursor_visible() const;

  std::uint8_t border() const { return border_; }
  void set_border(std::uint8_t colour);

  // BIOS scroll of a rectangle (INT 10h functions 6 and 7): lines > 0 scroll
  // up, lines < 0 scroll down, 0 (or more than the height) clears; new lines
  // take the attribute. Coordinates are clamped to the screen.
  void scroll(int top, int left, int bottom, int right, int lines, std::uint8_t attr);

  // Blanks the whole screen with light grey on black and homes the cursor.
  void reset();

  // Incremented by every change; the back end compares it to decide whether
  // a flush has anything to send.
  std::uint64_t generation() const { return generation_; }
  void touch() { ++generation_; }

 private:
  static bool in_screen(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }

  std::array<std::uint8_t, kVideoBytes> bytes_{};
  std::array<std::uint8_t, kRows * kCols> marks_{};
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  int cursor_start_ = 6;
  int cursor_end_ = 7;
  std::uint8_t border_ = 0;
  std::uint64_t generation_ = 1;
};

}  // namespace platform
