// The review, its addenda, the invoice and the letter as pages of printed
// rows.
#include "print/plain_paper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <span>

#include "form/form_definition.h"
#include "form/page_content.h"
#include "form/pages.h"
#include "form/photo_pages.h"
#include "form/report_file.h"
#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/job_pages.h"

namespace print {
namespace {

using platform::ascii::trim_spaces;

using Rows = std::vector<std::string>;

constexpr char kHorizontal = '\xC4';  // the box character of a single line
constexpr int kCheckMark = 'X';
constexpr int kScreenPagesPerSheet = 2;
constexpr int kLastFormPage = 10;  // section F; G to I have documents of their own
constexpr int kSectionJPage = 16;
// The last column a field's blank may reach on paper: the frame stands in
// column 79.
constexpr int kLastColumn = PlainPaper::kWidth - 2;
// The addendum section that holds the letter's text: section H has none of
// its own, and the beginning addenda open the review the letter sends.
constexpr std::string_view kLetterSection = "1";

// The invoice's columns, as its screen page has them.
constexpr int kItemColumn = 11;
constexpr int kTotalLabelColumn = 39;
// Amounts take columns 59 to 68, counted from 0. A label at column 39 has 20 columns before the
// amount begins.
constexpr int kAmountColumn = 59;
constexpr int kAmountWidth = 10;

std::string rule(int width = PlainPaper::kWidth) { return std::string(static_cast<std::size_t>(width), kHorizontal); }


namespace marks = platform::page_marks;

// "INVOICE" has 7 characters and gets (80 - 7) / 2 = 36 blanks before it. A text wider than the
// sheet gets none and is not cut.
std::string centred(std::string_view text) {
  text = trim_spaces(text);
  const int pad = std::max(0, (PlainPaper::kWidth - static_cast<int>(text.size())) / 2);
  return std::string(static_cast<std::size_t>(pad), ' ') + std::string(text);
}

// The text put into the row at the column (the row grows with blanks).
void put(std::string& row, int column, std::string_view text) {
  const auto at = static_cast<std::size_t>(column);
  // After this the row reaches at least to the column, so the subtraction below cannot wrap round
  // and replace() gets a valid position.
  if (row.size() < at) row.resize(at, ' ');
  // Characters already at the column are overwritten, not pushed right, and what goes past the
  // row's end lengthens it. Callers therefore put the fields of a row from left to right.
  row.replace(at, std::min(text.size(), row.size() - at), text);
}

std::string left_and_right(std::string_view left, std::string_view right) {
  std::string row(left);
  // The right text ends at the sheet's edge: a date of 10 characters starts at column 70. If the
  // left text reaches that far, the right one follows it after one blank, and the row may then be
  // wider than the sheet.
  const int at = PlainPaper::kWidth - static_cast<int>(right.size());
  put(row, std::max(at, static_cast<int>(row.size()) + 1), right);
  return row;
}

// The words of the text in rows of at most width characters, the first
// after the lead, the others indented as far.
Rows wrapped(std::string_view lead, std::string_view text, int width = PlainPaper::kWidth) {
  // Runs of blanks between words shrink to one blank here, since the words are picked out and
  // joined again.
  Rows rows;
  const std::string indent(lead.size(), ' ');
  std::string row(lead);
  bool words = false;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    if (j == i) break;
    std::string_view word = text.substr(i, j - i);
    i = j;
    // The same word is tried again after a row is put out, so a word that does not fit behind
    // others gets a fresh row before it is cut. With a width of 20 and a lead of 4, a word of 25
    // characters is cut into 16 and 9.
    for (;;) {
      const int left = width - static_cast<int>(row.size()) - (words ? 1 : 0);
      const std::size_t room = static_cast<std::size_t>(std::max(left, 1));
      if (word.size() <= room && left > 0) {
        if (words) row += ' ';
        row += word;
        words = true;
        break;
      }
      if (words) {
        rows.push_back(row);
        row = indent;
        words = false;
        continue;
      }
      // A word longer than a row is cut.
      row += word.substr(0, room);
      word.remove_prefix(room);
      rows.push_back(row);
      row = indent;
    }
  }
  // A text without words still gives one row, the lead alone, so the result is never empty.
  if (words || rows.empty()) rows.push_back(row);
  return rows;
}

// The lead and the text in one row as they are when they fit a sheet's
// width, else wrapped.
Rows fitted(std::string_view lead, std::string_view text) {
  // A row of exactly 80 characters still counts as fitting. Such a row keeps its runs of blanks,
  // which wrapping would not.
  if (lead.size() + text.size() <= static_cast<std::size_t>(PlainPaper::kWidth))
    return {std::string(lead) + std::string(text)};
  return wrapped(lead, text);
}

std::string without_trailing_blanks(std::string row) {
  while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
  return row;
}

// Pages of a body capacity from blocks of rows: a block starts a new page
// when it does not fit on the current one (one blank row apart); a block
// longer than a page runs on over the next.
std::vector<Rows> paginate(std::span<const Rows> blocks, std::size_t capacity) {
  std::vector<Rows> pages;
  Rows page;
  for (const Rows& block : blocks) {
    // The blank row between blocks counts too: with a capacity of 59 and 30 rows on the page, a
    // block of 28 still fits (30 + 29), one of 29 does not.
    const std::size_t needed = block.size() + (page.empty() ? 0 : 1);
    if (!page.empty() && page.size() + needed > capacity) {
      pages.push_back(std::move(page));
      // A moved-from vector has no promised content, so it is emptied before it is filled again.
      page.clear();
    }
    if (!page.empty()) page.emplace_back();
    for (const std::string& row : block) {
      // The page is put out when another row needs room, not when it becomes full, so a block that
      // ends on the last row leaves no empty page behind it.
      if (page.size() == capacity) {
        pages.push_back(std::move(page));
        page.clear();
      }
      page.push_back(row);
    }
  }
  if (!page.empty()) pages.push_back(std::move(page));
  return pages;
}

// A page of exactly kPageRows rows: heading, body, blank rows, foot.
Rows sheet(const Rows& heading, const Rows& body, const Rows& foot) {
  Rows rows = heading;
  rows.insert(rows.end(), body.begin(), body.end());
  // The foot is held at the bottom by filling up to this row: with a foot of two rows the body is
  // padded to 64. Callers take heading and foot off the capacity beforehand, because the last
  // resize cuts whatever goes past the page.
  const std::size_t fill = PlainPaper::kPageRows - foot.size();
  if (rows.size() < fill) rows.resize(fill);
  rows.insert(rows.end(), foot.begin(), foot.end());
  rows.resize(PlainPaper::kPageRows);
  return rows;
}

// The form feed follows every page, the last one included. No pages give an empty text, which is
// what the addenda become when no section has anything to print.
std::string bytes_of(const std::vector<Rows>& pages) {
  std::string out;
  for (const Rows& page : pages) {
    for (const std::string& row : page) {
      // The review's text in the rows (values, addendum lines) went
      // through printer_text(): only these line ends and form feeds move the
      // paper, and the rows' marks are the document's own.
      out += without_trailing_blanks(row);
      out += "\r\n";
    }
    out += '\f';
  }
  return out;
}

// The text rows of a section: ruler lines left out, and the empty lines at
// its end.
Rows section_rows(const AddendumSectionText& s) {
  Rows rows;
  for (const auto& line : s.lines)
    if (!line.ruler) rows.push_back(printer_text(line.text));
  while (!rows.empty() && trim_spaces(rows.back()).empty()) rows.pop_back();
  return rows;
}

// Tells a code such as "A-1-7" from "1" or "2" by its hyphen. A code with one is printed at the
// right of its section's title.
bool names_a_field(std::string_view code) { return code.find('-') != std::string_view::npos; }

// ---- a screen page on its way to paper ---------------------------------------

// A row of a screen page as the paper prints it: its cells, and the
// fields' blanks on it, each as far as its cells go, its fill of
// underscores from where its value ends.
struct PaperRow {
  struct Blank {
    int from = 0, to = 0;
    int fill = 0;  // where the underscores start; to: none
  };
  std::string cells = std::string(PlainPaper::kWidth, ' ');
  std::vector<Blank> blanks;

