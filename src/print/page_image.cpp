// The page image: placement tables of the form pages, composition with
// continuation rows, printing with margins, and the alignment form.
#include "print/page_image.h"

#include <algorithm>

#include "dos/envblock.h"
#include "platform/machine.h"
#include "print/printer_config.h"
#include "screen/key_codes.h"
#include "screen/keys.h"

namespace print {
namespace {

// A row of a field with no format code. Columns are inclusive, so field(3, 9, 84, ...) is 84 - 9 +
// 1 = 76 characters wide. The casts keep only the low byte, so rows and columns must stay within
// 0..255.
constexpr Placement field(int row, int first, int last, char section, int table, int index) {
  return {static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last),
          kPlaceNoFormat, FieldRef{section, table, index}};
}
// A continuation row has no field of its own: it takes the overflow of the nearest field() entry
// above it. It must therefore stand directly after that field or after another of its continuation
// rows.
constexpr Placement more(int row, int first, int last) {
  return {static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last),
          kPlaceContinuation, FieldRef{}};
}
// The loops over a table stop at this kind, so it has to be the last entry; anything listed behind
// it would be ignored.
constexpr Placement kEnd{0, 0, 0, kPlaceEnd, FieldRef{}};

// Form page 1: subject, neighborhood, site and the market data analysis.
constexpr Placement kPage1[] = {
    field(1, 71, 85, 'A', 1, 0),
    field(3, 9, 84, 'A', 1, 1),
    field(4, 14, 44, 'A', 1, 2),
    field(4, 49, 65, 'A', 1, 3),
    field(4, 71, 73, 'A', 1, 4),
    field(4, 78, 84, 'A', 1, 5),
    field(5, 14, 84, 'A', 1, 6),
    field(6, 19, 30, 'A', 1, 7),
    field(6, 65, 84, 'A', 1, 8),
    field(23, 19, 19, 'B', 1, 0),
    field(23, 27, 27, 'B', 1, 1),
    field(23, 35, 84, 'B', 1, 2),
    more(24, 35, 84),
    field(25, 19, 19, 'B', 1, 3),
    field(25, 27, 27, 'B', 1, 4),
    field(25, 35, 84, 'B', 1, 5),
    more(26, 35, 84),
    field(27, 19, 19, 'B', 1, 6),
    field(27, 27, 27, 'B', 1, 7),
    field(27, 35, 84, 'B', 1, 8),
    more(28, 35, 84),
    field(29, 19, 19, 'B', 1, 9),
    field(29, 27, 27, 'B', 1, 10),
    field(29, 35, 84, 'B', 1, 11),
    more(30, 35, 84),
    field(33, 33, 83, 'B', 1, 12),
    more(34, 2, 83),
    more(35, 2, 83),
    more(36, 2, 83),
    field(40, 19, 19, 'C', 1, 0),
    field(40, 27, 27, 'C', 1, 1),
    field(40, 35, 84, 'C', 1, 2),
    field(41, 19, 19, 'C', 1, 3),
    field(41, 27, 27, 'C', 1, 4),
    field(41, 35, 84, 'C', 1, 5),
    field(42, 19, 19, 'C', 1, 6),
    field(42, 27, 27, 'C', 1, 7),
    field(42, 35, 84, 'C', 1, 8),
    field(45, 2, 83, 'C', 1, 9),
    more(46, 2, 83),
    field(49, 74, 74, 'D', 1, 0),
    field(49, 80, 80, 'D', 1, 1),
    field(50, 17, 83, 'D', 1, 2),
    more(51, 2, 83),
    more(52, 2, 83),
    more(53, 2, 83),
    field(55, 74, 74, 'D', 2, 0),
    field(55, 80, 80, 'D', 2, 1),
    field(56, 64, 83, 'D', 2, 2),
    more(57, 2, 83),
    more(58, 2, 83),
    more(59, 2, 83),
    field(61, 74, 74, 'D', 3, 0),
    field(61, 80, 80, 'D', 3, 1),
    field(62, 13, 83, 'D', 3, 2),
    more(63, 2, 83),
    more(64, 2, 83),
    more(65, 2, 83),
    field(68, 2, 83, 'D', 4, 0),
    more(69, 2, 83),
    more(70, 2, 83),
    more(71, 2, 83),
    more(72, 2, 83),
    more(73, 2, 83),
    more(74, 2, 83),
    more(75, 2, 83),
    kEnd,
};

