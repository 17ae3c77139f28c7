// The addendum section table and the field context a section code sets.
#include "addendum/section_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "form/form_definition.h"

namespace {

using addendum::field_context_for;
using addendum::kSectionTable;

// Walks the table in its own order and compares each row with values written out by hand, then
// checks the same context against the form itself. Page, page in section and field count from 0,
// while the codes count from 1: "E-3-1" at index 17 gives page_in_section 2 and field 0.
TEST(SectionTableTest, EveryCodeNamesAFieldOfTheFormOrNone) {
  const form::FormDefinition form;
  struct Expected {
    int page;
    char letter;
    int page_in_section;
    int field;
  };
  // clang-format off
  const Expected expected[19] = {
      { 0,   0, 0,  0},  // "1"
      { 0, 'A', 0,  6},
      { 1, 'B', 0,  2}, { 1, 'B', 0,  5}, { 1, 'B', 0,  8}, { 1, 'B', 0, 11}, { 1, 'B', 0, 12},
      { 2, 'C', 0,  2}, { 2, 'C', 0,  5}, { 2, 'C', 0,  8}, { 2, 'C', 0,  9},
      { 3, 'D', 0,  2}, { 4, 'D', 1,  2}, { 5, 'D', 2,  2}, { 6, 'D', 3,  0},
      { 7, 'E', 0,  4}, { 8, 'E', 1,  5}, { 9, 'E', 2,  0},
      { 0,   0, 0,  0},  // "2"
  };
  // clang-format on
  for (int s = 0; s < 19; ++s) {
    const auto& row = kSectionTable[static_cast<std::size_t>(s)];
    SCOPED_TRACE(row.code);
    EXPECT_LE(std::strlen(row.code), 9u);
    const auto c = field_context_for(row.code, form);
    EXPECT_EQ(c.page, expected[s].page);
    EXPECT_EQ(c.letter, expected[s].letter);
    EXPECT_EQ(c.page_in_section, expected[s].page_in_section);
    EXPECT_EQ(c.field, expected[s].field);
    // The rows "1" and "2" belong to no field, so their context keeps an empty code instead of the
    // row's own.
    if (c.letter == 0) {
      EXPECT_EQ(c.code, "");
    } else {
      EXPECT_EQ(c.code, row.code);
      EXPECT_EQ(form.section(c.page), row.key);
      // A field index must stay below the field count of its page, since fields count from 0.
      EXPECT_LT(c.field, form.field_count(c.page));
      EXPECT_EQ(form.page_in_section(c.page), c.page_in_section);
    }
  }
}

// Page 0 is also a real page, that of letter A, so an empty code or a letter of 0 is what tells
// "no context" apart. "B-2-3" asks for a second B page where the table has one, and "A-0-1" has a
// page number below 1.
TEST(SectionTableTest, CodesOutsideThePagesOfTheirLetterSetNoContext) {
  const form::FormDefinition form;
  for (const char* code : {"", "1", "2", "B-2-3", "A-0-1", "K-1-1", "Z"}) {
    SCOPED_TRACE(code);
    const auto c = field_context_for(code, form);
    EXPECT_EQ(c.code, "");
    EXPECT_EQ(c.page, 0);
    EXPECT_EQ(c.letter, 0);
    EXPECT_EQ(c.field, 0);
  }
}

// The whole code has to match: "B-1-3" finds index 2, but "B-1-30", which starts with the same
// characters, finds nothing. The lookup returns indexes into the section table.
TEST(SectionTableTest, SectionsAreFoundByTheirFieldCode) {
  EXPECT_EQ(addendum::sections_for_code("B-1-3"), std::vector<int>{2});
  EXPECT_EQ(addendum::sections_for_code("E-3-1"), std::vector<int>{17});
  EXPECT_EQ(addendum::sections_for_code("1"), std::vector<int>{0});
  EXPECT_TRUE(addendum::sections_for_code("").empty());
  EXPECT_TRUE(addendum::sections_for_code("B-1-1").empty());
  EXPECT_TRUE(addendum::sections_for_code("B-1-30").empty());
}

// The first character is the key, the second a star when the flag is true and otherwise a blank,
// then a blank and the label.
TEST(SectionTableTest, MenuItemsCarryKeyStatusAndLabel) {
  EXPECT_EQ(addendum::section_menu_item(0, false), "1  1. <Beginning Addenda>");
  EXPECT_EQ(addendum::section_menu_item(1, true), "A* A. Legal Description");
  EXPECT_EQ(addendum::section_menu_item(18, false), "2  2. <Ending Addenda>");
}

}  // namespace