  void clear(int from, int to) {
    for (int c = std::max(from, 0); c < std::min(to, PlainPaper::kWidth); ++c) cells[static_cast<std::size_t>(c)] = ' ';
  }
  // The value at from, then the blank's fill one blank after it, to the
  // blank's end.
  void put_field(int from, int to, std::string_view value) {
    from = std::clamp(from, 0, PlainPaper::kWidth);
    to = std::clamp(to, from, PlainPaper::kWidth);
    clear(from, to);
    value = value.substr(0, static_cast<std::size_t>(std::max(to - from, 0)));
    cells.replace(static_cast<std::size_t>(from), value.size(), value);
    const int length = static_cast<int>(value.size());
    const int fill = length == 0 ? from : std::min(from + length + 1, to);
    for (int c = fill; c < to; ++c) cells[static_cast<std::size_t>(c)] = '_';
    blanks.push_back({from, to, fill});
  }
  // A field's line of text that is not its last: a blank without fill.
  void put_line(int from, int to, std::string_view text) {
    from = std::clamp(from, 0, PlainPaper::kWidth);
    to = std::clamp(to, from, PlainPaper::kWidth);
    clear(from, to);
    text = text.substr(0, static_cast<std::size_t>(std::max(to - from, 0)));
    cells.replace(static_cast<std::size_t>(from), text.size(), text);
    blanks.push_back({from, to, to});
  }
  // The first cell from column on that holds something; kWidth for none.
  int next_filled(int column) const {
    for (int c = column; c < PlainPaper::kWidth; ++c)
      if (cells[static_cast<std::size_t>(c)] != ' ') return c;
    return PlainPaper::kWidth;
  }
  // The row with its marks, without trailing blanks.
  std::string marked() const {
    std::vector<Blank> sorted = blanks;
    std::sort(sorted.begin(), sorted.end(), [](const Blank& a, const Blank& b) { return a.from < b.from; });
    int last = PlainPaper::kWidth;
    while (last > 0 && cells[static_cast<std::size_t>(last - 1)] == ' ') --last;
    const auto cells_from = [&](int from, int to) {
      return cells.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(std::max(to - from, 0)));
    };
    std::string out;
    std::size_t b = 0;
    for (int c = 0; c < PlainPaper::kWidth;) {
      if (b < sorted.size() && sorted[b].from < c) {
        ++b;  // a blank over another one's cells has no rule of its own
        continue;
      }
      if (b < sorted.size() && sorted[b].from == c) {
        const Blank& k = sorted[b++];
        out += marks::field(k.to - k.from);
        if (k.fill < k.to) {
          out += cells_from(c, k.fill) + marks::fill() + cells_from(k.fill, k.to);
          c = k.to;
        }
        continue;
      }
      if (c < last) out += cells[static_cast<std::size_t>(c)];
      ++c;
    }
    return out;
  }
};

