#pragma once
// A print job laid out as a printer puts it on paper: bytes in the PC
// character set struck onto a grid of rows and columns, page after page.
// CR returns to column 0, LF goes down a row (same column), FF starts a new
// page at row 0, column 0, BS goes back a column, TAB on to the next column
// that is a multiple of 8; other control bytes do nothing. A character
// struck on a cell that holds it already is bold; a different one is struck
// over it (an underscore underlines). The PDF printer draws these pages and
// the print program's preview shows them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct JobCell {
  std::uint8_t ch = 0;     // the first character struck; 0: none
  std::uint8_t over = 0;   // a different character struck over it; 0: none
  bool bold = false;       // ch struck more than once

  // The character that shows on a screen: the one struck over, unless it
  // only underlines; a blank for a cell without one.
  std::uint8_t shown() const;
};

struct JobRow {
  int number = 0;              // from 0 at the top of the page
  std::vector<JobCell> cells;  // from column 0 to the last struck; blanks are cells without ch
};

struct JobPage {
  std::vector<JobRow> rows;  // rows with something on them, top to bottom
  int height = 0;            // rows the page advanced over, at least the last row with something + 1

  // The page as text: a row per line down to its height, each as far as its
  // last struck cell, the cells as they show.
  std::vector<std::string> text() const;
};

struct JobPages {
  std::vector<JobPage> pages;
  int rows = 0;     // the longest page
  int columns = 0;  // the widest row
};

// A job's pages. A form feed ends a page (two form feeds make a blank
// sheet). What follows the last form feed is a page when something is
// struck there; a job without a form feed is one when something is struck
// or a line advanced. A job that strikes nothing and feeds nothing has no
// page.
JobPages lay_out_job(std::string_view job);

}  // namespace platform