// Form page 2: market value analysis, final comments and the certification.
constexpr Placement kPage2[] = {
    field(1, 71, 85, 'A', 1, 0),
    field(4, 74, 74, 'E', 1, 0),
    field(4, 80, 80, 'E', 1, 1),
    field(5, 74, 74, 'E', 1, 2),
    field(5, 80, 80, 'E', 1, 3),
    field(6, 17, 83, 'E', 1, 4),
    more(7, 2, 83),
    more(8, 2, 83),
    field(10, 37, 54, 'E', 1, 5),
    field(10, 60, 77, 'E', 1, 6),
    field(12, 25, 42, 'E', 1, 7),
    field(17, 13, 13, 'E', 2, 0),
    field(17, 30, 30, 'E', 2, 1),
    field(17, 47, 47, 'E', 2, 2),
    field(17, 64, 64, 'E', 2, 3),
    field(17, 81, 81, 'E', 2, 4),
    field(19, 17, 83, 'E', 2, 5),
    more(20, 2, 83),
    more(21, 2, 83),
    more(22, 2, 83),
    more(23, 2, 83),
    more(24, 2, 83),
    field(26, 21, 83, 'E', 3, 0),
    more(27, 2, 83),
    more(28, 2, 83),
    more(29, 2, 83),
    more(30, 2, 83),
    more(31, 2, 83),
    more(32, 2, 83),
    more(33, 2, 83),
    more(34, 2, 83),
    more(35, 2, 83),
    field(63, 11, 11, 'F', 1, 0),
    field(63, 20, 20, 'F', 1, 1),
    field(73, 2, 45, 'F', 1, 2),
    field(75, 2, 85, 'F', 1, 3),
    field(73, 53, 85, 'F', 1, 4),
    kEnd,
};

bool is_blank_cell(char c) { return c == ' ' || c == PageImage::kLineEnd; }

}  // namespace

// The spans view constant tables of static lifetime, so callers may keep them.
std::span<const Placement> page_table(int page) {
  switch (page) {
    case 1: return kPage1;
    case 2: return kPage2;
    default: return {};
  }
}

std::vector<PlacementRow> placement_rows(int page) {
  std::vector<PlacementRow> rows;
  for (const Placement& p : page_table(page)) {
    if (p.kind == kPlaceEnd) break;
    rows.push_back({p.row, p.first, p.last, p.kind});
  }
  return rows;
}

int page_table_last_row(int page) {
  int last = 0;
  for (const Placement& p : page_table(page)) {
    if (p.kind == kPlaceEnd) break;
    // The maximum is taken because entries need not be in row order: page 2 lists row 75 before
    // its last entry in row 73.
    last = std::max(last, static_cast<int>(p.row));
  }
  return last;
}

void PageImage::clear() {
  for (auto& row : cells_) {
    row.fill(' ');
    row[kColumns - 1] = kLineEnd;
  }
  // A mark in column 1 makes each of these rows count as empty even before mark_line_ends has run.
  // compose relies on this when it returns early for a page without a table.
  for (int r = 1; r < kRows; ++r) cells_[static_cast<std::size_t>(r)][1] = kLineEnd;
}

void PageImage::compose(int page, int check_mark) {
  clear();
  // Set before the table is checked, so print_composed looks up the last row of the page asked
  // for, which is 0 for an undefined one.
  page_ = page;
  const std::span<const Placement> table = page_table(page);
  if (table.empty()) {
    messages_.warning("mappage() page[%d] not defined", page);
    return;
  }
  for (std::size_t i = 0; i < table.size() && table[i].kind != kPlaceEnd; ++i) {
    // place_field leaves i unchanged, so the continuation entries it has already filled come past
    // here again and must be skipped.
    if (table[i].kind == kPlaceNotPrinted || table[i].kind == kPlaceContinuation) continue;
    place_field(table, i, check_mark);
  }
  mark_line_ends();
}