// One line of a text area as the screen lays it out: its cells from the
// column, those that are on the row, and those it was drawn over (a line
// that reaches past the row is drawn on into the next).
struct ScreenLine {
  int row, column, width, drawn;
};

// The lines of a text area as form entry draws them empty: the first zone
// (on two rows when it is split), then rows of the continuation width; each
// as far as the row goes.
std::vector<ScreenLine> screen_lines(const screen::TextArea& a) {
  std::vector<ScreenLine> lines;
  const auto add = [&](int row, int column, int width) {
    column = std::min(column, PlainPaper::kWidth);
    lines.push_back({row, column, std::clamp(width, 0, PlainPaper::kWidth - column), std::max(width, 0)});
  };
  add(a.row, a.column, std::min<int>(a.first_length, a.first_part));
  int row = a.row + 1;
  if (a.first_length > a.first_part) add(row++, a.continuation_column, a.first_length - a.first_part);
  int remainder = a.capacity - a.first_length;
  if (a.first_length >= a.capacity || a.continuation_width <= 0) return lines;
  while (remainder > 0 && row < platform::kRows) {
    const int width = std::min<int>(a.continuation_width, remainder);
    add(row++, a.continuation_column, width);
    remainder -= width;
  }
  return lines;
}

// A value's words laid out in lines of the widths given: each word whole
// where a line holds it (the blanks between words as typed, none at the
// start of a line), cut only when no line left could hold it; the words
// that found no line are the rest.
struct LaidOut {
  std::vector<std::string> lines;
  std::string rest;
};
LaidOut lay_out_words(std::string_view text, const std::vector<int>& widths) {
  struct Word {
    std::size_t gap;  // blanks before it
    std::string_view text;
  };
  std::vector<Word> words;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t begin = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > begin) words.push_back({begin - start, text.substr(begin, i - begin)});
  }
  LaidOut out;
  std::size_t w = 0;
  std::size_t taken = 0;  // of words[w], cut at the end of a line before
  for (std::size_t line = 0; line < widths.size() && w < words.size(); ++line) {
    const auto width = static_cast<std::size_t>(std::max(widths[line], 0));
    std::string row;
    while (w < words.size()) {
      const std::string_view word = words[w].text.substr(taken);
      const std::size_t gap = row.empty() ? 0 : words[w].gap;
      if (row.size() + gap + word.size() <= width) {
        row.append(gap, ' ');
        row += word;
        ++w;
        taken = 0;
        continue;
      }
      if (!row.empty()) break;
      // A word longer than this line goes on a later line that holds it,
      // else it is cut here.
      bool fits_later = false;
      for (std::size_t k = line + 1; k < widths.size(); ++k)
        fits_later = fits_later || static_cast<std::size_t>(std::max(widths[k], 0)) >= word.size();
      if (fits_later || width == 0) break;
      row = word.substr(0, width);
      taken += width;
      break;
    }
    out.lines.push_back(std::move(row));
  }
  while (!out.lines.empty() && out.lines.back().empty()) out.lines.pop_back();
  for (; w < words.size(); ++w) {
    if (!out.rest.empty()) out.rest.append(words[w].gap, ' ');
    out.rest += words[w].text.substr(taken);
    taken = 0;
  }
  return out;
}

// The bookmark titles of the form's sections on paper.
constexpr std::pair<char, const char*> kSectionTitles[] = {
    {'A', "A. Subject"},       {'B', "B. Neighborhood"},          {'C', "C. Site"},
    {'D', "D. Market Data Analysis"}, {'E', "E. Market Value Analysis"}, {'F', "F. Certification"},
    {'I', "I. Photo pages"},   {'J', "J. Custom"},
};
std::string section_title(char section) {
  for (const auto& [letter, title] : kSectionTitles)
    if (letter == section) return title;
  return std::string(1, section);
}

}  // namespace

