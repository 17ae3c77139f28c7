// Laying a print job out on pages, as the printer's carriage moves, with the
// marks a page printer understands.
#include "platform/job_pages.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/ascii.h"
#include "platform/dos.h"

namespace platform {
namespace {

constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kFormFeed = 0x0C;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kEscape = 0x1B;
constexpr int kTabWidth = 8;
constexpr char kSeparator = '|';
constexpr std::string_view kEndOfText = "\x1B\\";

// The letters of the marks: those with a text, and the fill's.
constexpr char kField = 'f';
constexpr char kFill = '_';
constexpr char kPhoto = 'p';
constexpr char kBookmark = 'o';
constexpr char kProperty = 'm';

bool is_control(std::uint8_t c) { return c < 0x20 || c == 0x7F; }
// Characters that put no ink on the paper.
bool is_blank(std::uint8_t c) { return c == ' ' || c == 0xFF; }
bool has_text(char letter) {
  return letter == kField || letter == kPhoto || letter == kBookmark || letter == kProperty;
}

// Models overstriking on paper. The same character struck again turns the cell bold, and another
// one is kept in over, where a third replaces it. The bytes A, backspace, _ give ch 'A' and over
// '_'.
void strike(JobCell& cell, std::uint8_t c) {
  if (cell.ch == 0) {
    cell.ch = c;
  } else if (cell.ch == c) {
    cell.bold = true;
  } else {
    cell.over = c;
  }
}

// A mark at the start of bytes (its ESC first): its letter, its text and
// its length in bytes.
struct Mark {
  char letter = 0;
  std::string_view text;
  std::size_t length = 0;
};
enum class Found { kMark, kNone, kCut };
// kCut: the bytes end before the mark could end (the rest may follow).
Found read_mark(std::string_view bytes, Mark& m) {
  if (bytes.size() < 2) return Found::kCut;
  m.letter = bytes[1];
  if (m.letter == kFill) {
    m.length = 2;
    return Found::kMark;
  }
  if (!has_text(m.letter)) return Found::kNone;
  // The bound is inclusive because i may equal kLongestText, where the closing ESC stands after a
  // text of full length. The limit also stops an unclosed mark from making TextPrinterCopy hold
  // back bytes without end.
  for (std::size_t i = 0; i <= page_marks::kLongestText; ++i) {
    const std::size_t at = 2 + i;
    if (at >= bytes.size()) return Found::kCut;
    const auto c = static_cast<std::uint8_t>(bytes[at]);
    if (c == kEscape) {
      if (at + 1 >= bytes.size()) return Found::kCut;
      if (bytes[at + 1] != '\\') return Found::kNone;
      m.text = bytes.substr(2, i);
      m.length = i + 4;
      return Found::kMark;
    }
    if (is_control(c)) return Found::kNone;
  }
  return Found::kNone;
}

std::vector<std::string_view> parts_of(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto bar = text.find(kSeparator);
    parts.push_back(text.substr(0, bar));
    if (bar == std::string_view::npos) return parts;
    text.remove_prefix(bar + 1);
  }
}

// Takes the whole text or nothing: empty text, "12x", a negative number, an overflow and a value
// above largest all give null.
std::optional<int> number(std::string_view text, int largest) {
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc{} || end != text.data() + text.size() || n < 0 || n > largest) return std::nullopt;
  return n;
}

// A photo mark's text: rows|columns|width|height|folder|names...
std::optional<JobPhoto> photo_of(std::string_view text) {
  const auto parts = parts_of(text);
  if (parts.size() < 6) return std::nullopt;
  const auto rows = number(parts[0], 1000), columns = number(parts[1], 1000);
  const auto width = number(parts[2], 10000), height = number(parts[3], 10000);
  if (!rows || !columns || !width || !height) return std::nullopt;
  JobPhoto p;
  p.rows = *rows;
  p.columns = *columns;
  p.width = *width;
  p.height = *height;
  p.folder = std::string(parts[4]);
  for (std::size_t i = 5; i < parts.size(); ++i)
    if (!parts[i].empty()) p.names.emplace_back(parts[i]);
  return p;
}

// Text that a mark may carry: printable, cut at the limit.
std::string mark_text(std::string_view text, bool separators) {
  // With separators false, bars are dropped so that the text cannot split into extra parts. True
  // suits only the last part of a mark that is split at its first bar, as bookmarks and properties
  // are.
  std::string out;
  for (const char ch : text.substr(0, page_marks::kLongestText)) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (is_control(c)) out += ' ';
    else if (ch == kSeparator && !separators) continue;
    else out += ch;
  }
  return out;
}

