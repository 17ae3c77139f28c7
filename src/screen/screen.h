#pragma once
// The video and window layer both programs draw with: text at a place in a
// colour number, the current write position and the hardware cursor,
// clearing and scrolling, boxes and dividers, framed windows with a shadow,
// the window save stack, and the help page viewer.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/keys.h"

namespace platform {
class EnvironmentBlock;
class VideoMemory;
}

namespace screen {

// Colour numbers with fixed roles.
inline constexpr int kColourTitle = 0;
inline constexpr int kColourBox = 3;
inline constexpr int kColourPlaceholder = 6;
inline constexpr int kColourMessage = 9;
inline constexpr int kColourBackground = 11;

// The colour table used when no environment block is attached (tests).
const std::array<std::uint8_t, 16>& default_colour_table();

class Screen {
 public:
  static constexpr int kSaveSlots = 4;

  explicit Screen(Keys& keys) : keys_(keys) {}

  Keys& keys() { return keys_; }

  // Where attributes come from: the colour table of this block; null means
  // the launcher's block (platform::block_link()), or the default table.
  void set_colour_block(const platform::EnvironmentBlock* b) { colours_ = b; }
  std::uint8_t attribute(int colour) const;

  // Where the cells go: the machine's video memory (null), or one of the
  // caller's, so that a page can be drawn off the screen (for paper).
  void set_video(platform::VideoMemory* v) { video_ = v; }
  platform::VideoMemory& video() const;

  // Writes the text (up to a zero byte) cell by cell; CR and LF go to the
  // standard output stream instead and their cell is skipped. Text past the
  // right edge continues on the next row. The write position is unchanged.
  void write_text(int row, int col, std::string_view text, int colour);
  void write_centred(int row, std::string_view text, int colour);
  void write_char(int row, int col, std::uint8_t ch, int colour);
  void write_prefix(int row, int col, std::string_view text, int colour, int n);
  void write_format(int row, int col, int colour, const char* format, ...) __attribute__((format(printf, 5, 6)));

  void set_position(int row, int col);
  void move_cursor(int row, int col);
  int position_row() const { return row_; }
  int position_col() const { return col_; }
  void read_cursor(int& row, int& col);
  void put_char(std::uint8_t ch, int colour);
  void fill(int count, std::uint8_t ch, int colour);
  void placeholder(int count);
  void minus_mark() { put_char('-', kColourPlaceholder); }
  void plus_mark() { put_char('+', kColourPlaceholder); }
  void cursor_shape(int first, int last);
  // Marks count cells from (row, col) as a word the dictionary does not
  // know (or clears the mark); characters and attributes stay as they are.
  // Writing a cell clears its mark.
  void mark_unknown_word(int row, int col, int count, bool on);

  void clear_screen(int colour);
  void clear_window(int colour, int top, int left, int bottom, int right);
  // BIOS order: left, top, right, bottom.
  void scroll_window(int left, int top, int right, int bottom, int lines, std::uint8_t attribute);
  // Box order: top, left, bottom, right; all four 0 draws nothing.
  void draw_box(int top, int left, int bottom, int right);
  // Orientation 1 is horizontal (length + 1 cells), anything else vertical
  // (length cells).
  void draw_divider(int row, int col, int orientation, int length);
  void framed_window(int left, int top, int right, int bottom, std::string_view title, int colour);

  // The window save stack: four levels; a fifth save ends the program with
  // "Window Buffer Exceeded" (exit code 1).
  void save_window(int top, int left, int bottom, int right);
  void restore_window(int top, int left, int bottom, int right);
  int window_depth() const { return depth_; }

  // Full-screen viewer of a help page file of 4008-byte pages. A name
  // without drive or directory is looked for in the current directory,
  // then in MASPATH (where the installation keeps FORM.HLP); beeps when
  // there is none. Up and PgUp (and the wheel) turn back a page, Down and
  // PgDn forward; any other key closes it, a click does nothing.
  void show_help_pages(std::string_view file_name, int first_page);

 private:
  struct Slot {
    std::vector<std::uint8_t> cells;
    std::vector<std::uint8_t> marks;
    int cursor_row = 0;
    int cursor_col = 0;
  };
  Keys& keys_;
  const platform::EnvironmentBlock* colours_ = nullptr;
  platform::VideoMemory* video_ = nullptr;
  int row_ = 0;
  int col_ = 0;
  int depth_ = -1;
  std::array<Slot, kSaveSlots> slots_;
};

}  // namespace screen