char PlainPaper::file_letter(Document d) {
  switch (d) {
    case kForm: return 'F';
    case kAddenda: return 'N';
    case kInvoice: return 'I';
    case kLetter: return 'T';
    case kPhotos: return 'H';
  }
  return 'F';
}

std::string PlainPaper::today() {
  const std::time_t now = std::time(nullptr);
  std::tm date{};
  localtime_r(&now, &date);
  char text[48];
  // tm_mon counts from 0 and tm_year from 1900, so month 2, day 5 and year 124 give "03/05/2024".
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.tm_mon + 1, date.tm_mday, date.tm_year + 1900);
  return text;
}

std::string PlainPaper::value(char section, int index) const { return printer_text(data_.value({section, 1, index})); }

std::string PlainPaper::label(char section, int index) const {
  return printer_text(trim_spaces(data_.field({section, 1, index}).label));
}

std::string PlainPaper::properties() const {
  const std::string& report = data_.report_name();
  const std::string name = printer_text(report.substr(0, report.find('.')));
  const std::string order(trim_spaces(value('A', 0)));
  const std::string borrower(trim_spaces(value('A', 1)));
  std::string keywords = order;
  if (!order.empty() && !borrower.empty()) keywords += "; ";
  keywords += borrower;
  return marks::property("Title", "Appraisal review " + name) +
         marks::property("Author", trim_spaces(value('F', 2))) + marks::property("Subject", property_address()) +
         marks::property("Keywords", keywords);
}

// Joins fields 2 to 5 of section A as "a, b, c d". The separators go in whether or not a part is
// empty, so clean_address_line has to run before the result is used.
std::string PlainPaper::property_address() const {
  std::string address = std::string(trim_spaces(value('A', 2))) + ", " + std::string(trim_spaces(value('A', 3))) +
                        ", " + std::string(trim_spaces(value('A', 4))) + " " + std::string(trim_spaces(value('A', 5)));
  clean_address_line(address);
  return address;
}

// ---- the review form and the addenda ----------------------------------------

PlainPaper::Rows PlainPaper::review_heading() const {
  const std::string& report = data_.report_name();
  // Without a dot find() gives npos, and substr then takes the whole name.
  const std::string name = report.substr(0, report.find('.'));
  // Five rows when the three parts fit on one row each, more when a long one wraps. The body
  // capacity is worked out from this size, so the page makers call this instead of assuming a
  // number.
  Rows rows;
  for (const Rows& part : {fitted("Review: ", name), fitted("Borrower: ", trim_spaces(value('A', 1))),
                           fitted("Property: ", property_address())})
    rows.insert(rows.end(), part.begin(), part.end());
  rows.push_back(rule());
  rows.emplace_back();
  return rows;
}

std::size_t PlainPaper::body_rows() const { return kPageRows - review_heading().size() - review_foot(1, 1).size(); }

PlainPaper::Rows PlainPaper::review_foot(int page, int pages) const {
  // The foot has two rows whatever the numbers are, so review_foot(1, 1) can stand for any page
  // when the capacity is worked out.
  const std::string date = date_.empty() ? today() : date_;
  return {rule(), left_and_right("Page " + std::to_string(page) + " of " + std::to_string(pages), date)};
}

