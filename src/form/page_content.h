#pragma once
// The built-in description of the form's seventeen screen pages: which
// section each page belongs to, its frame and dividers, its fixed texts and
// its multi-line text areas. The field records of each page live in the
// form definition (form/field_tables.h), in the order the report file keeps.
#include <array>
#include <cstdint>
#include <span>

#include "form/field_tables.h"
#include "screen/text_editor.h"

namespace form {

// A fixed text of a page, written in a colour number: 0 for the title lines
// (and the headings of page 13), 1 for column headings and captions, 4 for
// the further lines and pieces of field labels.
struct StaticText {
  std::uint8_t row;
  std::uint8_t column;
  const char* text;
  std::uint8_t colour;
};

// The box around a page.
struct Frame {
  std::uint8_t top;
  std::uint8_t left;
  std::uint8_t bottom;
  std::uint8_t right;
};

// A line across or down a page: orientation 1 is horizontal (length + 1
// cells from column), 0 vertical (length cells from row).
struct Divider {
  std::uint8_t row;
  std::uint8_t column;
  std::uint8_t orientation;
  std::uint8_t length;
};

struct PageLayout {
  char section;  // 'A' to 'J'
  std::span<const StaticText> texts;
  Frame frame;
  std::span<const Divider> dividers;
  // Entry 0 is the work slot of one-line text fields and holds no data;
  // a text field with aux byte n > 0 uses entry n.
  std::span<const screen::TextArea> text_areas;
};

// Page 1 (section A) to page 17 (section J), in the order of the field tables.
const std::array<PageLayout, kPageCount>& page_table();

// The page's layout; page is 0 to 16.
const PageLayout& page_layout(int page);

// The fixed text that starts at that row and column of the page, or null.
// The label handlers of form entry rewrite such lines in another colour.
const StaticText* static_text_at(int page, int row, int column);

}  // namespace form
