/*
 * Draws text, boxes and windows as character and attribute cells in video memory, turning colour
 * numbers into attributes at the time of writing. put_char and fill work at a stored write
 * position, which set_position, move_cursor and read_cursor change; the other text and box calls
 * are given their place. save_window and restore_window work as a stack and need the same
 * rectangle in both calls, because a slot keeps the cells but not their bounds. The help viewer
 * wraps its key loop in such a pair.
 */
#include "screen/screen.h"

#include <cstdarg>

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "screen/messages.h"

namespace ascii = platform::ascii;

namespace screen {
namespace {

constexpr std::array<std::uint8_t, 16> kDefaultColours = {
    0x1F, 0x1E, 0x30, 0x17, 0x13, 0x3F, 0x70, 0x1F, 0x1B, 0x4F, 0xCF, 0x17, 0x5A, 0x5A, 0x00, 0x5A};

// A page is an 8-byte header and 25 rows of 80 two-byte cells: 8 + 4000 = 4008.
constexpr int kHelpPageBytes = 4008;
// The pages are counted in a 16-bit number: a larger file is no help file.
constexpr std::uint32_t kMostHelpBytes = 32767u * kHelpPageBytes + (kHelpPageBytes - 1);
constexpr int kHelpHeaderBytes = 8;

}  // namespace

const std::array<std::uint8_t, 16>& default_colour_table() { return kDefaultColours; }

platform::VideoMemory& Screen::video() const { return video_ ? *video_ : platform::video(); }

std::uint8_t Screen::attribute(int colour) const {
  const platform::EnvironmentBlock* b = colours_ ? colours_ : platform::block_link();
  if (b) return b->colour_attribute(colour);
  // The mask keeps the index inside the 16 entries: colour 17 reads entry 1, 0x1E.
  return kDefaultColours[colour & 15];
}

void Screen::write_text(int row, int col, std::string_view text, int colour) {
  auto& v = video();
  const std::uint8_t a = attribute(colour);
  // One running cell number lets text flow into the next row: with 80 columns, row 1, column 78 is
  // cell 158, and the third character lands in cell 160, where row 2 starts.
  int cell = row * platform::kCols + col;
  for (char c : text) {
    if (c == 0) break;
    if (c == '\r' || c == '\n') {
      platform::stdout_write(std::string_view(&c, 1));
    } else {
      v.put(cell, static_cast<std::uint8_t>(c), a);
    }
    ++cell;
  }
}

void Screen::write_centred(int row, std::string_view text, int colour) {
  const auto n = text.find('\0');
  const int len = static_cast<int>(n == std::string_view::npos ? text.size() : n);
  // An odd remainder leaves the extra blank on the right: 11 characters start at column 34, with
  // 35 blanks after them.
  write_text(row, (80 - len) / 2, text, colour);
}

void Screen::write_char(int row, int col, std::uint8_t ch, int colour) {
  video().put(row, col, ch, attribute(colour));
}

void Screen::write_prefix(int row, int col, std::string_view text, int colour, int n) {
  // Must come before the cast, which would turn a negative n into a huge count and write the whole
  // text.
  if (n <= 0) return;
  write_text(row, col, text.substr(0, static_cast<std::size_t>(n)), colour);
}

void Screen::write_format(int row, int col, int colour, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string text = ascii::vformat(format, ap);
  va_end(ap);
  write_text(row, col, text, colour);
}

void Screen::set_position(int row, int col) {
  row_ = row;
  col_ = col;
}

void Screen::move_cursor(int row, int col) {
  video().set_cursor(row, col);
  set_position(row, col);
}

// Also moves the write position to the hardware cursor, so a put_char that follows writes there.
void Screen::read_cursor(int& row, int& col) {
  row = video().cursor_row();
  col = video().cursor_col();
  set_position(row, col);
}

// Advances only the stored column; the hardware cursor stays where it is.
void Screen::put_char(std::uint8_t ch, int colour) {
  write_char(row_, col_, ch, colour);
  ++col_;
}

// Leaves the write position at the start of the filled cells, so text can then be written over
// them.
void Screen::fill(int count, std::uint8_t ch, int colour) {
  auto& v = video();
  const std::uint8_t a = attribute(colour);
  const int start = row_ * platform::kCols + col_;
  for (int i = 0; i < count; ++i) v.put(start + i, ch, a);
}

void Screen::placeholder(int count) {
  if (count > 0) fill(count, '_', kColourPlaceholder);
}

void Screen::cursor_shape(int first, int last) { video().set_cursor_shape(first, last); }

void Screen::mark_unknown_word(int row, int col, int count, bool on) {
  auto& v = video();
  for (int c = col; c < col + count; ++c) {
    // Reads the old marks first so that the other mark bits of the cell survive.
    const std::uint8_t marks = v.mark(row, c);
    v.set_mark(row, c, static_cast<std::uint8_t>(on ? marks | platform::kMarkUnknownWord
                                                    : marks & ~platform::kMarkUnknownWord));
  }
}

void Screen::clear_screen(int colour) {
  clear_window(colour, 0, 0, 24, 79);
  move_cursor(0, 0);
}

void Screen::clear_window(int colour, int top, int left, int bottom, int right) {
  const std::uint8_t a = attribute(colour);
  // The border takes the background half of the attribute: 0x1F gives 1.
  video().set_border(static_cast<std::uint8_t>(a >> 4));
  // Zero lines is the BIOS convention for blanking the whole rectangle; framed_window relies on it
  // too.
  video().scroll(top, left, bottom, right, 0, a);
}

void Screen::scroll_window(int left, int top, int right, int bottom, int lines, std::uint8_t a) {
  video().scroll(top, left, bottom, right, lines, a);
}

void Screen::draw_box(int top, int left, int bottom, int right) {
  if (top == 0 && left == 0 && bottom == 0 && right == 0) return;
  write_char(top, left, 218, kColourBox);
  for (int c = left + 1; c < right; ++c) write_char(top, c, 196, kColourBox);
  write_char(top, right, 191, kColourBox);
  write_char(bottom, left, 192, kColourBox);
  for (int c = left + 1; c < right; ++c) write_char(bottom, c, 196, kColourBox);
  write_char(bottom, right, 217, kColourBox);
  for (int r = top + 1; r < bottom; ++r) {
    write_char(r, right, 179, kColourBox);
    write_char(r, left, 179, kColourBox);
  }
}

// The end pieces are tees, meant to be drawn over the sides of a box. A horizontal length is the
// distance to the far end (column 0, length 79 ends at column 79), while a vertical one counts
// rows (row 5, length 10 ends at row 14).
void Screen::draw_divider(int row, int col, int orientation, int length) {
  if (orientation == 1) {
    write_char(row, col, 195, kColourBox);
    for (int c = col + 1; c <= col + length - 1; ++c) write_char(row, c, 196, kColourBox);
    write_char(row, col + length, 180, kColourBox);
  } else {
    write_char(row, col, 194, kColourBox);
    for (int r = row + 1; r <= row + length - 2; ++r) write_char(r, col, 179, kColourBox);
    write_char(row + length - 1, col, 193, kColourBox);
  }
}

void Screen::framed_window(int left, int top, int right, int bottom, std::string_view title, int colour) {
  scroll_window(left, top, right, bottom, 0, attribute(colour));
  draw_box(top, left, bottom, right);
  // The shadow lies one row below and one column right of the window, so it is drawn only where
  // both exist. A save meant to undo the window must cover that extra row and column.
  if (bottom < 24 && right < 79) {
    const std::uint8_t box = attribute(kColourBox);
    // Swaps foreground and background, then clears the top bit and what the shift pushed past the
    // byte: 0x17 becomes 0x71.
    const auto shadow = static_cast<std::uint8_t>(((box << 4) | (box >> 4)) & 0x7F);
    auto& v = video();
    for (int c = left + 1; c <= right; ++c) v.put(bottom + 1, c, ' ', shadow);
    for (int r = top + 1; r <= bottom + 1; ++r) v.put(r, right + 1, ' ', shadow);
  }
  const auto n = title.find('\0');
  const int len = static_cast<int>(n == std::string_view::npos ? title.size() : n);
  // Centres between the window's edges: left 10, right 29 and 6 characters give 10 + 14 / 2 =
  // column 17, with 7 cells on either side.
  if (len > 0) write_text(top + 1, left + (right - len - left + 1) / 2, title, kColourTitle);
}

void Screen::save_window(int top, int left, int bottom, int right) {
  // depth_ is the index of the newest slot and -1 when nothing is saved, so the fourth save uses
  // slot 3 and the fifth throws before it touches slots_.
  if (++depth_ >= kSaveSlots) throw platform::ProgramExit{1, "Window Buffer Exceeded"};
  Slot& s = slots_[depth_];
  // As a side effect the write position moves to the hardware cursor.
  read_cursor(s.cursor_row, s.cursor_col);
  s.cells.clear();
  s.marks.clear();
  const auto& v = video();
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      s.cells.push_back(v.ch(r, c));
      s.cells.push_back(v.attr(r, c));
      s.marks.push_back(v.mark(r, c));
    }
}