// Spreads one field over its own row and the continuation rows after it. Each round fills one row
// and moves on while text is left over and another continuation row follows. The widths may
// differ: the field in row 33 of page 1 has 51 columns, its continuation rows 82. The value is
// formatted once, with the width of the first row.
void PageImage::place_field(std::span<const Placement> table, std::size_t& i, int check_mark) {
  const Placement& entry = table[i];
  const std::string text = data_.format_value(entry.field, entry.kind, entry.width(), check_mark);
  std::string_view rest = text;
  std::size_t at = i;
  const auto continues = [&](std::size_t k) { return k + 1 < table.size() && table[k + 1].kind == kPlaceContinuation; };
  while (continues(at) && rest.size() > static_cast<std::size_t>(std::max(table[at].width(), 0))) {
    const std::size_t width = static_cast<std::size_t>(std::max(table[at].width(), 0));
    std::size_t cut = width;
    // The loop condition guarantees more than width characters, so rest[cut] exists. A blank there
    // means that the words before it fill the row exactly. Otherwise, with width 8, "well-kept
    // homes" gives "well-", then "kept", then "homes". The search stops at index 1, and without a
    // blank or hyphen the word is cut at the full width.
    if (rest[cut] != ' ') {
      // Back to the nearest blank or hyphen; a hyphen stays on this row.
      for (std::size_t k = cut; k-- > 1;) {
        if (rest[k] == ' ') {
          cut = k;
          break;
        }
        if (rest[k] == '-') {
          cut = k + 1;
          break;
        }
      }
    }
    place_text(table[at].row, table[at].first, rest.substr(0, cut), table[at].width());
    rest.remove_prefix(cut);
    // Only the one blank at the break is dropped; further blanks indent the next row.
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    ++at;
  }
  // The last row takes what remains, and place_text cuts it to the width: text too long for all of
  // the field's rows is not printed to its end.
  place_text(table[at].row, table[at].first, rest, table[at].width());
}

void PageImage::place_text(int row, int col, std::string_view text, int width) {
  // The test uses the field's width, not the text's length, so a badly placed field is reported
  // even when its value is short. Ending at column 102 leaves room for the line-end mark behind
  // the text.
  if (row < 0 || row >= kRows || col < 0 || col > kLastTextColumn || col + width - 1 > kLastTextColumn)
    messages_.error("mapstring(row=%d col=%d flen=%d)", row, col, width);
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(std::max(width, 0)));
  auto& cells = cells_[static_cast<std::size_t>(row)];
  for (std::size_t k = 0; k < n; ++k) cells[static_cast<std::size_t>(col) + k] = text[k];
}

void PageImage::mark_line_ends() {
  // Old marks become blanks first: the one clear puts in column 1 would otherwise end the row
  // before its text, since line_end takes the first mark it finds. Text ending in column 84 gets
  // its mark in column 85. The scan starts at column 103, so last + 1 is at most 104, the final
  // cell.
  for (int r = 1; r < kRows; ++r) {
    auto& cells = cells_[static_cast<std::size_t>(r)];
    for (int c = 1; c < kColumns; ++c)
      if (cells[static_cast<std::size_t>(c)] == kLineEnd) cells[static_cast<std::size_t>(c)] = ' ';
    int last = 0;
    for (int c = kColumns - 2; c >= 1; --c)
      if (!is_blank_cell(cells[static_cast<std::size_t>(c)])) {
        last = c;
        break;
      }
    cells[static_cast<std::size_t>(last + 1)] = kLineEnd;
  }
}

int PageImage::line_end(int row) const {
  const auto& cells = cells_[static_cast<std::size_t>(row)];
  for (int c = 1; c < kColumns; ++c)
    if (cells[static_cast<std::size_t>(c)] == kLineEnd) return c;
  return kColumns - 1;
}

// The view points into the image and shows other text after the next compose or clear. A mark in
// column 85 gives 84 characters, columns 1 to 84.
std::string_view PageImage::printed_text(int row) const {
  return std::string_view(&cells_[static_cast<std::size_t>(row)][1], static_cast<std::size_t>(line_end(row) - 1));
}

// Goes by the line-end marks, so text placed after the last mark_line_ends may be missed.
int PageImage::last_filled_row() const {
  for (int r = kRows - 1; r >= 1; --r)
    if (!row_empty(r)) return r;
  return 0;
}

// A margins byte of 25h means 2 lines at the top and 5 extra columns at the left.
int PagePrinter::top_margin() const {
  return (block_.setting(platform::settings::kPrintMargins) >> 4) & 0x0F;
}

int PagePrinter::extra_left_margin() const {
  return block_.setting(platform::settings::kPrintMargins) & 0x0F;
}

