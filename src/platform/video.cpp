/*
 * Holds the text screen as character and attribute pairs with a parallel array of marks, and drops
 * writes that fall outside it. Cell writes and scrolls keep both arrays in step: a written or
 * blanked cell loses its marks, a copied one takes them along. Every change made here ends in
 * touch(), which moves generation() on; code that writes through bytes() has to call touch()
 * itself.
 */
#include "platform/video.h"

#include <algorithm>

namespace platform {

VideoMemory::VideoMemory() { reset(); }

// The cursor shape and the border colour keep their values.
void VideoMemory::reset() {
  for (int i = 0; i < kRows * kCols; ++i) {
    bytes_[2 * i] = ' ';
    bytes_[2 * i + 1] = 0x07;
  }
  marks_.fill(0);
  cursor_row_ = 0;
  cursor_col_ = 0;
  touch();
}

std::uint8_t VideoMemory::ch(int row, int col) const {
  // Only the linear index is checked: row 0, column 80 gives 80, which is row 1, column 0.
  const int i = row * kCols + col;
  return (i >= 0 && i < kRows * kCols) ? bytes_[2 * i] : ' ';
}

std::uint8_t VideoMemory::attr(int row, int col) const {
  const int i = row * kCols + col;
  return (i >= 0 && i < kRows * kCols) ? bytes_[2 * i + 1] : 0x07;
}

void VideoMemory::put(int index, std::uint8_t c, std::uint8_t a) {
  if (index < 0 || index >= kRows * kCols) return;
  bytes_[2 * index] = c;
  bytes_[2 * index + 1] = a;
  marks_[static_cast<std::size_t>(index)] = 0;
  touch();
}

void VideoMemory::put_char_only(int index, std::uint8_t c) {
  if (index < 0 || index >= kRows * kCols) return;
  bytes_[2 * index] = c;
  marks_[static_cast<std::size_t>(index)] = 0;
  touch();
}

void VideoMemory::set_cursor(int row, int col) {
  cursor_row_ = row;
  cursor_col_ = col;
  touch();
}

void VideoMemory::set_cursor_shape(int start, int end) {
  cursor_start_ = start;
  cursor_end_ = end;
  touch();
}

bool VideoMemory::cursor_visible() const {
  if (cursor_start_ & 0x20) return false;
  if ((cursor_start_ & 0x1F) > (cursor_end_ & 0x1F)) return false;
  return cursor_row_ >= 0 && cursor_row_ < kRows && cursor_col_ >= 0 && cursor_col_ < kCols;
}

void VideoMemory::set_border(std::uint8_t colour) {
  border_ = colour;
  touch();
}

void VideoMemory::scroll(int top, int left, int bottom, int right, int lines, std::uint8_t a) {
  top = std::clamp(top, 0, kRows - 1);
  bottom = std::clamp(bottom, 0, kRows - 1);
  left = std::clamp(left, 0, kCols - 1);
  right = std::clamp(right, 0, kCols - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // No row would survive such a scroll, so it becomes a clear, and the loops below stay inside the
  // rectangle.
  if (lines == 0 || lines >= height || -lines >= height) lines = 0;
  auto blank_row = [&](int r) {
    for (int c = left; c <= right; ++c) {
      bytes_[2 * (r * kCols + c)] = ' ';
      bytes_[2 * (r * kCols + c) + 1] = a;
      marks_[static_cast<std::size_t>(r * kCols + c)] = 0;
    }
  };
  auto copy_row = [&](int from, int to) {
    for (int c = left; c <= right; ++c) {
      bytes_[2 * (to * kCols + c)] = bytes_[2 * (from * kCols + c)];
      bytes_[2 * (to * kCols + c) + 1] = bytes_[2 * (from * kCols + c) + 1];
      marks_[static_cast<std::size_t>(to * kCols + c)] = marks_[static_cast<std::size_t>(from * kCols + c)];
    }
  };
  if (lines == 0) {
    for (int r = top; r <= bottom; ++r) blank_row(r);
  } else if (lines > 0) {
    for (int r = top; r + lines <= bottom; ++r) copy_row(r + lines, r);
    for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r);
  } else {
    const int n = -lines;
    // Scrolling down overwrites lower rows, so the copy starts at the bottom.
    for (int r = bottom; r - n >= top; --r) copy_row(r - n, r);
    for (int r = top; r < top + n; ++r) blank_row(r);
  }
  touch();
}

}  // namespace platform