std::vector<PlainPaper::Rows> PlainPaper::form_bodies() const {
  std::vector<int> screen_pages;
  for (int p = 0; p <= kLastFormPage; ++p) screen_pages.push_back(p);
  // Section J is a page of the form only when a custom definition made
  // fields of its hidden lines.
  for (const form::FieldRecord& r : form_.fields(kSectionJPage))
    if (r.type_code() != form::kHidden) {
      screen_pages.push_back(kSectionJPage);
      break;
    }

  // The pages are drawn with their text fields empty: the paper lays those
  // out anew, and nothing of the screen's own layout of them may stay.
  form::FormDefinition blank;
  for (int p : screen_pages)
    for (int i = 0; i < form_.field_count(p); ++i) {
      form::FieldRecord& r = blank.field(p, i) = form_.field(p, i);
      if (r.is_text_like()) r.clear_value();
    }

  std::vector<Rows> blocks;
  for (int p : screen_pages) {
    const form::DrawnPage drawn = form::draw_page_off_screen(blank, p, data_.report_name(), &data_.block(), false);
    std::vector<PaperRow> rows(platform::kRows);
    for (int r = 0; r < platform::kRows; ++r)
      for (int c = 0; c < platform::kCols; ++c) {
        const std::uint8_t ch = drawn.cells.ch(r, c);
        rows[static_cast<std::size_t>(r)].cells[static_cast<std::size_t>(c)] = ch < 0x20 || ch == 0x7F ? ' ' : static_cast<char>(ch);
      }
    const form::PageLayout& layout = form::page_layout(p);
    const auto table = form_.fields(p);
    const std::string code_of_page =
        std::string(1, form_.section(p)) + "-" + std::to_string(form_.page_in_section(p) + 1) + "-";
    Rows more;  // what the page could not hold, after it
    const int n = static_cast<int>(table.size());
    for (int i = 0; i < n; ++i) {
      const form::FieldRecord& f = table[static_cast<std::size_t>(i)];
      if (f.value_row >= platform::kRows) continue;
      PaperRow& row = rows[f.value_row];
      const std::string value = printer_text(f.value());
      if (f.is_box()) {
        // A group head of type 2 or 3 with a longer value covers its group.
        int members = 0;
        if (f.type_code() == form::kGroupHead || f.type_code() == form::kGroupHeadText)
          while (i + 1 + members < n && table[static_cast<std::size_t>(i + 1 + members)].type_code() == form::kGroupBox)
            ++members;
        if (value.size() > 1 && members > 0) {
          const int last = table[static_cast<std::size_t>(i + members)].value_col;
          row.put_field(f.value_col, std::max<int>(last + 1, f.value_col + static_cast<int>(value.size())), value);
          i += members;
        } else {
          row.put_field(f.value_col, f.value_col + std::max<int>(1, static_cast<int>(value.size())), value);
        }
        continue;
      }
      if (f.type_code() == form::kComputed || f.type_code() == form::kDisplay) {
        row.put_field(f.value_col, f.value_col + f.width, std::string(trim_spaces(value)));
        continue;
      }
      if (!f.is_text_like()) continue;

      // A text field: its value in words across the paper, on the rows of
      // its area, as far as each row has room.
      const std::vector<ScreenLine> lines = screen_lines(form::text_area_for(layout, f));
      for (const ScreenLine& l : lines)
        for (int r = l.row, from = l.column, left = l.drawn; left > 0 && r < platform::kRows; ++r, from = 0) {
          rows[static_cast<std::size_t>(r)].clear(from, from + left);
          left -= PlainPaper::kWidth - from;
        }
      std::vector<int> widths;
      std::vector<int> ends;
      for (const ScreenLine& l : lines) {
        if (l.row >= platform::kRows) break;
        const PaperRow& on = rows[static_cast<std::size_t>(l.row)];
        const int next = on.next_filled(l.column + l.width);
        int end = next >= PlainPaper::kWidth ? kLastColumn : next - 1;
        // A one-line field reaches no further than its width needs.
        if (lines.size() == 1) end = std::min(end, std::max<int>(l.column + f.width, l.column + static_cast<int>(value.size())));
        // As far as the screen line went, but inside the frame.
        end = std::min(std::max(end, l.column + l.width), std::max(kLastColumn, l.column));
        widths.push_back(end - l.column);
        ends.push_back(end);
      }
      const LaidOut laid = lay_out_words(trim_spaces(value), widths);
      const std::size_t used = std::max<std::size_t>(laid.lines.size(), 1);
      for (std::size_t k = 0; k < used && k < widths.size(); ++k) {
        PaperRow& on = rows[static_cast<std::size_t>(lines[k].row)];
        const std::string text = k < laid.lines.size() ? laid.lines[k] : std::string();
        // The fill after the value's end; a value that goes on below the
        // page has none.
        if (k + 1 == used && laid.rest.empty())
          on.put_field(lines[k].column, ends[k], text);
        else
          on.put_line(lines[k].column, ends[k], text);
      }
      if (!laid.rest.empty()) {
        const Rows rest = wrapped("  " + code_of_page + std::to_string(i + 1) + " continued: ", laid.rest);
        more.insert(more.end(), rest.begin(), rest.end());
      }
    }
    Rows block;
    block.reserve(platform::kRows + more.size());
    for (const PaperRow& row : rows) block.push_back(row.marked());
    block.insert(block.end(), more.begin(), more.end());
    // The section's bookmark at its first page.
    if (form_.page_in_section(p) == 0) block.front() = marks::bookmark(1, section_title(form_.section(p))) + block.front();
    blocks.push_back(std::move(block));
  }

  const std::size_t capacity = body_rows();
  std::vector<Rows> pages;
  for (std::size_t i = 0; i < blocks.size(); i += kScreenPagesPerSheet) {
    const std::size_t n = std::min<std::size_t>(blocks.size() - i, kScreenPagesPerSheet);
    const std::span<const Rows> sheet_blocks = std::span<const Rows>(blocks).subspan(i, n);
    for (Rows& page : paginate(sheet_blocks, capacity)) pages.push_back(std::move(page));
  }
  return pages;
}

// ---- the photo pages ------------------------------------------------------