std::string marked(char letter, std::string_view text) {
  std::string m{static_cast<char>(kEscape), letter};
  // Cuts again, since parts that each fit can be too long once joined, and read_mark refuses a
  // longer text.
  m += text.substr(0, page_marks::kLongestText);
  m += kEndOfText;
  return m;
}

std::vector<std::string>& photos_not_placed() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

std::uint8_t JobCell::shown() const {
  if (ch == 0) return ' ';
  // An underscore struck over a character leaves that character showing; struck first, it gives
  // way, so _ then A also shows 'A'.
  return over != 0 && over != '_' ? over : ch;
}

std::string JobPhoto::shown_name() const {
  return ascii::with_trailing_backslash(folder) + (names.empty() ? std::string() : names.front());
}

std::vector<std::string> JobPage::text() const {
  std::vector<std::string> lines(static_cast<std::size_t>(height));
  for (const JobRow& r : rows) {
    std::string& line = lines[static_cast<std::size_t>(r.number)];
    for (const JobCell& c : r.cells) line += static_cast<char>(c.shown());
  }
  return lines;
}

JobPages lay_out_job(std::string_view job) {
  JobPages out;
  JobPage page;
  int row = 0;
  int column = 0;
  int advanced = 0;  // line feeds on this page
  // Decides what line feeds left at the end of the job do: "\n\n" gives one page of 2 rows, while
  // "A\f\n" gives just the page of A.
  bool fed = false;  // a form feed ended a page
  int field_end = 0;  // the column where the last field of the row ends
  bool filling = false;

  const auto finish_page = [&] {
    // page.rows is in rising order, so its last entry is the lowest on the paper. "A\nB" has one
    // line feed but needs 2 rows; "A\n\n" gets 2 from its line feeds.
    page.height = std::max(advanced, page.rows.empty() ? 0 : page.rows.back().number + 1);
    for (const JobPhoto& p : page.photos) page.height = std::max(page.height, p.row + p.rows);
    out.rows = std::max(out.rows, page.height);
    for (const JobRow& r : page.rows) {
      int width = static_cast<int>(r.cells.size());
      for (const JobRule& rule : r.rules) width = std::max(width, rule.to);
      out.columns = std::max(out.columns, width);
    }
    for (const JobPhoto& p : page.photos) out.columns = std::max(out.columns, p.column + p.columns);
    out.pages.push_back(std::move(page));
    page = JobPage{};
    row = column = advanced = 0;
    filling = false;
  };
  const auto this_row = [&]() -> JobRow& {
    // row only grows within a page, so a look at the last entry is enough to find the current row,
    // and the list stays sorted without duplicates.
    if (page.rows.empty() || page.rows.back().number != row) page.rows.push_back(JobRow{row, {}, {}});
    return page.rows.back();
  };
  const auto take_mark = [&](const Mark& m) {
    switch (m.letter) {
      case kField:
        // The rule starts at the current column, and the carriage does not move: at column 10, a
        // field of 5 spans 10 up to, but not including, 15.
        if (const auto cells = number(m.text, 1000); cells && *cells > 0) {
          this_row().rules.push_back({column, column + *cells});
          field_end = column + *cells;
          filling = false;
        }
        break;
      case kFill: filling = true; break;
      case kPhoto:
        if (auto p = photo_of(m.text)) {
          p->row = row;
          p->column = column;
          page.photos.push_back(std::move(*p));
        }
        break;
      case kBookmark: {
        // Without a bar, substr takes the whole text, so bar is tested again below. The page
        // stored is the count of finished pages, so the first page is 0.
        const auto bar = m.text.find(kSeparator);
        const auto level = number(m.text.substr(0, bar), 9);
        if (bar != std::string_view::npos && level && *level > 0)
          out.bookmarks.push_back({*level, std::string(m.text.substr(bar + 1)), static_cast<int>(out.pages.size()), row});
        break;
      }
      case kProperty: {
        const auto bar = m.text.find(kSeparator);
        if (bar != std::string_view::npos && bar > 0)
          out.properties[std::string(m.text.substr(0, bar))] = std::string(m.text.substr(bar + 1));
        break;
      }
      default: break;
    }
  };

  for (std::size_t i = 0; i < job.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(job[i]);
    switch (c) {
      case kCarriageReturn:
        column = 0;
        filling = false;
        continue;
      case kLineFeed:
        ++row;
        ++advanced;
        filling = false;
        continue;
      case kFormFeed:
        finish_page();
        fed = true;
        continue;
      case kBackspace:
        if (column > 0) --column;
        continue;
      // Goes to the next multiple of 8, at least one column on: 0 and 7 go to 8, and 8 goes to 16.
      case kTab: column = (column / kTabWidth + 1) * kTabWidth; continue;
      case kEscape: {
        Mark m;
        // When no whole mark is found, only the ESC is dropped and the bytes after it are laid out
        // as ordinary ones.
        if (read_mark(job.substr(i), m) == Found::kMark) {
          take_mark(m);
          i += m.length - 1;
        }
        continue;
      }
      default: break;
    }
    if (is_control(c)) continue;
    // Blanks move the carriage but make no row or cell, so a page of nothing but spaces holds no
    // rows.
    if (!is_blank(c)) {
      auto& cells = this_row().cells;
      if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
      JobCell& cell = cells[static_cast<std::size_t>(column)];
      strike(cell, c);
      if (filling && c == '_' && column < field_end) cell.fill = true;
    }
    ++column;
    if (column >= field_end) filling = false;
  }
  // Line feeds after the last form feed leave no sheet of their own: the
  // next job starts there.
  if (!page.rows.empty() || !page.photos.empty() || (!fed && advanced > 0)) finish_page();
  return out;
}

