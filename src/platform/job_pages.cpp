// Laying a print job out on pages, as the printer's carriage moves.
#include "platform/job_pages.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kFormFeed = 0x0C;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr int kTabWidth = 8;

bool is_control(std::uint8_t c) { return c < 0x20 || c == 0x7F; }
// Characters that put no ink on the paper.
bool is_blank(std::uint8_t c) { return c == ' ' || c == 0xFF; }

void strike(JobCell& cell, std::uint8_t c) {
  if (cell.ch == 0) {
    cell.ch = c;
  } else if (cell.ch == c) {
    cell.bold = true;
  } else {
    cell.over = c;
  }
}

}  // namespace

std::uint8_t JobCell::shown() const {
  if (ch == 0) return ' ';
  return over != 0 && over != '_' ? over : ch;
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
  bool fed = false;  // a form feed ended a page

  const auto finish_page = [&] {
    page.height = std::max(advanced, page.rows.empty() ? 0 : page.rows.back().number + 1);
    out.rows = std::max(out.rows, page.height);
    for (const JobRow& r : page.rows) out.columns = std::max(out.columns, static_cast<int>(r.cells.size()));
    out.pages.push_back(std::move(page));
    page = JobPage{};
    row = column = advanced = 0;
  };

  for (const char byte : job) {
    const auto c = static_cast<std::uint8_t>(byte);
    switch (c) {
      case kCarriageReturn: column = 0; continue;
      case kLineFeed:
        ++row;
        ++advanced;
        continue;
      case kFormFeed:
        finish_page();
        fed = true;
        continue;
      case kBackspace:
        if (column > 0) --column;
        continue;
      case kTab: column = (column / kTabWidth + 1) * kTabWidth; continue;
      default: break;
    }
    if (is_control(c)) continue;
    if (!is_blank(c)) {
      if (page.rows.empty() || page.rows.back().number != row) page.rows.push_back(JobRow{row, {}});
      auto& cells = page.rows.back().cells;
      if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
      strike(cells[static_cast<std::size_t>(column)], c);
    }
    ++column;
  }
  // Line feeds after the last form feed leave no sheet of their own: the
  // next job starts there.
  if (!page.rows.empty() || (!fed && advanced > 0)) finish_page();
  return out;
}

}  // namespace platform