std::vector<PlainPaper::Rows> PlainPaper::photo_bodies() const {
  // A photo's box is a tenth larger than the photo at ten characters and
  // six rows to the inch: a sheet of 66 rows is set a little smaller than
  // that inside the margins of Letter or A4 paper, and the photo keeps its
  // size in the box.
  constexpr double kRowsPerInch = 6 / 0.9;
  constexpr double kColumnsPerInch = 10 / 0.9;
  constexpr int kFewestRows = 3;
  constexpr int kCaptionIndent = 10;

  const std::string folder = form::photo_folder(data_.block(), data_.report_name());
  std::vector<Rows> pages;
  for (int number = 1; number <= form::kPhotoPages; ++number) {
    const form::PhotoPage page = form::photo_page(form_, number);
    if (!page.used()) continue;
    Rows body;
    std::string title = page.title.empty() ? "Photo page " + std::to_string(number) : printer_text(page.title);
    body.push_back((pages.empty() ? marks::bookmark(1, section_title('I')) : std::string()) +
                   marks::bookmark(2, title) + centred(title));
    body.emplace_back();
    const auto captions = [&](int photo, int indent) {
      Rows rows;
      for (const std::string& line : page.captions[static_cast<std::size_t>(photo)])
        rows.push_back(line.empty() ? std::string() : std::string(static_cast<std::size_t>(indent), ' ') + printer_text(line));
      return rows;
    };
    const int photos = page.photo_count();
    if (photos == 0) {
      // Stationery holds the photos: the captions alone, one photo's after another's.
      for (int photo = 0; photo < form::kPhotosPerPage; ++photo) {
        const Rows rows = captions(photo, kCaptionIndent);
        if (rows.empty()) continue;
        if (body.size() > 2) body.emplace_back();
        body.insert(body.end(), rows.begin(), rows.end());
      }
      pages.push_back(std::move(body));
      continue;
    }
    // The photos at their size, or smaller where the sheet cannot hold them
    // and their captions.
    int caption_rows = 0;
    for (int photo = 0; photo < photos; ++photo)
      caption_rows += static_cast<int>(page.captions[static_cast<std::size_t>(photo)].size());
    const double inches_high = page.photo_height() / 100.0;
    const double inches_wide = page.photo_width() / 100.0;
    const int room = static_cast<int>(body_rows()) - static_cast<int>(body.size()) - caption_rows - (photos - 1);
    const int box_rows = std::max(kFewestRows, std::min(static_cast<int>(std::ceil(inches_high * kRowsPerInch)), room / photos));
    const int box_columns = std::min(
        kLastColumn, static_cast<int>(std::ceil(box_rows / kRowsPerInch * inches_wide / inches_high * kColumnsPerInch)));
    const int column = (kWidth - box_columns) / 2;
    for (int photo = 0; photo < photos; ++photo) {
      if (photo > 0) body.emplace_back();
      platform::JobPhoto p;
      p.rows = box_rows;
      p.columns = box_columns;
      p.width = page.photo_width();
      p.height = page.photo_height();
      p.folder = folder;
      p.names = form::photo_file_names(number, photo + 1);
      body.push_back(std::string(static_cast<std::size_t>(column), ' ') + marks::photo(p));
      body.resize(body.size() + static_cast<std::size_t>(box_rows - 1));
      const Rows rows = captions(photo, column);
      body.insert(body.end(), rows.begin(), rows.end());
    }
    pages.push_back(std::move(body));
  }
  // A sheet's body holds its page; a page larger than a sheet goes on over
  // the next.
  std::vector<Rows> out;
  for (const Rows& body : pages)
    for (Rows& page : paginate(std::span<const Rows>(&body, 1), body_rows())) out.push_back(std::move(page));
  return out;
}

std::vector<PlainPaper::Rows> PlainPaper::addenda_bodies() const {
  const std::size_t capacity = kPageRows - review_heading().size() - review_foot(1, 1).size();
  std::vector<Rows> pages;
  Rows page;
  const auto new_page = [&] {
    pages.push_back(std::move(page));
    page.clear();
  };
  for (const AddendumSectionText& s : addenda_) {
    if (!s.holds_text) continue;
    const Rows text = section_rows(s);
    if (text.empty()) continue;
    const auto title = [&](bool continued) {
      const std::string t = printer_text(s.title) + (continued ? " (continued)" : "");
      page.push_back((continued ? std::string() : marks::bookmark(2, printer_text(s.title))) +
                     (names_a_field(s.code) ? left_and_right(t, s.code) : t));
      page.push_back(rule(static_cast<int>(t.size())));
    };
    if (pages.empty() && page.empty()) {
      page.push_back(marks::bookmark(1, "Addenda") + centred("ADDENDA"));
      page.emplace_back();
    }
    // A title with its first line, or on the next page.
    if (!page.empty() && page.size() + 1 + 3 > capacity) new_page();
    if (!page.empty() && !page.back().empty()) page.emplace_back();
    title(false);
    for (const std::string& line : text) {
      if (page.size() == capacity) {
        new_page();
        title(true);
      }
      page.push_back(line);
    }
  }
  if (!page.empty()) pages.push_back(std::move(page));
  return pages;
}

