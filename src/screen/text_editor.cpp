#include "screen/text_editor.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/envblock.h"
#include "platform/program_exit.h"
#include "platform/video.h"

namespace ascii = platform::ascii;

namespace screen {
namespace {

constexpr int kColourStatus = 1;
constexpr int kColourMark = 5;
constexpr int kColourText = 7;
constexpr int kColourOverrun = 9;
constexpr int kLastColumn = 79;
constexpr int kFrameColumn = 79;  // the right side of every page's frame
// An addendum line's text holds 80 bytes: 79 characters and the NUL.
constexpr int kAddendumLineRoom = 79;
constexpr int kDateLength = 8;

bool breaks_word(char c) { return c == ' ' || c == '-'; }
bool is_typed_character(std::uint16_t key) { return key >= 0x20 && key <= 0x7E; }

TextEditor::Date host_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace

bool TextArea::covers(int r, int c) const {
  const auto on = [&](int at_row, int at_col, int cells) { return cells > 0 && r == at_row && c >= at_col && c < at_col + cells; };
  int next_row = row + 1;
  if (first_part < first_length) {
    if (on(row, column, first_part) || on(row + 1, continuation_column, first_length - first_part)) return true;
    next_row = row + 2;
  } else if (on(row, column, first_length)) {
    return true;
  }
  // The continuation lines, a row each, until the capacity is used up.
  for (int remaining = capacity - first_length; remaining > 0 && continuation_width > 0 && next_row <= r; ++next_row) {
    const int cells = std::min<int>(continuation_width, remaining);
    if (on(next_row, continuation_column, cells)) return true;
    remaining -= cells;
  }
  return false;
}

TextEditor::TextEditor(Screen& screen, platform::EnvironmentBlock& block) : screen_(screen), block_(block) {}

// ---- zone table --------------------------------------------------------

void TextEditor::SCREEN_CONVERT(const TextArea& a) {
  const std::array<Zone, kZoneEntries> previous = zones_;
  const int previous_count = zone_count_;
  capacity_ = a.capacity;
  area_ = a;
  zones_ = {};
  Zone& z0 = zones_[0];
  int next_row;
  if (a.first_part < a.first_length) {
    z0.row1 = a.row;
    z0.column1 = a.column;
    z0.length1 = a.first_part;
    z0.row2 = static_cast<std::uint8_t>(a.row + 1);
    z0.column2 = a.continuation_column;
    z0.length2 = static_cast<std::int16_t>(a.first_length - a.first_part);
    next_row = a.row + 2;
  } else {
    z0.row1 = a.row;
    z0.column1 = a.column;
    z0.row2 = a.row;
    z0.column2 = a.column;
    z0.length2 = a.first_length;
    next_row = a.row + 1;
  }
  right_edge_ = a.continuation_column + a.continuation_width + 1;

  int remaining = a.capacity - (z0.length1 + z0.length2);
  int count = 1;
  while (remaining > 0) {
    if (count + 1 >= kZoneEntries) throw platform::ProgramExit{2, "SCREEN_CONVERT: Text field too large"};
    Zone& z = zone_entry(count);
    const int width = std::max(0, static_cast<int>(a.continuation_width));
    z.row1 = static_cast<std::uint8_t>(next_row);
    z.column1 = a.continuation_column;
    z.length1 = static_cast<std::int16_t>(std::min(width, remaining));
    remaining -= z.length1;
    z.row2 = static_cast<std::uint8_t>(next_row + 1);
    z.column2 = a.continuation_column;
    z.length2 = static_cast<std::int16_t>(std::min(width, std::max(0, remaining)));
    remaining -= z.length2;
    next_row += 2;
    ++count;
  }
  zone_count_ = count;

  // The same field converted again still shows what was drawn in it, a
  // stretch or hyphen beyond its cells included; keep that so the next
  // drawing blanks it. Another field starts from its empty cells.
  bool same_field = previous_count == count;
  for (int k = 0; same_field && k < count; ++k) {
    const Zone& p = previous[static_cast<std::size_t>(k)];
    const Zone& q = zone(k);
    same_field = p.row1 == q.row1 && p.column1 == q.column1 && p.length1 == q.length1 && p.row2 == q.row2 &&
                 p.column2 == q.column2 && p.length2 == q.length2;
  }
  if (!same_field) shown_ = {};
  first_index_ = {};
  place_.fill(Place{});
  cursor_ = 0;
  end_place_ = first_cell();
  pending_ = false;
  stale_from_ = kNothingStale;
  current_ = true;
}

int TextEditor::seg_row(int z, int s) const {
  const Zone& zn = zone(z);
  return s == 1 ? zn.row1 : zn.row2;
}
int TextEditor::seg_col(int z, int s) const {
  const Zone& zn = zone(z);
  return s == 1 ? zn.column1 : zn.column2;
}
int TextEditor::seg_len(int z, int s) const {
  const Zone& zn = zone(z);
  return s == 1 ? zn.length1 : zn.length2;
}

// Where a word that runs on is broken with a hyphen. A field of one zone
// has no right edge of its own; the column before the page's frame stands
// in for it, so that a long word never runs over the frame or off the row.
int TextEditor::edge() const { return zone_count_ > 1 ? std::min(right_edge_, kLastColumn) : kFrameColumn - 1; }

TextEditor::Place TextEditor::first_cell() const {
  const Zone& z0 = zones_[0];
  return z0.length1 > 0 ? Place{0, 1, z0.column1} : Place{0, 2, z0.column2};
}

TextEditor::Place TextEditor::last_cell() const {
  if (zone_count_ == 0) return first_cell();
  const int z = zone_count_ - 1;
  const Zone& zn = zone(z);
  if (zn.length2 > 0) return Place{z, 2, zn.column2 + zn.length2 - 1};
  return Place{z, 1, zn.column1 + std::max(0, zn.length1 - 1)};
}

int TextEditor::shown_length() const {
  const int n = static_cast<int>(text_.size());
  for (int i = 0; i < n; ++i)
    if (!is_shown(place_at(i))) return i;
  return n;
}

TextEditor::Place TextEditor::place_of(int index) const {
  if (index < static_cast<int>(text_.size())) return place_at(std::max(0, index));
  return end_place_;
}

// ---- drawing -----------------------------------------------------------

int TextEditor::colour_at(int z, int s, int offset, int index) const {
  if (index == marks_[0] || index == marks_[1]) return kColourMark;
  if (s == 2 && offset >= zone(z).length2 - zone(z).stretch)
    return kColourOverrun;
  return kColourText;
}

void TextEditor::put_cell(int z, int s, int col, std::uint8_t ch, int colour) {
  if (col < 0 || col > kLastColumn) return;
  screen_.write_char(seg_row(z, s), col, ch, colour);
}

void TextEditor::blank_cell(int z, int s, int offset) {
  if (offset < seg_len(z, s))
    put_cell(z, s, seg_col(z, s) + offset, '_', kColourPlaceholder);
  else
    put_cell(z, s, seg_col(z, s) + offset, ' ', kColourBackground);
}

// A segment now shows text in its first `extent` cells; whatever it showed
// beyond them before (or this pass drew there, up to drawn_to) is blanked.
void TextEditor::finish_segment(int z, int s, int extent, int drawn_to) {
  int& shown = shown_cells(z, s);
  const int to = std::max(shown, drawn_to);
  for (int off = extent; off < to; ++off) blank_cell(z, s, off);
  shown = extent;
}

// The text ended in segment s of zone z: everything after it up to the
// last cell that showed text is blanked.
void TextEditor::blank_after(int z, int s) {
  if (s == 1) {
    finish_segment(z, 2, 0, 0);
    zone_entry(z).overrun = 0;
  }
  for (int k = z + 1; k < zone_count_; ++k) {
    finish_segment(k, 1, 0, 0);
    finish_segment(k, 2, 0, 0);
    Zone& zn = zone_entry(k);
    zn.stretch = 0;
    zn.overrun = 0;
    zn.hyphen_shown = 0;
  }
}

// Where a redraw for an edit at `index` starts: the character's cell, or
// that of the nearest character before it that is on screen. A redraw cut
// short by typeahead is completed first when the index lies beyond it.
TextEditor::Place TextEditor::start_place(int& index) {
  if (pending_ && index >= pending_index_) finish_pending();
  Place p = place_of(index);
  if (p.zone >= 0) return p;
  while (index > 0) {
    --index;
    p = place_at(index);
    if (is_shown(p)) return p;
  }
  index = 0;
  return first_cell();
}

// Text changed at `index` where nothing shows: nothing from there on shows.
void TextEditor::mark_past_from(int index) {
  const Place past{zone_count_, 2, 0};
  for (int k = std::max(0, index); k < static_cast<int>(text_.size()); ++k) place_at(k) = past;
  end_place_ = past;
}

void TextEditor::redraw_from(int index, Pass pass, bool may_yield) {
  const Place p = start_place(index);
  draw_from(index, p, pass, 0, 0, may_yield);
}

// A drawing pass under way: the next character and its cell, where the
// pass began, what was just typed, and the lowest index the pass left out
// of date.
struct TextEditor::Walk {
  int i = 0;
  int z = 0;
  int s = 1;
  int col = 0;
  int first_zone = 0;
  int first_seg = 1;
  Pass pass = Pass::kFull;
  int typed_begin = 0;
  int typed_end = 0;
  int stale = kNothingStale;
};

// Draws the text from `start`, whose cell is p, to its end: segment 1 of a
// zone, then its segment 2, then the next zone, wrapping words as it goes.
// Characters in [typed_begin, typed_end) were just typed: they always wrap
// by the full rules. A quick pass lets the other characters of the first
// row run past their wrap point rather than re-wrap everything below. With
// may_yield the pass stops at a row boundary past the cursor when a key is
// waiting; the rest is drawn later.
void TextEditor::draw_from(int start, Place p, Pass pass, int typed_begin, int typed_end, bool may_yield) {
  if (pending_ && start > pending_index_) finish_pending();
  pending_ = false;
  screen_.cursor_shape(15, 0);
  const int n = static_cast<int>(text_.size());
  Walk w{.i = start, .z = p.zone, .s = p.seg, .col = p.col, .pass = pass,
         .typed_begin = typed_begin, .typed_end = typed_end};
  if (w.z >= 0 && w.z < zone_count_ && w.s == 1 && zone(w.z).length1 == 0) {
    w.s = 2;
    w.col = zone(w.z).column2;
  }
  w.first_zone = w.z;
  w.first_seg = w.s;

  for (;;) {
    if (w.z < 0 || w.z >= zone_count_) {
      mark_past_from(w.i);
      break;
    }
    const Zone& zn = zone(w.z);
    if (w.s == 1 && zn.length1 == 0) {
      w.s = 2;
      w.col = zn.column2;
    }
    const int sc = seg_col(w.z, w.s);
    const bool at_start = w.col == sc;
    if (at_start && (w.z != w.first_zone || w.s != w.first_seg) && may_yield && w.i > cursor_ &&
        screen_.keys().key_available()) {
      pending_ = true;
      pending_index_ = w.i;
      pending_place_ = Place{w.z, w.s, w.col};
      w.stale = std::min(w.stale, w.i);
      break;
    }
    if (w.s == 2 && at_start && zn.length2 - zn.stretch <= 0) {
      // No room left in this segment: the text goes on in the next zone.
      zone_entry(w.z).overrun = 0;
      finish_segment(w.z, 2, 0, 0);
      next_zone(w);
      continue;
    }
    if (at_start) first_index(w.z, w.s) = w.i;
    if (w.i >= n) {
      end_of_text(w);
      break;
    }

    const char ch = char_at(w.i);
    put_cell(w.z, w.s, w.col, static_cast<std::uint8_t>(ch), colour_at(w.z, w.s, w.col - sc, w.i));
    place_at(w.i) = Place{w.z, w.s, w.col};
    ++w.col;
    ++w.i;
    if (w.s == 1)
      run_on_in_segment1(w, ch);
    else
      wrap_in_segment2(w, ch);
  }

  if (start <= stale_from_)
    stale_from_ = w.stale;
  else
    stale_from_ = std::min(stale_from_, w.stale);
  current_ = stale_from_ == kNothingStale;
  mark_words(start, w.i, true);
  for (const int m : marks_)
    if (m == n) repaint_index(m);
  place_hardware_cursor();
  screen_.cursor_shape(0, 7);
}

void TextEditor::next_zone(Walk& w) {
  ++w.z;
  w.s = 1;
  w.col = w.z < zone_count_ ? zone(w.z).column1 : 0;
}

// The text ends in the walk's cell: the segment shows it up to there, and
// everything after it is blanked.
void TextEditor::end_of_text(Walk& w) {
  Zone& zn = zone_entry(w.z);
  const int extent = w.col - seg_col(w.z, w.s);
  if (w.s == 1) {
    zn.stretch = static_cast<std::int16_t>(std::max(0, w.col - zn.column1 - zn.length1));
    zn.hyphen_shown = 0;
  } else {
    zn.overrun = static_cast<std::int16_t>(std::max(0, extent - (zn.length2 - zn.stretch)));
  }
  finish_segment(w.z, w.s, extent, extent);
  blank_after(w.z, w.s);
  end_place_ = Place{w.z, w.s, w.col};
  // Behind the last nominal cell of the last zone there is no room.
  if (w.z == zone_count_ - 1 && w.s == 2 && extent >= zn.length2 - zn.stretch) end_place_ = Place{zone_count_, 2, 0};
}

// Segment 1's rule: the word that reaches the segment's end runs on (the
// stretch) until a blank or hyphen ends it, or the right edge breaks it
// with a hyphen; then the text goes on in segment 2.
void TextEditor::run_on_in_segment1(Walk& w, char ch) {
  Zone& zn = zone_entry(w.z);
  const int nominal_end = zn.column1 + zn.length1;
  if (w.col < nominal_end) return;
  int hyphen = 0;
  if (!breaks_word(ch)) {
    if (w.col < edge()) {
      zn.stretch = static_cast<std::int16_t>(w.col - nominal_end);
      return;
    }
    put_cell(w.z, 1, w.col, '-', kColourPlaceholder);
    hyphen = 1;
  }
  zn.stretch = static_cast<std::int16_t>(w.col - nominal_end);
  zn.hyphen_shown = static_cast<std::uint8_t>(hyphen);
  const int extent = w.col - seg_col(w.z, 1) + hyphen;
  finish_segment(w.z, 1, extent, extent);
  w.s = 2;
  w.col = zn.column2;
}

// Segment 2's rule: it holds its nominal cells less the stretch of segment
// 1; at the wrap point the text breaks (by the quick rule on the row a quick
// pass began on, else by the full rule) and goes on in the next zone.
void TextEditor::wrap_in_segment2(Walk& w, char ch) {
  Zone& zn = zone_entry(w.z);
  const int sc = seg_col(w.z, 2);
  const int room = zn.length2 - zn.stretch;
  if (w.col < zn.column2 + room + 1) return;
  const int drawn = w.i - 1;
  const bool typed = drawn >= w.typed_begin && drawn < w.typed_end;
  const bool quick_row = w.pass == Pass::kQuick && w.z == w.first_zone && w.first_seg == 2 && !typed;
  int brk = w.i;
  if (quick_row) {
    if (!quick_break(w, ch, brk)) return;
  } else {
    brk = full_break(w);
  }
  const int extent = brk < w.i ? place_at(brk).col - sc : w.col - sc;
  zn.overrun = static_cast<std::int16_t>(std::max(0, extent - room));
  finish_segment(w.z, 2, extent, w.col - sc);
  w.i = brk;
  next_zone(w);
}

// The quick rule: a word that reaches the wrap point keeps running past its
// row (false: the walk goes on; a full redraw wraps it later). At the right
// edge the rest of the word is left out of this row and the text goes on
// after the next blank, as it stood before.
bool TextEditor::quick_break(Walk& w, char ch, int& brk) {
  brk = w.i;
  if (breaks_word(ch)) return true;
  const int drawn = w.i - 1;
  if (w.col < edge()) {
    Zone& zn = zone_entry(w.z);
    zn.overrun = static_cast<std::int16_t>(w.col - seg_col(w.z, 2) - (zn.length2 - zn.stretch));
    w.stale = std::min(w.stale, drawn);
    return false;
  }
  const int n = static_cast<int>(text_.size());
  int k = w.i;
  while (k < n && char_at(k) != ' ') ++k;
  brk = k < n ? k + 1 : n;
  for (int h = w.i; h < brk; ++h) place_at(h) = Place{-1, 2, 0};
  w.stale = std::min(w.stale, drawn);
  return true;
}

// The full rule: the break moves back to the last blank or hyphen among the
// ten characters before, within this segment; a first word without one
// moves to the next zone as a whole.
int TextEditor::full_break(const Walk& w) const {
  const int lo = std::max(first_index(w.z, 2), w.i - 10);
  for (int j = w.i - 1; j >= lo; --j)
    if (breaks_word(char_at(j))) return j + 1;
  if (lo == 0 && w.z + 1 < zone_count_) return 0;
  return w.i;
}

void TextEditor::finish_pending() {
  if (!pending_) return;
  pending_ = false;
  draw_from(pending_index_, pending_place_, Pass::kFull, 0, 0, false);
}

// Movement needs the display as it would be after a full redraw.
void TextEditor::complete_display() {
  if (current_ && !pending_) return;
  redraw_from(std::min(cursor_, stale_from_), Pass::kFull, false);
}

void TextEditor::redraw(bool full) { redraw_from(cursor_, full ? Pass::kFull : Pass::kQuick, false); }

void TextEditor::INIT_TEXT(std::string_view value) {
  if (const auto nul = value.find('\0'); nul != std::string_view::npos) value = value.substr(0, nul);
  if (value.size() > static_cast<std::size_t>(kLongestStart))
    throw platform::ProgramExit{2, "INIT_TEXT: String too long"};
  text_.assign(value);
  cursor_ = 0;
  marks_ = {-1, -1};
  held_word_ = false;
  pending_ = false;
  stale_from_ = kNothingStale;
  draw_from(0, first_cell(), Pass::kFull, 0, 0, false);
}

void TextEditor::clear_display() {
  for (int z = 0; z < zone_count_; ++z) {
    for (int s = 1; s <= 2; ++s) {
      int& shown = shown_cells(z, s);
      const int to = std::max(seg_len(z, s), shown);
      for (int off = 0; off < to; ++off) blank_cell(z, s, off);
      shown = 0;
    }
    Zone& zn = zone_entry(z);
    zn.stretch = 0;
    zn.overrun = 0;
    zn.hyphen_shown = 0;
  }
  place_.fill(Place{});
  end_place_ = first_cell();
  cursor_ = 0;
  pending_ = false;
  stale_from_ = text_.empty() ? kNothingStale : 0;
  current_ = text_.empty();
  place_hardware_cursor();
}

void TextEditor::repaint_index(int index) {
  if (index < 0 || zone_count_ == 0) return;
  const int n = static_cast<int>(text_.size());
  if (index < n) {
    const Place p = place_at(index);
    if (!is_shown(p)) return;
    const int off = p.col - seg_col(p.zone, p.seg);
    put_cell(p.zone, p.seg, p.col, static_cast<std::uint8_t>(char_at(index)),
             colour_at(p.zone, p.seg, off, index));
    mark_words(index, index + 1, true);
  } else if (index == n && is_shown(end_place_)) {
    const int off = end_place_.col - seg_col(end_place_.zone, end_place_.seg);
    if (index == marks_[0] || index == marks_[1])
      put_cell(end_place_.zone, end_place_.seg, end_place_.col, '_', kColourMark);
    else
      blank_cell(end_place_.zone, end_place_.seg, off);
  }
}

void TextEditor::set_scrap_mark(int which, int index) {
  int& mark = marks_[static_cast<std::size_t>(which & 1)];
  const int old = mark;
  mark = index;
  repaint_index(old);
  repaint_index(index);
}

void TextEditor::clear_scrap_marks() {
  set_scrap_mark(0, -1);
  set_scrap_mark(1, -1);
}

// ---- cursor ------------------------------------------------------------

bool TextEditor::cursor_cell(int& row, int& col) const {
  if (zone_count_ == 0) return false;
  Place p = place_of(cursor_);
  bool shown = true;
  if (p.zone < 0) {
    // Left out of its row by a quick redraw: behind the last character shown.
    p = first_cell();
    for (int j = cursor_ - 1; j >= 0; --j) {
      const Place q = place_at(j);
      if (is_shown(q)) {
        p = Place{q.zone, q.seg, q.col + 1};
        break;
      }
    }
  } else if (is_past(p)) {
    p = last_cell();
    shown = false;
  }
  row = seg_row(p.zone, p.seg);
  col = std::min(p.col, kLastColumn);
  return shown;
}

bool TextEditor::cursor_shown() const {
  int row = 0;
  int col = 0;
  return cursor_cell(row, col);
}

int TextEditor::cursor_row() const {
  int row = 0;
  int col = 0;
  cursor_cell(row, col);
  return row;
}

int TextEditor::cursor_column() const {
  int row = 0;
  int col = 0;
  cursor_cell(row, col);
  return col;
}

void TextEditor::place_hardware_cursor() {
  int row = 0;
  int col = 0;
  if (zone_count_ == 0) return;
  cursor_cell(row, col);
  screen_.move_cursor(row, col);
}

void TextEditor::move_to(int index) {
  cursor_ = std::clamp(index, 0, static_cast<int>(text_.size()));
  place_hardware_cursor();
}

int TextEditor::last_reachable() const {
  int k = static_cast<int>(text_.size());
  while (k > 0 && is_past(place_of(k))) --k;
  return k;
}

void TextEditor::move_left() {
  if (cursor_ > 0) --cursor_;
}

void TextEditor::move_right() {
  if (cursor_ < static_cast<int>(text_.size()) && !is_past(place_of(cursor_ + 1))) ++cursor_;
}

void TextEditor::move_up() {
  Place start = place_of(cursor_);
  if (!is_shown(start)) start = last_cell();
  const int row = seg_row(start.zone, start.seg);
  int k = cursor_;
  while (k > 0) {
    --k;
    const Place q = place_of(k);
    if (!is_shown(q)) continue;
    const int r = seg_row(q.zone, q.seg);
    if (r <= row - 2) {
      ++k;
      break;
    }
    if (r == row - 1 && q.col <= start.col) break;
  }
  cursor_ = k;
}

void TextEditor::move_down() {
  const Place start = place_of(cursor_);
  if (!is_shown(start)) return;
  const int row = seg_row(start.zone, start.seg);
  const int n = static_cast<int>(text_.size());
  int k = cursor_;
  while (k < n) {
    const Place q = place_of(k + 1);
    if (!is_shown(q)) break;
    ++k;
    const int r = seg_row(q.zone, q.seg);
    if (r >= row + 2) {
      --k;
      break;
    }
    if (r == row + 1 && q.col >= start.col) break;
  }
  cursor_ = k;
}

void TextEditor::move_end() { cursor_ = last_reachable(); }

void TextEditor::word_left() {
  int k = cursor_;
  while (k > 0 && char_at(k - 1) == ' ') --k;
  while (k > 0 && char_at(k - 1) != ' ') --k;
  cursor_ = k;
}

void TextEditor::word_right() {
  const int n = static_cast<int>(text_.size());
  int k = cursor_;
  while (k < n && char_at(k) != ' ') ++k;
  while (k < n && char_at(k) == ' ') ++k;
  cursor_ = std::min(k, last_reachable());
}

// ---- modes -------------------------------------------------------------

bool TextEditor::insert_mode() const { return block_.setting(platform::settings::kInsertMode) != 0; }

void TextEditor::set_insert_mode(bool on) { block_.setting(platform::settings::kInsertMode) = on ? 1 : 0; }

void TextEditor::start_tab_entry(bool decimal) {
  tab_count_ = 1;
  decimal_ = decimal;
}

void TextEditor::show_insert_state(bool at_start) {
  const bool on = insert_mode();
  const char* text = at_start ? (on ? " INSERT  " : "OVERTYPE ") : (on ? " INSERT " : "OVERTYPE");
  screen_.write_text(kStatusRow, kStatusColumn, text, kColourStatus);
}

void TextEditor::show_addendum_status() {
  screen_.write_format(window_.top, window_.left + 5, kColourStatus, "Column: %2d", cursor_);
  if (ruler_ >= 0) {
    std::string ruler = text_.substr(0, 78);
    ruler.resize(78, static_cast<char>(kRulerBlank));
    screen_.write_text(window_.top + 1, window_.left + 1, ruler, kColourStatus);
  }
  const int col = window_.right - 9;
  if (tab_count_ > 0) {
    screen_.write_text(window_.bottom, col, decimal_ ? "Decimal" : "Right", kColourStatus);
  } else if (tab_count_ == -1) {
    screen_.set_position(window_.bottom, col);
    screen_.fill(7, 0xC4, kColourBox);
    tab_count_ = 0;
    decimal_ = false;
  }
}

// ---- editing -----------------------------------------------------------

void TextEditor::type_character(std::uint8_t ch) {
  int from = cursor_;
  const Place p = start_place(from);
  // Past the last zone a key is inserted at the cursor, in overtype mode
  // too: nothing shows there that it could overtype.
  const bool grows = insert_mode() || cursor_ >= static_cast<int>(text_.size()) || is_past(place_of(cursor_));
  if (grows && cursor_ > kLongestEdit) {
    Keys::beep();
    return;
  }
  if (grows) {
    text_.insert(static_cast<std::size_t>(cursor_), 1, static_cast<char>(ch));
    if (text_.size() > static_cast<std::size_t>(kLongestEdit)) text_.resize(static_cast<std::size_t>(kLongestEdit));
  } else {
    text_[static_cast<std::size_t>(cursor_)] = static_cast<char>(ch);
  }
  const int typed = cursor_;
  cursor_ = std::min(cursor_ + 1, static_cast<int>(text_.size()));
  if (is_past(p)) {
    // Nothing of it shows. A full form field may overflow into its
    // addendum section.
    mark_past_from(from);
    if (policy_->form_field && hooks_ && block_.setting(platform::settings::kAddendumOverflow) != 0 &&
        hooks_->field_has_addendum())
      hooks_->visit_addendum(*this);
    return;
  }
  draw_from(from, p, Pass::kQuick, typed, typed + 1, true);
}

void TextEditor::type_on_ruler(std::uint8_t ch) {
  ch = ascii::upper(ch);
  if (ch != 'L' && ch != 'D' && ch != 'R') return;
  const int n = static_cast<int>(text_.size());
  if (cursor_ >= n && n >= capacity_) return;  // a ruler line never grows past its cells
  int from = cursor_;
  const Place p = start_place(from);
  if (cursor_ < n)
    text_[static_cast<std::size_t>(cursor_)] = static_cast<char>(ch);
  else
    text_.push_back(static_cast<char>(ch));
  const int typed = cursor_;
  ++cursor_;
  if (is_past(p))
    mark_past_from(from);
  else
    draw_from(from, p, Pass::kQuick, typed, typed + 1, true);
}

// Right or decimal tab entry: the key takes the place of the blank n cells
// back, so the entry grows to the left and stays just before the stop.
bool TextEditor::type_in_tab_entry(std::uint8_t ch) {
  const int n = static_cast<int>(text_.size());
  const int k = cursor_ - tab_count_;
  if (k < 0 || k >= n || char_at(k) != ' ' || (decimal_ && ch == '.')) {
    tab_count_ = -1;
    return false;
  }
  int from = k;
  const Place p = start_place(from);
  text_.erase(static_cast<std::size_t>(k), 1);
  text_.insert(static_cast<std::size_t>(cursor_ - 1), 1, static_cast<char>(ch));
  ++tab_count_;
  if (is_past(p))
    mark_past_from(from);
  else
    draw_from(from, p, Pass::kQuick, k, cursor_, true);
  return true;
}

void TextEditor::erase_range(int from, int count) {
  const int n = static_cast<int>(text_.size());
  if (from < 0 || from >= n || count <= 0) return;
  count = std::min(count, n - from);
  int start = from;
  const Place p = start_place(start);
  text_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
  if (is_past(p))
    mark_past_from(start);
  else
    draw_from(start, p, Pass::kQuick, 0, 0, true);
}

void TextEditor::backspace() {
  const int n = static_cast<int>(text_.size());
  if (cursor_ == 0) return;
  if (policy_->ruler) {
    --cursor_;
    blank_ruler_cell();
    return;
  }
  if (tab_count_ > 0) {
    // The entry loses its last character and keeps its right end.
    --tab_count_;
    if (cursor_ <= n) {
      const int at = std::max(0, cursor_ - tab_count_);
      int from = std::min(cursor_ - 1, at);
      const Place p = start_place(from);
      text_.erase(static_cast<std::size_t>(cursor_ - 1), 1);
      text_.insert(std::min(static_cast<std::size_t>(at), text_.size()), 1, ' ');
      if (is_past(p))
        mark_past_from(from);
      else
        draw_from(from, p, Pass::kQuick, 0, 0, true);
    }
    if (tab_count_ == 0) tab_count_ = -1;
    return;
  }
  --cursor_;
  erase_range(cursor_, 1);
}

bool TextEditor::insert_text(std::string_view s) {
  if (text_.size() + s.size() > static_cast<std::size_t>(kLongestStart)) return false;
  if (s.empty()) return true;
  cursor_ = std::min(cursor_, static_cast<int>(text_.size()));
  int from = cursor_;
  const Place p = start_place(from);
  const int at = cursor_;
  text_.insert(static_cast<std::size_t>(at), s);
  cursor_ = at + static_cast<int>(s.size());
  if (is_past(p))
    mark_past_from(from);
  else
    draw_from(from, p, Pass::kQuick, at, cursor_, true);
  return true;
}

void TextEditor::erase_before_cursor(int count) {
  count = std::min(count, cursor_);
  if (count <= 0) return;
  cursor_ -= count;
  erase_range(cursor_, count);
}

void TextEditor::insert_date() {
  if (policy_->ruler || cursor_ > kLongestEdit) {
    Keys::beep();
    return;
  }
  if (policy_->addendum_line && static_cast<int>(text_.size()) + kDateLength > kAddendumLineRoom) {
    // The line would not fit its place in the addendum store.
    Keys::beep();
    return;
  }
  const Date d = date_source_ ? date_source_() : host_date();
  const std::string year = std::to_string(d.year);
  char date[32];
  std::snprintf(date, sizeof date, "%2d/%2d/%2s", d.month, d.day, year.size() > 2 ? year.c_str() + 2 : "");
  const int length = static_cast<int>(std::string_view(date).size());
  const int limit = kLongestEdit - length;
  cursor_ = std::min(cursor_, limit);
  int from = cursor_;
  const Place p = start_place(from);
  if (static_cast<int>(text_.size()) > limit) text_.resize(static_cast<std::size_t>(limit));
  const int at = cursor_;
  text_.insert(static_cast<std::size_t>(at), date);
  cursor_ = at + length;
  if (is_past(p))
    mark_past_from(from);
  else
    draw_from(from, p, Pass::kQuick, at, cursor_, true);
}

// ---- keys --------------------------------------------------------------

std::string& TextEditor::edit(int start_index, bool prompt_mode, TextEditorHooks* hooks) {
  // An edit may run inside another one (the addendum editor opened from a
  // field by Alt-A): the outer edit goes on with its own mode and hooks.
  struct Restore {
    TextEditor& e;
    bool prompt;
    TextEditorHooks* hooks;
    const KeyPolicy* policy;
    EditInProgress* live;
    bool takes_pc;
    ~Restore() {
      e.prompt_ = prompt;
      e.hooks_ = hooks;
      e.policy_ = policy;
      e.live_ = live;
      e.takes_pc_ = takes_pc;
    }
  } restore{*this, prompt_, hooks_, policy_, live_, takes_pc_};
  prompt_ = prompt_mode;
  hooks_ = hooks;
  policy_ = &key_policy(addendum_, prompt_, ruler_ >= 0);
  takes_pc_ = (policy_->addendum_line && !policy_->ruler) || takes_pc_next_;
  takes_pc_next_ = false;
  if (policy_->form_field) start_spelling_visit();
  EditInProgress own{addendum_, {}};
  if (!prompt_mode) live_ = &own;
  line_full_ = false;
  if (text_.size() > static_cast<std::size_t>(kLongestStart)) text_.resize(static_cast<std::size_t>(kLongestStart));
  cursor_ = std::min(cursor_, static_cast<int>(text_.size()));
  const int target = std::clamp(start_index, 0, static_cast<int>(text_.size()));
  if (cursor_ > target) cursor_ = 0;
  while (cursor_ < target && !is_past(place_of(cursor_ + 1))) ++cursor_;
  show_insert_state(true);
  for (;;) {
    // Keys typed past the last zone stay in the order typed: there the
    // cursor follows the hidden text beyond the capacity.
    cursor_ = std::max(0, std::min(cursor_, std::max(capacity_, static_cast<int>(text_.size()))));
    if (policy_->addendum_line) show_addendum_status();
    place_hardware_cursor();
    if (pending_ && !screen_.keys().key_available()) finish_pending();
    if (!prompt_mode) own.text = text_;
    if (handle_key(screen_.keys().get_input()) == Step::kEnd) break;
  }
  take_down_notice();
  return text_;
}

bool TextEditor::is_typed(std::uint16_t key) const {
  return is_typed_character(key) || (takes_pc_ && key >= 0x80 && key <= 0xFF);
}

// A letter the PC lacks went in as its plain letters (ł as l): said once
// where the editor works, until the edit ends.
void TextEditor::show_plain_letters_notice() {
  const bool in_window = addendum_;
  const int row = in_window ? window_.bottom : kStatusRow;
  const int col = in_window ? window_.right - kNoticeFromRight : kNoticeColumn;
  if (notice_.row == row && notice_.col == col) return;
  take_down_notice();
  const platform::VideoMemory& v = screen_.video();
  notice_ = Notice{row, col, {}};
  for (int k = 0; k < static_cast<int>(kPlainLettersNotice.size()); ++k) {
    notice_.under += static_cast<char>(v.ch(row, col + k));
    notice_.under += static_cast<char>(v.attr(row, col + k));
  }
  screen_.write_text(row, col, kPlainLettersNotice, kColourMessage);
}

// Puts back what the notice covered, unless something else has been
// written there since.
void TextEditor::take_down_notice() {
  if (notice_.row < 0) return;
  platform::VideoMemory& v = screen_.video();
  const int n = static_cast<int>(kPlainLettersNotice.size());
  bool standing = true;
  for (int k = 0; k < n && standing; ++k)
    standing = v.ch(notice_.row, notice_.col + k) == static_cast<std::uint8_t>(kPlainLettersNotice[static_cast<std::size_t>(k)]);
  for (int k = 0; k < n && standing; ++k)
    v.put(notice_.row, notice_.col + k, static_cast<std::uint8_t>(notice_.under[static_cast<std::size_t>(2 * k)]),
          static_cast<std::uint8_t>(notice_.under[static_cast<std::size_t>(2 * k + 1)]));
  notice_ = Notice{};
}

TextEditor::Step TextEditor::end_edit(std::uint16_t key, bool finish_redraw) {
  if (finish_redraw) finish_pending();
  screen_.keys().push_key(key);
  place_hardware_cursor();
  screen_.cursor_shape(0, 7);
  return Step::kEnd;
}

// The addendum line reached its capacity: the addendum editor reflows it.
TextEditor::Step TextEditor::signal_line_full() {
  line_full_ = true;
  finish_pending();
  place_hardware_cursor();
  return Step::kEnd;
}

bool TextEditor::cell_in_field(int row, int col) const {
  for (int z = 0; z < zone_count_; ++z) {
    for (int s = 1; s <= 2; ++s) {
      const int len = seg_len(z, s);
      if (len > 0 && row == seg_row(z, s) && col >= seg_col(z, s) && col < seg_col(z, s) + len) return true;
    }
  }
  return false;
}

// A click on the field puts the cursor on the character there (behind the
// text, at its end); a click elsewhere ends the edit of a form field, whose
// caller moves to what was clicked, and is nothing to a prompt or an
// addendum line. The wheel is nothing here.
TextEditor::Step TextEditor::mouse_key(std::uint16_t k) {
  if (k != key::kClick) return Step::kGoOn;
  const int row = screen_.keys().mouse_row();
  const int col = screen_.keys().mouse_col();
  if (!cell_in_field(row, col)) return policy_->form_field ? end_edit(k, true) : Step::kGoOn;
  complete_display();
  // The last character that stands at or before the cell, in the order
  // the text is shown.
  int at = 0;
  const int n = static_cast<int>(text_.size());
  for (int i = 0; i <= n; ++i) {
    const Place p = place_of(i);
    if (!is_shown(p)) break;
    const int r = seg_row(p.zone, p.seg);
    if (r > row || (r == row && p.col > col)) break;
    at = i;
  }
  if (tab_count_ > 0) tab_count_ = -1;  // as every key but a character ends a tab entry
  cursor_ = at;
  return Step::kGoOn;
}

// ---- the modes' keys ------------------------------------------------------

// Each mode's answer to the keys whose meaning depends on where the editor
// works: a field of the form, a prompt, the addendum editor's current line
// (a ruler line among them), and a prompt over the addendum editor.
const TextEditor::KeyPolicy& TextEditor::key_policy(bool addendum, bool prompt, bool ruler) {
  using A = KeyPolicy::Act;
  static constexpr KeyPolicy kField{.form_field = true,
                                    .help_page = 0,
                                    .lines = A::kEndAtEdge,
                                    .words = A::kEdit,
                                    .erase = A::kEdit,
                                    .clear = A::kEdit,
                                    .line_commands = A::kBeep,
                                    .alt_c_m = A::kEnd,
                                    .addendum_commands = A::kDoubleBeep,
                                    .alt_equals = A::kEnd,
                                    .spelling = A::kEdit};
  static constexpr KeyPolicy kPrompt{.help_page = KeyPolicy::kPromptsPage,
                                     .lines = A::kEndAtEdge,
                                     .words = A::kEdit,
                                     .erase = A::kEdit,
                                     .clear = A::kEdit,
                                     .line_commands = A::kBeep,
                                     .alt_c_m = A::kBeep,
                                     .addendum_commands = A::kDoubleBeep,
                                     .alt_equals = A::kBeep};
  // The addendum editor moves between lines and runs its commands itself:
  // those keys end the edit of a line.
  static constexpr KeyPolicy kLine{.addendum_line = true,
                                   .keeps_tab_and_enter = true,
                                   .help_page = 4,
                                   .lines = A::kEnd,
                                   .words = A::kEndAtEdge,
                                   .erase = A::kEditAndEnd,
                                   .clear = A::kEnd,
                                   .line_commands = A::kEnd,
                                   .alt_c_m = A::kEnd,
                                   .addendum_commands = A::kEnd,
                                   .alt_equals = A::kBeep,
                                   .spelling = A::kEnd};
  static constexpr KeyPolicy kRulerLine{.addendum_line = true,
                                        .ruler = true,
                                        .keeps_tab_and_enter = true,
                                        .help_page = 4,
                                        .lines = A::kEnd,
                                        .words = A::kNothing,
                                        .erase = A::kEditAndEnd,
                                        .clear = A::kEnd,
                                        .line_commands = A::kNothing,
                                        .alt_c_m = A::kNothing,
                                        .addendum_commands = A::kEnd,
                                        .alt_equals = A::kBeep,
                                        .spelling = A::kEnd};
  // A prompt the addendum editor asks (the document browser's).
  static constexpr KeyPolicy kLinePrompt{.keeps_tab_and_enter = true,
                                         .help_page = KeyPolicy::kPromptsPage,
                                         .lines = A::kEnd,
                                         .words = A::kEndAtEdge,
                                         .erase = A::kEditAndEnd,
                                         .clear = A::kEnd,
                                         .line_commands = A::kBeep,
                                         .alt_c_m = A::kBeep,
                                         .addendum_commands = A::kEnd,
                                         .alt_equals = A::kBeep};
  if (!addendum) return prompt ? kPrompt : kField;
  if (prompt) return kLinePrompt;
  return ruler ? kRulerLine : kLine;
}

TextEditor::Step TextEditor::act(std::uint16_t key, KeyPolicy::Act action) {
  switch (action) {
    case KeyPolicy::Act::kEnd:
      return end_edit(key, true);
    case KeyPolicy::Act::kBeep:
      Keys::beep();
      break;
    case KeyPolicy::Act::kDoubleBeep:
      Keys::beep();
      Keys::beep();
      break;
    default:
      break;
  }
  return Step::kGoOn;
}

TextEditor::Step TextEditor::move_key(std::uint16_t key, KeyPolicy::Act action, bool at_edge, void (TextEditor::*move)()) {
  switch (action) {
    case KeyPolicy::Act::kNothing:
      return Step::kGoOn;
    case KeyPolicy::Act::kEnd:
      return end_edit(key, true);
    case KeyPolicy::Act::kEndAtEdge:
      if (at_edge) return end_edit(key, true);
      break;
    default:
      break;
  }
  complete_display();
  (this->*move)();
  return Step::kGoOn;
}

void TextEditor::blank_ruler_cell() {
  if (cursor_ < static_cast<int>(text_.size())) {
    text_[static_cast<std::size_t>(cursor_)] = static_cast<char>(kRulerBlank);
    repaint_index(cursor_);
  }
}

void TextEditor::erase_word() {
  const int n = static_cast<int>(text_.size());
  int end = cursor_;
  while (end < n && char_at(end) != ' ') ++end;
  while (end < n && char_at(end) == ' ') ++end;
  erase_range(cursor_, end - cursor_);
}

TextEditor::Step TextEditor::handle_key(std::uint16_t k) {
  using namespace key;
  const KeyPolicy& mode = *policy_;
  if (held_word_ && !is_typed(k)) release_held_word();
  if (k == kClick || k == kWheelUp || k == kWheelDown) return mouse_key(k);
  if (screen_.keys().pasted()) {
    // Pasted into a field or a prompt, a tab and a line end are blanks (the
    // addendum editor takes them as its Tab and RETURN). Where only ASCII
    // goes in (numbers, codes, names), a letter beyond it goes in as its
    // plain letters, which come next; anything else is refused (the
    // paste's one beep).
    if ((k == kTab || k == kEnter) && !mode.keeps_tab_and_enter) {
      k = ' ';
    } else if (k >= 0x80 && k <= 0xFF && !takes_pc_) {
      const std::string_view plain = platform::pc_plain_letters(static_cast<std::uint8_t>(k));
      if (plain.empty()) {
        Keys::beep();
      } else {
        screen_.keys().push_text(plain);
      }
      return Step::kGoOn;
    }
  }
  const bool document_key = k == kF6 || k == kShiftF6 || k == kAltF6;
  if (mode.form_field && hooks_ && (document_key || hooks_->document_command_active())) {
    const TextEditorHooks::Reply reply = hooks_->document_key(*this, k);
    if (reply.outcome == TextEditorHooks::Outcome::kHandled) return Step::kGoOn;
    if (reply.outcome == TextEditorHooks::Outcome::kEndEdit) return end_edit(reply.key, true);
  } else if (mode.form_field && !hooks_ && document_key) {
    // A caller without document commands gets the key itself.
    return end_edit(k, true);
  }

  const bool was_tab_entry = tab_count_ > 0;
  if (was_tab_entry && k != kBackspace && !is_typed(k)) tab_count_ = -1;

  if (is_typed(k)) {
    if (screen_.keys().plain_letter()) show_plain_letters_notice();
    const auto ch = upper_case_ ? platform::pc_upper(static_cast<std::uint8_t>(k)) : static_cast<std::uint8_t>(k);
    if (mode.ruler) {
      type_on_ruler(ch);
      return Step::kGoOn;
    }
    hold_typed_word(ch);
    if (!(tab_count_ > 0 && type_in_tab_entry(ch))) type_character(ch);
    if (mode.addendum_line && static_cast<int>(text_.size()) >= capacity_) return signal_line_full();
    return Step::kGoOn;
  }

  const int n = static_cast<int>(text_.size());
  switch (k) {
    case kLeft:
    case kF7:
    case ctrl('S'):
      complete_display();
      if (cursor_ == 0) return end_edit(k, true);
      move_left();
      return Step::kGoOn;
    case kRight:
    case kF8:
    case ctrl('D'):
      if (was_tab_entry) return Step::kGoOn;
      complete_display();
      if (cursor_ >= n) return end_edit(k, true);
      move_right();
      return Step::kGoOn;
    case kUp:
    case kF5:
    case ctrl('E'):
      return move_key(k, mode.lines, cursor_ == 0, &TextEditor::move_up);
    case kDown:
    case kF9:
    case ctrl('X'):
      return move_key(k, mode.lines, n - cursor_ < 2, &TextEditor::move_down);
    case kHome:
      complete_display();
      cursor_ = 0;
      return Step::kGoOn;
    case kEnd:
      complete_display();
      move_end();
      return Step::kGoOn;
    case kCtrlLeft:
    case ctrl('A'):
      return move_key(k, mode.words, cursor_ == 0, &TextEditor::word_left);
    case kCtrlRight:
    case ctrl('F'):
      return move_key(k, mode.words, cursor_ >= n, &TextEditor::word_right);
    case kIns:
    case ctrl('V'):
      set_insert_mode(!insert_mode());
      show_insert_state(false);
      return Step::kGoOn;
    case kDel:
    case ctrl('G'):
      if (mode.ruler)
        blank_ruler_cell();
      else
        erase_range(cursor_, 1);
      return mode.erase == KeyPolicy::Act::kEditAndEnd ? end_edit(k, true) : Step::kGoOn;
    case kBackspace:
      backspace();
      return Step::kGoOn;
    case ctrl('T'):
      if (!mode.ruler) erase_word();
      return mode.erase == KeyPolicy::Act::kEditAndEnd ? end_edit(k, true) : Step::kGoOn;
    case ctrl('Y'):
      if (mode.clear == KeyPolicy::Act::kEnd) return end_edit(k, true);
      text_.clear();
      clear_display();
      return Step::kGoOn;
    case kAltT:
      insert_date();
      if (mode.addendum_line && !mode.ruler && static_cast<int>(text_.size()) >= capacity_) return signal_line_full();
      return Step::kGoOn;
    case kEnter:
      // A blank typed over the start of a field and Enter empty it.
      if (!mode.keeps_tab_and_enter && cursor_ == 1 && !text_.empty() && text_[0] == ' ') {
        text_.clear();
        clear_display();
      }
      return end_edit(k, true);
    case kAltA:
      if (!mode.form_field) {
        Keys::beep();
        return Step::kGoOn;
      }
      if (hooks_) hooks_->visit_addendum(*this);
      return Step::kGoOn;
    case kAltH: {
      const int page = mode.help_page == KeyPolicy::kPromptsPage ? prompt_help_page_ : mode.help_page;
      if (page < 0) {
        Keys::beep();
        return Step::kGoOn;
      }
      screen_.show_help_pages(help_file_, page);
      return Step::kGoOn;
    }
    case kF6:
    case kShiftF6:
    case ctrl('B'):
    case ctrl('N'):
      return act(k, mode.line_commands);
    case kAltC:
    case kAltM:
      return act(k, mode.alt_c_m);
    case kAltI:
    case ctrl('K'):
    case kCtrlEnd:
    case kCtrlPgDn:
    case kCtrlHome:
    case kCtrlPgUp:
      return act(k, mode.addendum_commands);
    case kAltEquals:
      return act(k, mode.alt_equals);
    case kAltS:
      if (mode.spelling != KeyPolicy::Act::kEdit) return act(k, mode.spelling);
      check_spelling();
      return Step::kGoOn;
    case kEsc:
    case kTab:
    case kShiftTab:
    case kAltE:
    case kAltR:
    case kAltO:
    case kAltZ:
    case kAltX:
    case kF1:
    case kF2:
    case kF3:
    case kF4:
    case kF10:
    case kShiftF1:
    case kCtrlF1:
    case kCtrlF2:
    case kCtrlF3:
    case kCtrlF4:
    case kCtrlF5:
    case kCtrlF6:
    case kAlt1:
    case kAlt2:
    case kAlt3:
    case kAlt4:
    case kAlt5:
    case kAlt6:
      return end_edit(k, true);
    case ctrl('C'):
    case ctrl('R'):
    case kPgUp:
    case kPgDn:
      return end_edit(k, false);
    default:
      Keys::beep();
      return Step::kGoOn;
  }
}

}  // namespace screen