void Screen::restore_window(int top, int left, int bottom, int right) {
  // A restore without a matching save changes nothing.
  if (depth_ < 0) return;
  Slot& s = slots_[depth_];
  move_cursor(s.cursor_row, s.cursor_col);
  --depth_;
  auto& v = video();
  std::size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // Stops when the saved cells run out, if the rectangle is larger than the one saved.
      if (i + 2 > s.cells.size()) return;
      v.put(r, c, s.cells[i], s.cells[i + 1]);
      // Writing the cell has just cleared its mark, so only nonzero marks need putting back. There
      // is one mark for every two bytes in cells, hence i / 2.
      if (const std::uint8_t m = s.marks[i / 2]) v.set_mark(r, c, m);
      i += 2;
    }
}

void Screen::show_help_pages(std::string_view file_name, int first_page) {
  save_window(0, 0, 24, 79);
  // A first line after the last one hides the cursor while pages are shown; the call at the end
  // leaves shape 0 to 7, whatever was set before.
  cursor_shape(15, 0);
  platform::dos::File f;
  const std::string found = platform::find_here_or_in_maspath(file_name);
  const bool open = !found.empty() && f.open(found, platform::dos::Mode::kRead);
  if (open && f.size().value_or(0) > kMostHelpBytes) {
    Keys::beep();
    message_and_wait(*this, platform::dos::too_large_message(found, kMostHelpBytes));
  } else if (!open) {
    Keys::beep();
  } else {
    const auto size = f.size().value_or(0);
    // An incomplete last page is not counted: 10000 bytes give 2 pages, numbered 0 and 1.
    const int pages = static_cast<int>(size / kHelpPageBytes);
    int page = first_page > pages ? 0 : first_page;
    std::vector<std::uint8_t> buf(kHelpPageBytes);
    for (;;) {
      // A short read also ends the viewer, so an empty file beeps and closes.
      if (!f.seek(static_cast<std::int64_t>(page) * kHelpPageBytes) ||
          f.read(buf.data(), buf.size()) < buf.size()) {
        Keys::beep();
        break;
      }
      auto& v = video();
      for (int cell = 0; cell < platform::kRows * platform::kCols; ++cell) {
        const std::uint8_t ch = buf[kHelpHeaderBytes + 2 * cell];
        // The low four bits are taken as a colour number, not as an attribute, so help pages
        // follow the current colour table.
        const std::uint8_t colour = buf[kHelpHeaderBytes + 2 * cell + 1] & 0x0F;
        v.put(cell, ch, attribute(colour));
      }
      const std::uint16_t k = keys_.get_input();
      if (k == key::kUp || k == key::kPgUp || k == key::kWheelUp) {
        if (page > 0) --page;
      } else if (k == key::kDown || k == key::kPgDn || k == key::kWheelDown) {
        // On the last page the number stays the same and the page is read and drawn again, as
        // after a click.
        if (page < pages - 1) ++page;
      } else if (k != key::kClick) {
        break;
      }
    }
    f.close();
  }
  restore_window(0, 0, 24, 79);
  cursor_shape(0, 7);
}

}  // namespace screen