PlainPaper::Bodies PlainPaper::bodies() const { return {form_bodies(), photo_bodies(), addenda_bodies()}; }

std::vector<PlainPaper::Rows> PlainPaper::sheets(const Bodies& b, Document d) const {
  std::vector<const Rows*> bodies;
  const auto add = [&](const std::vector<Rows>& v) {
    for (const Rows& r : v) bodies.push_back(&r);
  };
  int first = 0;
  int total = static_cast<int>(b.form.size() + b.photos.size() + b.addenda.size());
  if (d == kForm) {
    add(b.form);
    add(b.photos);
  } else if (d == kAddenda) {
    add(b.addenda);
    first = static_cast<int>(b.form.size() + b.photos.size());
  } else {
    add(b.photos);
    total = static_cast<int>(b.photos.size());
  }
  const Rows heading = review_heading();
  std::vector<Rows> out;
  for (std::size_t i = 0; i < bodies.size(); ++i)
    out.push_back(sheet(heading, *bodies[i], review_foot(first + static_cast<int>(i) + 1, total)));
  if (!out.empty()) out.front().front() = properties() + out.front().front();
  return out;
}

std::vector<std::vector<std::string>> PlainPaper::form_pages() const { return sheets(bodies(), kForm); }
std::vector<std::vector<std::string>> PlainPaper::addenda_pages() const { return sheets(bodies(), kAddenda); }

std::string PlainPaper::review_form() const { return bytes_of(form_pages()); }
std::string PlainPaper::addenda() const { return bytes_of(addenda_pages()); }
std::string PlainPaper::photo_pages() const {
  const Bodies b{{}, photo_bodies(), {}};
  return bytes_of(sheets(b, kPhotos));
}

// ---- the invoice and the letter on the stationery --------------------------

PlainPaper::Rows PlainPaper::stationery_heading() const {
  // Empty name lines are left out, so the heading has two to four rows, and stationery_pages
  // measures it for the capacity.
  Rows rows;
  for (int index : {11, 12})
    if (!trim_spaces(value('H', index)).empty()) rows.push_back(centred(value('H', index)));
  rows.push_back(rule());
  rows.emplace_back();
  return rows;
}

PlainPaper::Rows PlainPaper::stationery_footing() const {
  // The firm's address and telephone, as the print data file's line 130;
  // what does not fit a row goes on centred in the next, the telephone
  // last.
  std::string address = std::string(trim_spaces(value('H', 13))) + ", " + std::string(trim_spaces(value('H', 14))) +
                        ", " + std::string(trim_spaces(value('H', 15)));
  const std::string phone(trim_spaces(value('H', 16)));
  std::string line = address + "   " + phone;
  clean_address_line(line);
  Rows rows{rule()};
  if (line.size() <= static_cast<std::size_t>(kWidth)) {
    rows.push_back(centred(line));
    return rows;
  }
  // The line above was built from a copy, so the address itself has not been cleaned yet.
  clean_address_line(address);
  for (const std::string& part : wrapped("", address)) rows.push_back(centred(part));
  for (const std::string& part : wrapped("", phone)) rows.push_back(centred(part));
  return rows;
}

std::vector<PlainPaper::Rows> PlainPaper::stationery_pages(const std::vector<Rows>& blocks,
                                                           std::string_view bookmark) const {
  const Rows heading = stationery_heading();
  const Rows footing = stationery_footing();
  std::vector<Rows> out;
  for (const Rows& body : paginate(blocks, kPageRows - heading.size() - footing.size()))
    out.push_back(sheet(heading, body, footing));
  if (!out.empty()) out.front().front() = properties() + marks::bookmark(1, bookmark) + out.front().front();
  return out;
}