namespace page_marks {

std::string field(int cells) { return marked(kField, std::to_string(std::max(cells, 0))); }
std::string fill() { return {static_cast<char>(kEscape), kFill}; }

std::string photo(const JobPhoto& p) {
  std::string text = std::to_string(p.rows) + kSeparator + std::to_string(p.columns) + kSeparator +
                     std::to_string(p.width) + kSeparator + std::to_string(p.height) + kSeparator +
                     mark_text(p.folder, false);
  for (const std::string& name : p.names) text += kSeparator + mark_text(name, false);
  return marked(kPhoto, text);
}

std::string bookmark(int level, std::string_view title) {
  // Clamped to the range take_mark accepts; a level of 0 or 12 would otherwise lose the bookmark.
  return marked(kBookmark, std::to_string(std::clamp(level, 1, 9)) + kSeparator + mark_text(title, true));
}

std::string property(std::string_view name, std::string_view value) {
  return marked(kProperty, mark_text(name, false) + kSeparator + mark_text(value, true));
}

}  // namespace page_marks

std::optional<std::size_t> find_photo_file(const JobPhoto& photo) {
  for (std::size_t i = 0; i < photo.names.size(); ++i)
    if (dos::named_file_exists(photo.folder, photo.names[i])) return i;
  return std::nullopt;
}

std::string TextPrinterCopy::pass(std::string_view bytes) {
  // Starts with the piece of a mark kept back from the last call, so a mark split between two
  // calls is still recognised.
  std::string in = std::move(held_);
  held_.clear();
  in += bytes;
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto esc = in.find(static_cast<char>(kEscape), i);
    if (esc == std::string::npos) {
      out.append(in, i);
      break;
    }
    out.append(in, i, esc - i);
    Mark m;
    const Found found = read_mark(std::string_view(in).substr(esc), m);
    if (found == Found::kCut) {
      held_ = in.substr(esc);
      break;
    }
    if (found == Found::kNone) {
      // Only the ESC is passed on and the search resumes right behind it, so the printer's own
      // escape sequences come through unchanged.
      out += static_cast<char>(kEscape);
      i = esc + 1;
      continue;
    }
    if (m.letter == kPhoto) {
      if (auto p = photo_of(m.text)) {
        const auto file = find_photo_file(*p);
        // shown_name uses the first name, so the one that was found is put in front.
        if (file) p->names.insert(p->names.begin(), p->names[*file]);
        out += (file ? "Photo: " : "Photo missing: ") + p->shown_name();
      }
    }
    // Steps over the whole mark; only a readable photo mark has left anything in the output.
    i = esc + m.length;
  }
  return out;
}

// Hands out the bytes of a mark that never ended, as they stand; call it after the last pass, or
// they are lost.
std::string TextPrinterCopy::finish() { return std::exchange(held_, {}); }

void note_photo_not_placed(std::string shown_name) { photos_not_placed().push_back(std::move(shown_name)); }

std::vector<std::string> take_photos_not_placed() { return std::exchange(photos_not_placed(), {}); }

}  // namespace platform
