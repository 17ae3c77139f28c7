/*
 * Paints a form page onto a character screen from two sources: the page's fixed layout and the
 * field records that carry labels and values. Setting up a page clears the screen, draws the box
 * and dividers, then walks the records and picks a drawing routine by type code. Text fields go
 * through the shared text editor, which needs its area set before the text. The same path serves
 * the live screen and an off-screen cell buffer, and the diagnostic dump reads that buffer back as
 * text. The count of reachable fields is left behind for later navigation.
 */
#include "form/pages.h"

#include <algorithm>
#include <array>
#include <memory>

#include "form/form_definition.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/envblock.h"
#include "screen/keys.h"

namespace form {
namespace {

constexpr std::uint8_t kUnderscore = '_';

// Records of the table up to its end record.
std::span<const FieldRecord> records_of(std::span<const FieldRecord> table) {
  // The size test comes first, so a table without an end record is taken whole and never read past
  // its last entry.
  std::size_t n = 0;
  while (n < table.size() && !table[n].is_end()) ++n;
  return table.first(n);
}

}  // namespace

screen::TextArea text_area_for(const PageLayout& layout, const FieldRecord& record) {
  if (record.aux != 0 && static_cast<std::size_t>(record.aux) < layout.text_areas.size()) return layout.text_areas[record.aux];
  // The work slot as the field editor fills it: only the first zone is set.
  screen::TextArea a{};
  // With capacity, first length and first part all equal to the width, draw_empty_text_area draws
  // one run and stops. For width 20 that is 20 cells on the value's row, and the continuation
  // column and width left at zero are not used for drawing.
  a.capacity = record.width;
  a.row = record.value_row;
  a.column = record.value_col;
  a.first_length = record.width;
  a.first_part = record.width;
  return a;
}

// The layout comes from the page number but the records from the caller, so both must describe the
// same page. Clearing has to come first, as it would wipe whatever was drawn before it.
void Pages::set_up_page(int page, std::span<const FieldRecord> table, std::string_view report_name) {
  screen_.clear_screen(screen::kColourBackground);
  draw_frame(page);
  draw_page(page, table, report_name);
}

void Pages::draw_frame(int page) { draw_frame(page_layout(page)); }

void Pages::draw_frame(const PageLayout& layout) {
  const Frame& f = layout.frame;
  screen_.draw_box(f.top, f.left, f.bottom, f.right);
  for (const Divider& d : layout.dividers) screen_.draw_divider(d.row, d.column, d.orientation, d.length);
}

void Pages::draw_page(int page, std::span<const FieldRecord> table, std::string_view report_name) {
  draw_page(page_layout(page), table, report_name);
}

void Pages::draw_page(const PageLayout& layout, std::span<const FieldRecord> table,
                      std::string_view report_name) {
  screen_.cursor_shape(15, 0);

  const auto fields = records_of(table);
  // Only display-only records at the tail are dropped; one in the middle still counts. Ten records
  // whose last two are display-only give 8, and a page of nothing else gives 0.
  int count = static_cast<int>(fields.size());
  while (count > 0 && fields[static_cast<std::size_t>(count - 1)].is_display_only()) --count;
  last_field_count_ = count;

  draw_report_name(report_name);
  // Fixed texts go out before the fields, so a label or value that shares a cell with one is the
  // one left showing.
  for (const StaticText& t : layout.texts) screen_.write_text(t.row, t.column, t.text, t.colour);

  const int n = static_cast<int>(fields.size());
  for (int i = 0; i < n; ++i) {
    const FieldRecord& r = fields[static_cast<std::size_t>(i)];
    // The label is drawn ahead of the type switch, so a hidden field still shows its label though
    // not its value.
    if (!r.label.empty()) screen_.write_text(r.label_row, r.label_col, r.label, kColourLabel);
    switch (r.type_code()) {
      case kHotBox:
      case kGroupHead:
      case kGroupHeadText:
      case kGroupBox:
      case kGroupHeadPhoto:
        // The result skips the boxes a long head value has covered; drawing them would punch holes
        // in it. A head at index 4 with boxes 5 to 7 returns 3, and the loop's own step then moves
        // on to 8. The skipped boxes' labels are not drawn either.
        i += draw_box(fields, i);
        break;
      case kComputed:
      case kDisplay:
        draw_computed(r);
        break;
      case kHidden:
        break;
      case kText:
      case kNumber:
      case kAdjustment:
      case kCode:
      case kRightText:
        draw_text_field(layout, r);
        break;
      default:
        platform::stdout_write("Error - draw_page/ftype bad.\n");
        break;
    }
  }

  screen_.cursor_shape(0, 7);
}

void Pages::draw_report_name(std::string_view report_name) {
  // The name may come from a fixed-size buffer, so it ends at the first NUL, if there is one,
  // before the period is looked for.
  std::string_view name = report_name.substr(0, report_name.find('\0'));
  name = name.substr(0, name.find('.'));
  // A name wider than the row keeps its start, from column 0.
  if (name.size() > static_cast<std::size_t>(platform::kCols)) name = name.substr(0, platform::kCols);
  if (name.empty()) return;
  // Right-aligned on the 80-column row: SMITH.OWL becomes SMITH and starts at column 75. An empty
  // name has returned above, since it would start at column 80, beyond the row.
  screen_.write_text(0, platform::kCols - static_cast<int>(name.size()), name, kColourReportName);
}

int Pages::draw_box(std::span<const FieldRecord> fields, int i) {
  const FieldRecord& head = fields[static_cast<std::size_t>(i)];
  const int n = static_cast<int>(fields.size());

  // Only heads of type 2 and 3 cover their group with a longer value.
  int k = 0;
  // Here k counts the head plus the boxes directly behind it, and stays 0 for the other head
  // types. That 0 later means that the value covers nothing and no record is skipped.
  if (head.type_code() == kGroupHead || head.type_code() == kGroupHeadText) {
    k = 1;
    while (i + k < n && fields[static_cast<std::size_t>(i + k)].type_code() == kGroupBox) ++k;
  }

  const std::string_view value = head.value();
  if (value.empty()) {
    screen_.set_position(head.value_row, head.value_col);
    screen_.placeholder(1);
    return 0;
  }
  screen_.write_text(head.value_row, head.value_col, value, kColourValue);
  // A single character is just the mark in the head's own box, so the other boxes of the group are
  // still drawn one by one by the caller.
  if (value.size() <= 1 || k == 0) return 0;

  const int length = static_cast<int>(value.size());
  const FieldRecord& last = fields[static_cast<std::size_t>(i + k - 1)];
  // Counts the cells from the end of the value through the last box's column. With the head at
  // column 10, the last box at 30 and a value of 5 characters, 16 cells are filled, columns 15 to
  // 30. A value that reaches past the last box gives zero or less and needs no fill.
  const int cover = last.value_col - head.value_col - length + 1;
  screen_.set_position(head.value_row, head.value_col + length);
  if (cover > 0) screen_.fill(cover, kUnderscore, screen::kColourPlaceholder);
  return k - 1;
}

void Pages::draw_computed(const FieldRecord& record) {
  const int colour = record.colour();
  screen_.set_position(record.value_row, record.value_col);
  // The underscores go first and the value over them, so a value shorter than the field leaves the
  // rest of its width marked.
  screen_.fill(record.width, kUnderscore, colour);
  screen_.write_text(record.value_row, record.value_col, record.value(), colour);
}

void Pages::draw_text_field(const PageLayout& layout, const FieldRecord& record) {
  const screen::TextArea area = text_area_for(layout, record);
  draw_empty_text_area(area);
  // A record without a buffer keeps just its empty cells; the editor is not touched.
  if (record.value_buffer() == nullptr) return;
  editor_.SCREEN_CONVERT(area);
  editor_.INIT_TEXT(record.value());
}

void Pages::draw_empty_text_area(const screen::TextArea& a) {
  const int capacity = a.capacity;
  const int first_length = a.first_length;
  const int first_part = a.first_part;
  const int mark_column = a.continuation_column - 1;
  const int width = a.continuation_width;

  // On paper the marks that guide typing are left out, their cells blank.
  const auto mark = [&](int row, bool plus) {
    // Each call must leave the position on the first continuation cell, because the placeholder
    // run that follows starts there. The blank case steps over the mark's cell itself.
    screen_.set_position(row, mark_column);
    if (!continuation_marks_)
      screen_.set_position(row, mark_column + 1);
    else if (plus)
      screen_.plus_mark();
    else
      screen_.minus_mark();
  };

  screen_.move_cursor(a.row, a.column);
  screen_.placeholder(std::min(first_length, first_part));
  int row = a.row + 1;
  // A first zone longer than its first row wraps onto a continuation row, marked as the second row
  // of the same zone.
  if (first_length > first_part) {
    mark(row, true);
    screen_.placeholder(first_length - first_part);
    ++row;
  }
  if (first_length == capacity) return;

  int remainder = capacity - first_length;
  // Without continuation cells the rest could never be laid out.
  if (width <= 0 || remainder <= 0) return;
  // Each later zone takes two rows, so the flag flips per row. With capacity 200, an unsplit first
  // zone of 60 and width 50, the remaining 140 cells become rows of 50, 50 and 40, marked minus,
  // plus, minus. The positive width checked above makes the remainder shrink until the loop
  // returns.
  for (bool first_row_of_zone = true;; first_row_of_zone = !first_row_of_zone) {
    mark(row, !first_row_of_zone);
    if (width >= remainder) {
      screen_.placeholder(remainder);
      return;
    }
    screen_.placeholder(width);
    remainder -= width;
    ++row;
  }
}

void Pages::show_computed_value(const FieldRecord& record) {
  if (!screen_output_) return;
  const int colour = record.colour();
  screen_.set_position(record.value_row, record.value_col);
  // Refilling the whole width first removes the tail of a longer value shown earlier.
  screen_.fill(record.width, kUnderscore, colour);
  screen_.write_text(record.value_row, record.value_col, record.value(),
                     colour == screen::kColourPlaceholder ? kColourValue : colour);
}

void Pages::show_text(int row, int column, std::string_view text, int colour) {
  if (screen_output_) screen_.write_text(row, column, text, colour);
}

DrawnPage draw_page_off_screen(const FormDefinition& form, int page, std::string_view report_name,
                               const platform::EnvironmentBlock* colours, bool continuation_marks) {
  // The screen draws straight into these cells, so they are declared before it and outlive it.
  DrawnPage out;
  screen::Keys keys;
  screen::Screen screen(keys);
  screen.set_colour_block(colours);
  screen.set_video(&out.cells);
  // The editor only lays the text areas out here and reads no settings: it
  // is given a block of its own.
  const auto settings = platform::EnvironmentBlock::in_memory();
  screen::TextEditor editor(screen, *settings);
  Pages pages(screen, editor);
  pages.set_continuation_marks(continuation_marks);
  pages.set_up_page(page, form.table(page), report_name);
  return out;
}

// ---- diagnostic dump --------------------------------------------------------

namespace {

// The three-character lead matches the row number and bar of the rows below. Column 20 shows 2 in
// the upper line and 0 in the lower one.
std::string ruler() {
  std::string tens = "  |";
  std::string units = "  |";
  for (int c = 0; c < platform::kCols; ++c) {
    tens += c % 10 == 0 ? static_cast<char>('0' + c / 10) : ' ';
    units += static_cast<char>('0' + c % 10);
  }
  return tens + "|\n" + units + "|\n";
}

}  // namespace

std::string dump_page(const FormDefinition& form, int page, std::string_view report_name) {
  // Attribute n for colour number n, so that every cell tells its colour.
  auto colours = platform::EnvironmentBlock::in_memory();
  for (int c = 0; c < 16; ++c)
    colours->setting(platform::settings::kColourTable + c) = static_cast<std::uint8_t>(c);
  const DrawnPage drawn = draw_page_off_screen(form, page, report_name, colours.get());

  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto& v = drawn.cells;
  std::string out = ruler();
  for (int r = 0; r < platform::kRows; ++r) {
    std::string text;
    std::string marks;
    for (int c = 0; c < platform::kCols; ++c) {
      const std::uint8_t ch = v.ch(r, c);
      const std::uint8_t attr = v.attr(r, c);
      // One cell may become several bytes of UTF-8, so text and marks line up by character, not by
      // byte offset.
      text += platform::cp437_to_utf8(ch);
      // Attributes above 15 have no entry in the digit string, so this test also guards the index
      // below.
      if (attr > 15)
        marks += '?';
      else if (attr == screen::kColourBackground && (ch == ' ' || ch == 0))
        marks += '.';
      else
        marks += kDigits[attr];
    }
    const char row_number[3] = {static_cast<char>('0' + r / 10), static_cast<char>('0' + r % 10), '\0'};
    out += std::string(row_number) + "|" + text + "|\n";
    out += "  |" + marks + "|\n";
  }
  return out;
}

}  // namespace form
