#pragma once
// Help pages from a readable source, for the help page file FORM.HLP.
//
// The file is a run of 4008-byte pages: an 8-byte header (not read by the
// viewer; written as zeros), then 25 rows of 80 cells, each cell the PC
// character and a colour number (low four bits; the viewer maps it through
// the colour table).
//
// The source is UTF-8 text, one screen row per line:
//   @page N       starts page N (pages are numbered from 0, in order)
//   @frame        frames the page: a single-line box round the screen in
//                 colour 3; rows then run from 1 and text from column 2
//                 (at most 76 cells)
//   @title TEXT   a row with TEXT centred in colour 0
//   @rule         a row with a divider across the page (tee ends on a
//                 framed page)
//   @footer TEXT  framed pages: a divider on row 22 and TEXT centred on
//                 row 23; the text rows then end at row 21
//   @colour N     the colour of the text rows that follow (7 at the start
//                 of every page)
//   @-- ...       a comment
//   @@...         a text row that starts with "@"
// Any other line is a text row; an empty line is an empty row. In text
// (titles and footers included): {N} switches to colour number N (0-15),
// {/} back to the row's colour, {{ is a "{", {page} the page's number
// counted from 1 and {pages} the number of pages. Cells that no row writes
// are blanks in colour 7.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::help {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kHeaderBytes = 8;
inline constexpr int kPageBytes = kHeaderBytes + kRows * kCols * 2;  // 4008

inline constexpr std::uint8_t kTitleColour = 0;
inline constexpr std::uint8_t kFrameColour = 3;
inline constexpr std::uint8_t kTextColour = 7;

struct Page {
  // Character and colour number of each cell, row by row, as in the file.
  std::array<std::uint8_t, kRows * kCols * 2> cells{};

  std::uint8_t ch(int row, int col) const { return cells[static_cast<std::size_t>((row * kCols + col) * 2)]; }
  std::uint8_t colour(int row, int col) const { return cells[static_cast<std::size_t>((row * kCols + col) * 2 + 1)]; }
  void put(int row, int col, std::uint8_t ch, std::uint8_t colour);
  // The characters of one row as PC text (for tests and checks).
  std::string row_text(int row) const;
};

struct Compiled {
  std::vector<Page> pages;
  std::vector<std::string> errors;  // "line N: what"; no pages when not empty
  bool ok() const { return errors.empty(); }
};

Compiled compile(std::string_view source);

// The help page file of the pages.
std::string file_bytes(const std::vector<Page>& pages);

}  // namespace platform::help