// Without hooks no printer command is run, new lines included.
void PagePrinter::command(int item) {
  if (PrinterHooks* h = output_.hooks()) h->run_printer_command(item);
}

// When hooks are present they alone decide; the stop flag in the print state is not consulted
// here.
bool PagePrinter::stop() {
  if (PrinterHooks* h = output_.hooks()) return h->stop_requested();
  return st_.stop;
}

PagePrintResult PagePrinter::print_page(int page, int margin_byte) {
  // Composed before the table is checked, so that an undefined page still gives its warning and
  // leaves a blank image.
  image_.compose(page, printers_.definition().check_mark());
  if (page_table(page).empty()) return {};
  return print_composed(margin_byte);
}

PagePrintResult PagePrinter::print_composed(int margin_byte) {
  const PrinterDefinition& def = printers_.definition();
  const bool page_printer = def.kind() == 3;
  const int left = def.left_offset() + extra_left_margin() + margin_byte;
  // Printers other than kind 3 get the blank rows below the text as well, so the paper advances
  // equally far however much of the form is filled in: 75 rows for either page.
  const int last = page_printer ? image_.last_filled_row() : page_table_last_row(image_.current_page());
  PagePrintResult result;
  // Returns before the top margin, so a page with nothing to print does not move the paper.
  if (last <= 0) return result;

  for (int i = 0; i < top_margin(); ++i) command(kNewLine);
  for (int row = 1; row <= last; ++row) {
    // Checked between rows, so a row once begun is finished and result.rows counts complete rows,
    // without the top margin.
    if (stop()) {
      result.stopped = true;
      return result;
    }
    output_.write_blanks(left);
    if (!image_.row_empty(row)) output_.write_block(image_.printed_text(row));
    if (!(page_printer && row == last)) command(kNewLine);
    ++result.rows;
  }
  return result;
}

std::uint16_t PagePrinter::alignment_key() {
  screen::Keys& keys = messages_.screen().keys();
  // Keys already waiting are used first. RETURN stands in when none can come, which ends the
  // alignment form normally instead of waiting for ever. Other keys beep and are dropped.
  for (;;) {
    // Nobody at the keyboard: the paper stays as it is.
    if (keys.top() < 0 && !platform::keys_can_come()) return screen::key::kEnter;
    const std::uint16_t k = keys.get_key();
    if (k == screen::key::kEnter || k == ' ' || k == screen::key::kEsc) return k;
    screen::Keys::beep();
  }
}

bool PagePrinter::alignment_form(int first, int count, int step, int mark1, int last, int mark2, int feeds) {
  if (first <= 0 || last > PageImage::kLastTextColumn)
    messages_.error("position_form() Bad values in align command of current PAK");
  const bool with_commands = printers_.definition().has_alignment_commands();
  int i = 0;
  for (;;) {
    // With first 1, step 5 and count 3 the patterns start at columns 1, 6 and 11, then at 1 again.
    const int offset = first + step * i;
    if (!with_commands) {
      command(kCarriageReturn);
      output_.write_blanks(offset - 1);
      output_.write_char(static_cast<std::uint8_t>(mark1));
      // The distance from mark 1 to the last column. With mark 1 in column 6 and last 80 it is 74:
      // 73 blanks, then mark 2 in column 80. Mark 2 is left out when mark 1 is already at or
      // beyond the last column.
      const int gap = last - step * i - first;
      if (gap > 0) {
        output_.write_blanks(gap - 1);
        output_.write_char(static_cast<std::uint8_t>(mark2));
      }
    } else {
      // This way of printing moves by single steps and uses neither the two mark characters nor
      // the last column.
      command(kAlignStart);
      for (int n = 0; n < offset - 1; ++n) command(kAlignStep);
      command(kAlignMark);
    }
    const std::uint16_t key = alignment_key();
    if (key == ' ') {
      if (++i >= count) i = 0;
      continue;
    }
    // ESC and RETURN both close the pattern and feed the paper; only after that does ESC set the
    // stop flag.
    command(with_commands ? kAlignEnd : kCarriageReturn);
    for (int n = 0; n < feeds; ++n) command(kNewLine);
    if (key == screen::key::kEsc) {
      st_.stop = true;
      return false;
    }
    return true;
  }
}

}  // namespace print
