// Laying a print job out on pages, as the printer's carriage moves.
#include "pdf/job_pages.h"

#include <algorithm>

namespace pdf {
namespace {

constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kFormFeed = 0x0C;
constexpr std::uint8_t kCarriageReturn = 0x0D;

bool is_control(std::uint8_t c) { return c < 0x20 || c == 0x7F; }
// Characters that put no ink on the paper.
bool is_blank(std::uint8_t c) { return c == ' ' || c == 0xFF; }

void strike(Cell& cell, std::uint8_t c) {
  if (cell.ch == 0) {
    cell.ch = c;
  } else if (cell.ch == c) {
    cell.bold = true;
  } else {
    cell.over = c;
  }
}

}  // namespace

JobPages lay_out(std::string_view job) {
  JobPages out;
  Page page;
  int row = 0;
  int column = 0;
  int advanced = 0;  // line feeds on this page

  const auto finish_page = [&] {
    page.height = std::max(advanced, page.rows.empty() ? 0 : page.rows.back().number + 1);
    out.rows = std::max(out.rows, page.height);
    for (const Row& r : page.rows) out.columns = std::max(out.columns, static_cast<int>(r.cells.size()));
    out.pages.push_back(std::move(page));
    page = Page{};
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
      case kFormFeed: finish_page(); continue;
      case kBackspace:
        if (column > 0) --column;
        continue;
      default: break;
    }
    if (is_control(c)) continue;
    if (!is_blank(c)) {
      if (page.rows.empty() || page.rows.back().number != row) page.rows.push_back(Row{row, {}});
      auto& cells = page.rows.back().cells;
      if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
      strike(cells[static_cast<std::size_t>(column)], c);
    }
    ++column;
  }
  // Line feeds after the last form feed leave no page of their own.
  if (!page.rows.empty() || out.pages.empty()) finish_page();
  return out;
}

}  // namespace pdf
