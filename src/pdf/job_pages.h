#pragma once
// A print job laid out as a printer lays it out: bytes in the PC character
// set struck onto a grid of rows and columns, page after page. CR returns
// to column 0, LF goes down a row (same column), FF starts a new page at
// row 0, column 0, BS goes back a column; other control bytes do nothing.
// A character struck on a cell that holds it already is bold; a different
// one is struck over it (an underscore underlines).
#include <cstdint>
#include <string_view>
#include <vector>

namespace pdf {

struct Cell {
  std::uint8_t ch = 0;     // the first character struck; 0: none
  std::uint8_t over = 0;   // a different character struck over it; 0: none
  bool bold = false;       // ch struck more than once
};

struct Row {
  int number = 0;           // from 0 at the top of the page
  std::vector<Cell> cells;  // from column 0; blanks are cells without ch
};

struct Page {
  std::vector<Row> rows;  // rows with something on them, top to bottom
  int height = 0;         // rows the page advanced over, at least the last row with something + 1
};

struct JobPages {
  std::vector<Page> pages;
  int rows = 0;     // the longest page
  int columns = 0;  // the widest row
};

// A job's pages. A form feed ends a page; what follows the last one starts
// another page only when something is struck or a line advanced there.
// A job of any bytes has at least one page.
JobPages lay_out(std::string_view job);

}  // namespace pdf