std::string PlainPaper::invoice() const {
  const auto amount = [&](int index) {
    const form::FieldRecord& f = data_.field({'G', 1, index});
    return printer_text(data_.format_value(f, 0, kAmountWidth, kCheckMark));
  };
  const auto labelled = [&](int index) {
    const std::string v(trim_spaces(value('G', index)));
    return v.empty() ? std::string() : label('G', index) + " " + v;
  };
  const auto total_row = [&](const std::string& text, int index) {
    std::string row;
    put(row, kTotalLabelColumn, text);
    put(row, kAmountColumn, amount(index));
    return row;
  };

  Rows head{centred("INVOICE"), ""};
  head.push_back(left_and_right(labelled(0), labelled(1)));
  if (const std::string order = labelled(2); !order.empty()) head.push_back(order);

  Rows client;
  for (int index : {2, 3, 4, 5}) {
    const std::string v(trim_spaces(value('H', index)));
    if (!v.empty()) client.push_back((client.empty() ? "To: " : "    ") + v);
  }
  if (const std::string v(trim_spaces(value('H', 1))); !v.empty()) client.push_back("Attention: " + v);

  Rows about;
  for (int index : {3, 4, 5, 25})
    if (const std::string row = labelled(index); !row.empty()) about.push_back(row);
  if (const std::string address = property_address(); !address.empty()) about.push_back("Property: " + address);

  Rows items;
  std::string header;
  put(header, kItemColumn, label('G', 6));
  put(header, kAmountColumn + kAmountWidth - static_cast<int>(label('G', 7).size()), label('G', 7));
  items.push_back(header);
  std::string line;
  put(line, kItemColumn, rule(kAmountColumn + kAmountWidth - kItemColumn));
  items.push_back(line);
  for (int index = 6; index <= 14; index += 2) {
    if (trim_spaces(value('G', index)).empty() && trim_spaces(value('G', index + 1)).empty()) continue;
    std::string row;
    put(row, kItemColumn, value('G', index));
    put(row, kAmountColumn, amount(index + 1));
    items.push_back(row);
  }
  std::string sum_rule;
  put(sum_rule, kAmountColumn, rule(kAmountWidth));
  items.push_back(sum_rule);
  items.push_back(total_row(label('G', 16), 16));
  items.push_back(total_row(label('G', 17) + " " + std::string(trim_spaces(value('G', 17))) + " %", 18));
  items.push_back(total_row(label('G', 19), 19));
  // The amount due has no label of its own; the screen writes it beside it.
  items.push_back(total_row("Amount Due:", 20));

  Rows terms;
  for (int index : {21, 22, 23, 24})
    if (const std::string row = labelled(index); !row.empty()) terms.push_back(row);

  std::vector<Rows> blocks{head};
  for (const Rows* b : {&client, &about, &items, &terms})
    if (!b->empty()) blocks.push_back(*b);
  return bytes_of(stationery_pages(blocks, "G. Invoice"));
}

std::string PlainPaper::letter() const {
  const auto v = [&](int index) { return std::string(trim_spaces(value('H', index))); };
  std::vector<Rows> blocks;
  const auto add = [&](Rows rows) {
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const std::string& r) { return trim_spaces(r).empty(); }),
               rows.end());
    if (!rows.empty()) blocks.push_back(std::move(rows));
  };
  add({v(0)});
  add({v(2), v(3), v(4), v(5)});
  if (!v(1).empty()) add({"Attention: " + v(1)});
  {
    Rows re;
    const std::string address = property_address();
    const std::string borrower(trim_spaces(value('A', 1)));
    const std::string lead = "Re: ";
    const std::string indent(lead.size(), ' ');
    for (const std::string& part : {v(10), address, borrower.empty() ? std::string() : "Borrower: " + borrower})
      if (!part.empty())
        for (const std::string& row : fitted(re.empty() ? lead : indent, part)) re.push_back(row);
    add(re);
  }
  add({v(6)});
  for (const AddendumSectionText& s : addenda_) {
    if (s.code != kLetterSection) continue;
    Rows text = section_rows(s);
    if (!text.empty()) blocks.push_back(std::move(text));
  }
  if (!v(7).empty()) blocks.push_back({v(7), "", "", ""});
  add({v(8)});
  add({v(9)});
  return bytes_of(stationery_pages(blocks, "H. Letter of transmittal"));
}

// ---- the files -----------------------------------------------------------

std::string PlainPaper::document(Document d) const {
  switch (d) {
    case kForm:
    case kAddenda: return document(d, bodies());
    case kPhotos: return photo_pages();
    default: return document(d, Bodies{});
  }
}

std::string PlainPaper::document(Document d, const Bodies& b) const {
  switch (d) {
    case kForm:
    case kAddenda:
    case kPhotos: return bytes_of(sheets(b, d));
    case kInvoice: return invoice();
    case kLetter: return letter();
  }
  return {};
}

std::string PlainPaper::path(Document d) const { return data_.export_path(file_letter(d)); }

bool PlainPaper::names_file(std::string_view text, std::string_view dos_path) {
  const std::string name = platform::ascii::upper_text(platform::ascii::file_name_of(dos_path));
  // Every text contains the empty string, so without the first test a missing path would match any
  // command line.
  return !name.empty() && platform::ascii::upper_text(text).find(name) != std::string::npos;
}

bool PlainPaper::named_in(std::string_view text) const {
  return std::any_of(kDocuments.begin(), kDocuments.end(), [&](Document d) { return names_file(text, path(d)); });
}

bool PlainPaper::write_files() const {
  const Bodies b = bodies();
  bool all = true;
  for (Document d : kDocuments) {
    const std::string p = path(d);
    if (p.empty()) return false;
    platform::dos::File f;
    // Made from the review: no more readable than it is.
    all = f.open(p, platform::dos::Mode::kWrite) && f.made_from(data_.report_file_path()) && f.write(document(d, b)) &&
          f.close() && all;
  }
  return all;
}

void PlainPaper::remove_files() const {
  for (Document d : kDocuments)
    if (const std::string p = path(d); !p.empty()) platform::dos::remove(p);  // nothing happens when it is not there
}

}  // namespace print
