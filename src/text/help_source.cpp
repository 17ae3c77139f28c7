/*
 * Turns the help page source into screen pages, and pages into the bytes of the help file. compile
 * first sorts the source lines under their @page, then gives each page a Renderer of its own, so
 * frame, colour and row position start afresh. There take picks a handler for each line, next_row
 * hands out rows, parse turns markup into coloured cells and Page::put stores them. Errors from
 * both stages gather in one list without stopping the work; if there are any, compile returns no
 * pages.
 */
#include "text/help_source.h"

#include <charconv>
#include <optional>

#include "text/text_source.h"

namespace platform::help {
namespace {

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kHorizontal = 0xC4;
constexpr std::uint8_t kVertical = 0xB3;
constexpr std::uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr std::uint8_t kLeftTee = 0xC3, kRightTee = 0xB4;
constexpr int kTextLeft = 2;     // text column on a framed page
constexpr int kFramedWidth = 76;  // columns 2 to 77
constexpr int kFooterRow = 23;

struct Cell {
  std::uint8_t ch;
  std::uint8_t colour;
};

struct PageSource {
  int number_line = 0;
  std::vector<SourceLine> lines;
};

// The whole of s must be the number: "7 ", "+7" and an empty text give nothing. A minus sign is
// read, so callers check the range themselves.
std::optional<int> number_in(std::string_view s) {
  int n = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
  return n;
}

// line must begin with word, as is_directive has checked; substr throws on a shorter line.
std::string_view after_word(std::string_view line, std::string_view word) {
  std::string_view rest = line.substr(word.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest;
}

// A space or the end must follow word, so "@pages" is not taken for "@page". The earlier tests
// keep the index inside the line.
bool is_directive(std::string_view line, std::string_view word) {
  return line.substr(0, word.size()) == word && (line.size() == word.size() || line[word.size()] == ' ');
}

// Draws a single page, since row, frame and colour carry over from line to line. The error list
// belongs to the caller and must outlive the renderer.
class Renderer {
 public:
  Renderer(std::vector<std::string>& errors, int page_number, int page_count)
      : errors_(errors), page_number_(page_number), page_count_(page_count) {}

  Page render(const PageSource& src) {
    // A new Page is all zero bytes; this makes the cells that no row writes blanks in the text
    // colour.
    for (int row = 0; row < kRows; ++row)
      for (int col = 0; col < kCols; ++col) page_.put(row, col, kBlank, kTextColour);
    for (const SourceLine& line : src.lines) {
      line_ = line.number;
      take(line.text);
    }
    return page_;
  }

 private:
  void error(const std::string& what) { errors_.push_back("line " + std::to_string(line_) + ": " + what); }

  void take(std::string_view text) {
    // Comments and "@@" come before the directives, or they would end as unknown ones. "@@x" loses
    // one "@" and is drawn as "@x".
    if (text.substr(0, 3) == "@--") return;
    if (text.substr(0, 2) == "@@") return text_row(text.substr(1));
    if (text.empty() || text.front() != '@') return text_row(text);
    if (is_directive(text, "@frame")) return frame();
    if (is_directive(text, "@title")) return title(after_word(text, "@title"));
    if (is_directive(text, "@rule")) return rule(next_row());
    if (is_directive(text, "@footer")) return footer(after_word(text, "@footer"));
    if (is_directive(text, "@colour")) {
      const auto n = number_in(after_word(text, "@colour"));
      if (!n || *n < 0 || *n > 15) return error("@colour takes a colour number 0 to 15");
      colour_ = static_cast<std::uint8_t>(*n);
      return;
    }
    error("unknown directive " + std::string(text.substr(0, text.find(' '))));
  }

  // The row the next line fills, or -1 (with an error) past the last.
  int next_row() {
    if (row_ > last_row_) {
      // Reported once a page, or each further row would repeat it. Callers take -1 as already
      // reported and return quietly.
      if (!overflow_reported_) error("page " + std::to_string(page_number_) + " has no room for more rows");
      overflow_reported_ = true;
      return -1;
    }
    return row_++;
  }

  void frame() {
    // The frame takes row 0 and moves the first row to 1, so a row already handed out would lie
    // under the border.
    if (row_ != 0 || framed_) return error("@frame must come before the page's first row");
    framed_ = true;
    for (int col = 1; col < kCols - 1; ++col) {
      page_.put(0, col, kHorizontal, kFrameColour);
      page_.put(kRows - 1, col, kHorizontal, kFrameColour);
    }
    for (int row = 1; row < kRows - 1; ++row) {
      page_.put(row, 0, kVertical, kFrameColour);
      page_.put(row, kCols - 1, kVertical, kFrameColour);
    }
    page_.put(0, 0, kTopLeft, kFrameColour);
    page_.put(0, kCols - 1, kTopRight, kFrameColour);
    page_.put(kRows - 1, 0, kBottomLeft, kFrameColour);
    page_.put(kRows - 1, kCols - 1, kBottomRight, kFrameColour);
    row_ = 1;
    last_row_ = kRows - 2;
  }

  void rule(int row) {
    if (row < 0) return;
    for (int col = 0; col < kCols; ++col) page_.put(row, col, kHorizontal, kFrameColour);
    // The line has just covered the side borders at columns 0 and 79; the tees join it to them.
    if (framed_) {
      page_.put(row, 0, kLeftTee, kFrameColour);
      page_.put(row, kCols - 1, kRightTee, kFrameColour);
    }
  }

  void title(std::string_view text) {
    // Taken before the text is parsed, so a bad title still uses its row and the rows after it do
    // not shift; text_row does the same.
    const int row = next_row();
    if (row < 0) return;
    std::vector<Cell> cells;
    if (!parse(text, kTitleColour, cells)) return;
    centre(row, cells);
  }

  void footer(std::string_view text) {
    if (!framed_) return error("@footer needs a framed page");
    if (footer_done_) return error("a page has one @footer");
    // row_ is the next free row, so 22 is still allowed: the text then ends at row 21, just above
    // the divider.
    if (row_ > kFooterRow - 1)
      return error("@footer needs rows 22 and 23; the text above it reaches row " + std::to_string(row_ - 1));
    footer_done_ = true;
    // Text after @footer may still fill the rows up to 21. The divider and footer are placed by
    // number and do not advance row_.
    last_row_ = kFooterRow - 2;
    rule(kFooterRow - 1);
    std::vector<Cell> cells;
    if (!parse(text, colour_, cells)) return;
    centre(kFooterRow, cells);
  }

  void text_row(std::string_view text) {
    const int row = next_row();
    if (row < 0) return;
    std::vector<Cell> cells;
    if (!parse(text, colour_, cells)) return;
    const int left = framed_ ? kTextLeft : 0;
    const int width = framed_ ? kFramedWidth : kCols;
    if (static_cast<int>(cells.size()) > width) {
      return error("the row is " + std::to_string(cells.size()) + " cells wide; at most " + std::to_string(width) +
                   " fit");
    }
    for (std::size_t i = 0; i < cells.size(); ++i)
      page_.put(row, left + static_cast<int>(i), cells[i].ch, cells[i].colour);
  }

  void centre(int row, const std::vector<Cell>& cells) {
    // A frame leaves 78 columns: 78 cells start at (80 - 78) / 2 = 1 and end at 78, clear of both
    // borders. An odd remainder puts the extra blank on the right.
    const int inside = framed_ ? kCols - 2 : kCols;
    if (static_cast<int>(cells.size()) > inside)
      return error("the text is " + std::to_string(cells.size()) + " cells wide; at most " + std::to_string(inside) +
                   " fit");
    const int left = (kCols - static_cast<int>(cells.size())) / 2;
    for (std::size_t i = 0; i < cells.size(); ++i)
      page_.put(row, left + static_cast<int>(i), cells[i].ch, cells[i].colour);
  }

  // Markup and PC characters; false (with an error) when the text is bad.
  bool parse(std::string_view text, std::uint8_t row_colour, std::vector<Cell>& cells) {
    std::uint8_t colour = row_colour;
    std::string literal;
    // Converts the text gathered so far in the colour now in force, so it must run before each
    // colour change. Gathering first also keeps a character of several UTF-8 bytes whole.
    auto flush = [&]() {
      if (literal.empty()) return true;
      std::string why;
      const auto pc = pc_text_strict(literal, why);
      literal.clear();
      if (!pc) {
        error(why);
        return false;
      }
      for (char c : *pc) cells.push_back({static_cast<std::uint8_t>(c), colour});
      return true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '{') {
        literal += text[i];
        continue;
      }
      if (i + 1 < text.size() && text[i + 1] == '{') {
        literal += '{';
        ++i;
        continue;
      }
      const auto close = text.find('}', i);
      if (close == std::string_view::npos) {
        error("\"{\" without \"}\" (write {{ for the character)");
        return false;
      }
      const std::string_view mark = text.substr(i + 1, close - i - 1);
      i = close;
      // The number joins the gathered text in the current colour, without a flush. page_number_
      // counts from 0, so {page} on @page 2 shows 3.
      if (mark == "page" || mark == "pages") {
        literal += std::to_string(mark == "page" ? page_number_ + 1 : page_count_);
        continue;
      }
      if (!flush()) return false;
      if (mark == "/") {
        colour = row_colour;
      } else if (const auto n = number_in(mark); n && *n >= 0 && *n <= 15) {
        colour = static_cast<std::uint8_t>(*n);
      } else {
        error("unknown markup {" + std::string(mark) + "}");
        return false;
      }
    }
    return flush();
  }

  std::vector<std::string>& errors_;
  int page_number_;
  int page_count_;
  Page page_;
  int line_ = 0;
  int row_ = 0;
  int last_row_ = kRows - 1;
  bool framed_ = false;
  bool footer_done_ = false;
  bool overflow_reported_ = false;
  std::uint8_t colour_ = kTextColour;
};

}  // namespace

void Page::put(int row, int col, std::uint8_t c, std::uint8_t colour_number) {
  // Two bytes a cell: row 1, column 2 is cell 82, its character at 164 and its colour at 165. row
  // must be 0-24 and col 0-79.
  const auto at = static_cast<std::size_t>((row * kCols + col) * 2);
  cells[at] = c;
  cells[at + 1] = colour_number & 0x0F;
}

std::string Page::row_text(int row) const {
  std::string s;
  for (int col = 0; col < kCols; ++col) s += static_cast<char>(ch(row, col));
  return s;
}

Compiled compile(std::string_view source) {
  Compiled out;
  std::vector<PageSource> pages;
  for (const SourceLine& line : source_lines(source)) {
    if (is_directive(line.text, "@page")) {
      const auto n = number_in(after_word(line.text, "@page"));
      // The number must match the page's position. The page is added even when it does not, so its
      // lines are still checked and the next page is expected one higher.
      if (!n || *n != static_cast<int>(pages.size())) {
        out.errors.push_back("line " + std::to_string(line.number) + ": expected @page " +
                             std::to_string(pages.size()));
      }
      pages.push_back({line.number, {}});
      continue;
    }
    if (pages.empty()) {
      if (!line.text.empty() && line.text.substr(0, 3) != "@--")
        out.errors.push_back("line " + std::to_string(line.number) + ": text before the first @page");
      continue;
    }
    pages.back().lines.push_back(line);
  }
  if (pages.empty()) out.errors.push_back("no @page in the source");
  for (std::size_t p = 0; p < pages.size(); ++p) {
    // Blank lines after a page's last row only separate pages in the source.
    auto& lines = pages[p].lines;
    while (!lines.empty() && lines.back().text.empty()) lines.pop_back();
    // Rendering waits until all pages are collected, since {pages} needs the final count.
    Renderer r(out.errors, static_cast<int>(p), static_cast<int>(pages.size()));
    out.pages.push_back(r.render(pages[p]));
  }
  if (!out.errors.empty()) out.pages.clear();
  return out;
}

// Pages lie at multiples of 4008 bytes: page 2 starts at 8016 and its cells at 8024.
std::string file_bytes(const std::vector<Page>& pages) {
  std::string out;
  out.reserve(pages.size() * kPageBytes);
  for (const Page& page : pages) {
    out.append(static_cast<std::size_t>(kHeaderBytes), '\0');
    out.append(reinterpret_cast<const char*>(page.cells.data()), page.cells.size());
  }
  return out;
}

}  // namespace platform::help
