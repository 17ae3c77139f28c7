#pragma once
// What the selection screen shows: its texts with their places and colour
// numbers, its two frames and the dividers between the items A to F.
#include <array>

#include "screen/version_screen.h"

namespace addendum::selection_layout {

struct Text {
  int row;
  int column;
  const char* text;
  int colour;
};

// clang-format off
inline constexpr std::array<Text, 17> kTexts = {{
    // row col text                            colour
    { 0, 29, screen::kFormTitle,                 0},
    { 1, 26, "Please Make a Selection < >",        5},
    { 2, 27, "F3 to Exit",                         1},
    { 2, 40, "<ALT-H> Help",                       1},
    { 6, 24, "A. Subject",                         1},
    { 8, 24, "B. Neighborhood",                    1},
    {10, 24, "C. Site",                            1},
    {12, 24, "D. Market Data Analysis",            1},
    {14, 24, "E. Market Value Analysis",           1},
    {16, 24, "F. Certification",                   1},
    {20, 15, "G. Invoice",                         1},
    {20, 40, "H. Letter of Transmittal",           1},
    {21, 15, "I. Extra Photo Pages",               1},
    {21, 40, "J. Custom",                          1},
    {24, 11, "<Alt> P - PRINT",                    1},
    {24, 33, "<Alt> D - DRAW",                     1},
    {24, 51, "<Alt> A - ADDENDUM",                 1},
}};
// clang-format on

struct Box {
  int top;
  int left;
  int bottom;
  int right;
};
inline constexpr std::array<Box, 2> kBoxes = {{{5, 22, 17, 58}, {19, 13, 22, 66}}};

// Horizontal dividers of the first box: one cell for each of A to F.
inline constexpr std::array<int, 5> kDividerRows = {7, 9, 11, 13, 15};
inline constexpr int kDividerColumn = 22;
inline constexpr int kDividerLength = 36;

// The release text ends at this column of this row.
inline constexpr int kReleaseRow = 22;
inline constexpr int kReleaseLastColumn = 65;
inline constexpr int kReleaseColour = 3;

// The blank between "<" and ">".
inline constexpr int kCursorRow = 1;
inline constexpr int kCursorColumn = 51;

}  // namespace addendum::selection_layout
