// Drawing the pages: a new report's empty boxes and text-area patterns, the
// values of a filled report, box groups covered by a long head value,
// computed values and their colours, the report name on row 0, the last
// field count, frames and dividers, and the diagnostic dump of every page.
#include "form/pages.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "form/form_definition.h"
#include "form/report_file.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "screen/numbers.h"
#include "support/test_block.h"

namespace {

using form::PageLayout;
using form::Pages;
using form::FieldRecord;
using screen::TextArea;

// Page and field indexes count from 0, while the traces print them from 1: page 11 appears as
// "page 12" in a failure message.
constexpr int kInvoicePage = 11;  // G-1
constexpr int kAmountDue = 20;    // its computed field 21
constexpr int kCustomPage = 16;   // J-1

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Builds one row of a field table by hand. The low digit of the format is the colour number, so
// the default 6 means colour 6 with no decimals asked for. For a text field, aux picks a text area
// and 0 means a single line; for a group head, it is the number of member boxes that follow.
FieldRecord make_record(int label_row, int label_col, std::string label, int type, int value_row, int value_col,
                        int width, int format = 6, int aux = 0) {
  FieldRecord r;
  r.label_row = static_cast<std::uint8_t>(label_row);
  r.label_col = static_cast<std::uint8_t>(label_col);
  r.label = std::move(label);
  r.type = static_cast<std::uint8_t>(type);
  r.value_row = static_cast<std::uint8_t>(value_row);
  r.value_col = static_cast<std::uint8_t>(value_col);
  r.width = static_cast<std::int16_t>(width);
  r.format = static_cast<std::uint8_t>(format);
  r.aux = static_cast<std::uint8_t>(aux);
  // The buffer is one byte longer than the width, to leave room for the closing NUL, and starts as
  // an empty value. It has to follow the assignment of the width it is sized for.
  r.buffer.assign(static_cast<std::size_t>(width) + 1, '\0');
  return r;
}

// Closes a table made by hand. The table is passed without a separate count of its fields, so the
// tests below push this record last.
FieldRecord end_record() {
  FieldRecord r;
  r.type = form::kEndOfTable;
  return r;
}

// Draws pages on the headless screen and reads the cells back. Tests change the records in form_,
// call set_up, then compare characters and colours, so a change to a record shows only after the
// next drawing.
class PagesTest : public ::testing::Test {
 protected:
  // Zero text 0 is set to "0" so that a computed zero appears as digits. The invoice test depends
  // on it when it expects "      0.00" instead of an empty value.
  void SetUp() override {
    // Attribute n for colour number n: every cell tells the colour it was written in.
    block_.colours([](int c) { return c; }).module().zero_text(0, "0");
    platform::install_headless();
  }

  // A report that does not exist yet, as the report file sets it up.
  void start_new_report() {
    // The number formatter and the report file live only for this call. What they leave behind is
    // the content of form_, which the drawing reads later.
    screen::Numbers numbers(*block_);
    form::ReportFile report(form_, screen_, numbers, *block_);
    // The path names no existing report, so the expected status is kNew. A failed ASSERT here
    // leaves only this helper, and the calling test runs on.
    ASSERT_EQ(report.open_report("C:\\NOWHERE\\NEWREP.OWL"), form::OpenStatus::kNew);
  }
  void set_up(int page, std::string_view name = "NEWREP.OWL") { pages_.set_up_page(page, form_.table(page), name); }

  // Gives the raw code page byte of a cell, not UTF-8, so line characters are compared by number,
  // such as 196 for a horizontal line.
  static std::uint8_t ch(int row, int col) { return platform::video().ch(row, col); }
  // The attribute equals the colour number only because SetUp maps colour n to attribute n.
  static int colour(int row, int col) { return platform::video().attr(row, col); }
  // Joins raw bytes, one for each cell, so positions in the string match columns even over line
  // characters. row() returns UTF-8 text, where a line character takes several bytes.
  static std::string cells(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(ch(row, c));
    return s;
  }
  // Writes one hex digit for each cell, so colour 10 reads as "A". The mask keeps the index inside
  // the sixteen digits.
  static std::string colours(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += "0123456789ABCDEF"[colour(row, c) & 15];
    return s;
  }
  // The expected side of a comparison: first the count, then the colour number. colours(6, 10)
  // gives "AAAAAA", while the overload with three numbers reads the screen.
  static std::string colours(int n, int colour_number) { return repeat("0123456789ABCDEF"[colour_number], n); }
  static std::string row(int r) { return platform::row_text(platform::video(), r); }

  // The empty pattern of a text area, checked against the zone table the
  // text field editor builds for it: underscores over every segment, "+"
  // before every second segment that starts a continuation line, "-"
  // before the first segment of each later zone, all in colour 6, and
  // nothing drawn past a segment's end.
  void expect_empty_pattern(const TextArea& area) {
    // A separate editor works out the zones, so the check does not touch the one that pages_ draws
    // with. SCREEN_CONVERT has to run first, because the zone count and the zones come from it.
    screen::TextEditor zones(screen_, *block_);
    zones.SCREEN_CONVERT(area);
    for (int z = 0; z < zones.zone_count(); ++z) {
      const screen::Zone& zn = zones.zone(z);
      SCOPED_TRACE("zone " + std::to_string(z));
      // Checks one run of n cells from column c. A mark of 0 means that none is expected;
      // otherwise it stands in the column just left of the run. The cell after the run must not be
      // an underscore, which catches a pattern drawn too long.
      const auto segment = [&](int r, int c, int n, char mark) {
        EXPECT_EQ(cells(r, c, n), repeat('_', n)) << "row " << r;
        EXPECT_EQ(colours(r, c, n), colours(n, 6)) << "row " << r;
        EXPECT_NE(ch(r, c + n), '_') << "row " << r << " runs past " << c + n - 1;
        if (mark != 0) {
          EXPECT_EQ(ch(r, c - 1), mark) << "row " << r;
          EXPECT_EQ(colour(r, c - 1), 6);
        }
      };
      // The very first segment starts the area and carries no mark; the first segment of a later
      // zone continues a value and gets "-". A length of 0 means the zone lacks that segment.
      if (zn.length1 > 0) segment(zn.row1, zn.column1, zn.length1, z == 0 ? 0 : '-');
      // A second segment normally gets "+". If zone 0 has no first segment, its second one is
      // where the area begins, so it goes unmarked.
      if (zn.length2 > 0) segment(zn.row2, zn.column2, zn.length2, z == 0 && zn.length1 == 0 ? 0 : '+');
    }
  }

  owl_test::TestBlock block_;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::TextEditor editor_{screen_, *block_};
  Pages pages_{screen_, editor_};
  form::FormDefinition form_;
};

// ---- a new report ------------------------------------------------------------

TEST_F(PagesTest, NewReportShowsEmptyBoxesAndFullTextAreaPatterns) {
  // The new report is set up once, before the loop, because the computed values it puts into form_
  // are part of what the pages draw.
  start_new_report();
  for (int p = 0; p < form::kPageCount; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    set_up(p);
    const PageLayout& layout = form::page_layout(p);
    for (const FieldRecord& r : form_.fields(p)) {
      SCOPED_TRACE(r.label);
      if (r.is_box()) {
        EXPECT_EQ(ch(r.value_row, r.value_col), '_');
        EXPECT_EQ(colour(r.value_row, r.value_col), 6);
      } else if (r.is_text_like()) {
        // text_area_for covers both kinds of field: those with an area in the page's table and
        // those on a single line.
        expect_empty_pattern(form::text_area_for(layout, r));
      }
      if (!r.label.empty()) {
        EXPECT_EQ(cells(r.label_row, r.label_col, static_cast<int>(r.label.size())), r.label);
        EXPECT_EQ(colours(r.label_row, r.label_col, static_cast<int>(r.label.size())),
                  colours(static_cast<int>(r.label.size()), 4));
      }
    }
    for (const form::StaticText& t : layout.texts) {
      const std::string text = t.text;
      // Later writes may cover a text (the invoice's percent sign); the rest stands.
      if (p == kInvoicePage && text == "%") continue;
      EXPECT_EQ(cells(t.row, t.column, static_cast<int>(text.size())), text);
      EXPECT_EQ(colours(t.row, t.column, static_cast<int>(text.size())),
                colours(static_cast<int>(text.size()), t.colour));
    }
  }
}

TEST_F(PagesTest, NeighborhoodDescriptionPattern) {
  start_new_report();
  set_up(1);
  // The blank after the 51 underscores proves that the first line stops at column 59.
  EXPECT_EQ(cells(16, 9, 52), repeat('_', 51) + " ");
  const char marks[] = "-+-+-+";
  for (int r = 17; r <= 22; ++r) {
    // Column 17 is blank, column 18 holds the mark, 41 underscores fill columns 19 to 59 and
    // column 60 is blank again. The first zone took only row 16, so row 17 opens the second zone
    // with "-" and row 18 is its second line with "+".
    EXPECT_EQ(cells(r, 17, 44), " " + std::string(1, marks[r - 17]) + repeat('_', 41) + " ") << "row " << r;
  }
  // The last continuation row is 22, directly above the frame's bottom line, so one more row of
  // pattern would overwrite the frame.
  EXPECT_EQ(cells(23, 18, 2), "\xC4\xC4");  // the frame's bottom line below
}

TEST_F(PagesTest, SplitFirstZoneGetsAPlusMark) {
  start_new_report();
  set_up(0);
  // Borrower: 38 cells on row 7 from column 12, then "+" and 38 cells on row 8.
  EXPECT_EQ(cells(7, 12, 39), repeat('_', 38) + " ");
  EXPECT_EQ(cells(8, 11, 40), "+" + repeat('_', 38) + " ");
  // The reviewer's final comments: 22 cells, "+" 41, then eighteen continuation rows.
  set_up(9);
  EXPECT_EQ(cells(3, 38, 23), repeat('_', 22) + " ");
  EXPECT_EQ(cells(4, 18, 42), "+" + repeat('_', 41));
  // The split first zone uses rows 3 and 4, so later zones begin on row 5 and take two rows each:
  // row 5 gets "-", row 6 gets "+", and so on down to row 22 with "+".
  for (int r = 5; r <= 22; ++r) EXPECT_EQ(ch(r, 18), (r - 5) % 2 == 0 ? '-' : '+') << "row " << r;
  EXPECT_EQ(cells(22, 19, 41), repeat('_', 41));
}

TEST_F(PagesTest, InvoiceAmountDueShowsItsZeroOverTenUnderscoresInColour8) {
  start_new_report();
  const FieldRecord& due = form_.field(kInvoicePage, kAmountDue);
  // A precondition: the value already fills the field, six blanks and four characters making ten.
  // Written over the pattern, it hides all ten underscores.
  ASSERT_EQ(due.value(), "      0.00");
  set_up(kInvoicePage);
  EXPECT_EQ(cells(17, 59, 10), "      0.00");
  EXPECT_EQ(colours(17, 59, 10), "8888888888");
  EXPECT_EQ(cells(17, 39, 11), "Amount Due:");

  // With a zero text of blanks the value is empty: ten underscores remain.
  form_.field(kInvoicePage, kAmountDue).clear_value();
  set_up(kInvoicePage);
  EXPECT_EQ(cells(17, 59, 11), repeat('_', 10) + " ");
  // The empty pattern of this computed field has the field's own colour 8, unlike the patterns of
  // boxes and text fields, which are drawn in colour 6.
  EXPECT_EQ(colours(17, 59, 10), "8888888888");
}

TEST_F(PagesTest, CustomPageWithoutDefinitionShowsOnlyTitlesAndFrame) {
  start_new_report();
  set_up(kCustomPage, "SMITH.OWL");
  // The custom lines still have the hidden type, and trailing hidden records are not counted, so
  // nothing remains.
  EXPECT_EQ(pages_.last_field_count(), 0);
  // The parts add up to the 80 columns: 29 blanks, 21 for the title, 25 blanks and 5 for the name.
  EXPECT_EQ(row(0), repeat(' ', 29) + "APPRAISAL REVIEW FORM" + repeat(' ', 25) + "SMITH");
  EXPECT_EQ(row(1), repeat(' ', 33) + "*** Custom ***" + repeat(' ', 33));
  EXPECT_EQ(row(2), "\u250C" + [] {
    std::string s;
    for (int i = 0; i < 78; ++i) s += "\u2500";
    return s;
  }() + "\u2510");
  for (int r = 3; r <= 22; ++r) EXPECT_EQ(row(r), "\u2502" + repeat(' ', 78) + "\u2502") << "row " << r;
  EXPECT_EQ(row(24), repeat(' ', 80));
}

TEST_F(PagesTest, CustomLinesShowAsTheDefinitionMakesThem) {
  start_new_report();
  form::FieldRecord& line = form_.section_j()[2];
  line.label = "Lender";
  line.type = form::kText;
  form::FieldRecord& hidden = form_.section_j()[3];
  hidden.label = "Not yet";  // still type 11: the label shows, nothing else
  set_up(kCustomPage);
  // The hidden line after it is not counted.
  EXPECT_EQ(pages_.last_field_count(), 3);
  EXPECT_EQ(cells(5, 2, 6), "Lender");
  EXPECT_EQ(cells(5, 28, 51), repeat('_', 50) + " ");
  EXPECT_EQ(cells(6, 2, 7), "Not yet");
  EXPECT_EQ(colours(6, 2, 7), "4444444");
  EXPECT_EQ(cells(6, 28, 50), repeat(' ', 50));
}

// ---- the report name -----------------------------------------------------------

TEST_F(PagesTest, ReportNameEndsAtTheLastColumnCutAtItsFirstPeriod) {
  // The start column is 80 minus the length of the shown part: "SMITH" has 5 letters and starts at
  // 75. "A.B.C" is cut at its first period, leaves "A" and starts at 79.
  struct Case {
    const char* name;
    int column;  // where it starts; -1: nothing written
    const char* shown;
  } cases[] = {
      {"SMITH.OWL", 75, "SMITH"},
      {"AB", 78, "AB"},
      {"LONGNAME.OWL", 72, "LONGNAME"},
      {"A.B.C", 79, "A"},
      {".OWL", -1, ""},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_up(0, c.name);
    const std::string shown = c.shown;
    if (c.column < 0) {
      // The title ends at column 49, so the blank check covers the remaining 30 columns.
      EXPECT_EQ(row(0).substr(50), repeat(' ', 30));
    } else {
      // The substring runs to the end of the row, so equality also proves that the name ends in
      // column 79.
      EXPECT_EQ(row(0).substr(static_cast<std::size_t>(c.column)), shown);
      EXPECT_EQ(colours(0, c.column, static_cast<int>(shown.size())), colours(static_cast<int>(shown.size()), 5));
      EXPECT_EQ(ch(0, c.column - 1), ' ');
    }
  }
}

TEST_F(PagesTest, ReportNameWiderThanTheRowKeepsItsStart) {
  // The name has 90 characters and the row has 80. Keeping the start leaves 70 Ns and the first 10
  // Ms; keeping the end would put 20 Ms in the last columns.
  const std::string name = repeat('N', 70) + repeat('M', 20);
  set_up(0, name);
  // Only columns 0 to 28 are compared here, because the form title begins at column 29.
  EXPECT_EQ(cells(0, 0, 29), repeat('N', 29));
  EXPECT_EQ(cells(0, 70, 10), repeat('M', 10));
}

// ---- labels over several lines ---------------------------------------------------

TEST_F(PagesTest, NeighborhoodLabelTakesThreeLines) {
  set_up(1);
  const auto expect_text = [](int r, int c, const std::string& text) {
    // The added blank makes the check fail if a line runs on past its expected text.
    EXPECT_EQ(cells(r, c, static_cast<int>(text.size()) + 1), text + " ") << "row " << r;
  };
  expect_text(13, 1, "Describe the subject neighborhood and any detrimental influences it is");
  expect_text(14, 2, "currently experiencing (ie general appearance of properties, economic");
  expect_text(15, 2, "factors, vacancies, etc.)");
  for (int r = 13; r <= 15; ++r) EXPECT_EQ(colour(r, 2), 4) << "row " << r;
  // The only further colour-4 cells of the page are the four short labels.
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      if (colour(r, c) == 4) {
        EXPECT_TRUE(r == 5 || r == 7 || r == 9 || r == 11 || (r >= 13 && r <= 15)) << r << "," << c;
      }
}

// ---- values ---------------------------------------------------------------------

TEST_F(PagesTest, ValuesAreDrawnOverTheirPatterns) {
  start_new_report();
  form_.field(0, 0).set_value("Q-1234");
  form_.field(0, 1).set_value("John Q. Public and Mary Public, husband and wife, joint tenants");
  form_.field(1, 0).set_value("X");  // first box of the Property Values group
  form_.field(1, 2).set_value("Values are stable.");
  set_up(0);
  // Six characters of value and nine underscores make up the field's 15 cells, and the blank shows
  // that nothing follows. Only the value's own cells change to colour 7.
  EXPECT_EQ(cells(5, 16, 16), "Q-1234" + repeat('_', 9) + " ");
  EXPECT_EQ(colours(5, 16, 15), colours(6, 7) + colours(9, 6));
  // The borrower wraps from row 7 to row 8 (a word that reaches row 7's
  // last cell stays on it).
  EXPECT_EQ(cells(7, 2, 50), "Borrower: John Q. Public and Mary Public, husband ");
  EXPECT_EQ(cells(8, 11, 25), "+and wife, joint tenants_");
  // The "+" mark and the unused last cell keep the pattern's colour 6; the 23 characters between
  // them are the value in colour 7.
  EXPECT_EQ(colours(8, 11, 25), "6" + colours(23, 7) + "6");

  set_up(1);
  EXPECT_EQ(ch(5, 19), 'X');
  EXPECT_EQ(colour(5, 19), 7);
  // Marking the first box of the group leaves the next one empty.
  EXPECT_EQ(ch(5, 25), '_');
  EXPECT_EQ(cells(5, 28, 20), "Values are stable.__");
}

TEST_F(PagesTest, FormattedNumbersKeepTheirPlace) {
  start_new_report();
  // The value comes padded to the field's width of 10. Its leading blanks are drawn too, replacing
  // the underscores and taking colour 7, so the digits stay at the right.
  form_.field(kInvoicePage, 7).set_value("    100.00");
  set_up(kInvoicePage);
  EXPECT_EQ(cells(9, 59, 11), "    100.00 ");
  EXPECT_EQ(colours(9, 59, 10), "7777777777");
}

// ---- box groups -----------------------------------------------------------------

class BoxGroupTest : public PagesTest {
 protected:
  // A head at row 5, column 10 with members at columns 14 and 18, and a
  // one-line text field after the group.
  std::vector<FieldRecord> group(int head_type, std::string head_value) {
    std::vector<FieldRecord> t;
    // The final 2 is aux, the number of members after the head, and must match the two box records
    // pushed next.
    t.push_back(make_record(5, 2, "Choice", head_type, 5, 10, 20, 6, 2));
    t.push_back(make_record(0, 0, "", form::kGroupBox, 5, 14, 1));
    t.push_back(make_record(0, 0, "", form::kGroupBox, 5, 18, 1));
    t.push_back(make_record(7, 2, "Next", form::kText, 7, 10, 5));
    t.push_back(end_record());
    t[0].set_value(head_value);
    // Only the second member is marked, so the tests can tell a hidden box at column 18 from a
    // visible one.
    t[2].set_value("X");
    return t;
  }
  void draw(const std::vector<FieldRecord>& table) {
    // Some tests draw several tables in a row, so cells left by the previous one have to be
    // cleared first.
    screen_.clear_screen(11);
    pages_.draw_page(form::page_layout(0), table, "");
  }
};

TEST_F(BoxGroupTest, LongHeadValueCoversTheGroupUpToTheLastMember) {
  for (int type : {form::kGroupHeadText, form::kGroupHead}) {
    SCOPED_TRACE(type);
    draw(group(type, "ABC"));
    // The head starts at column 10 and the last member is at 18, so 9 cells are covered: 3
    // characters and 6 underscores. The member's X at column 18 must be gone.
    EXPECT_EQ(cells(5, 10, 10), "ABC______ ");
    EXPECT_EQ(colours(5, 10, 9), "777666666");
    // The record after the group is drawn as usual.
    EXPECT_EQ(cells(7, 10, 5), "_____");
  }
}

TEST_F(BoxGroupTest, HeadValueWiderThanTheGroupHidesTheMembersWithoutFill) {
  draw(group(form::kGroupHeadText, "ABCDEFGHIJ"));
  // Ten characters reach column 19, one past the last member, so there is no room left to fill
  // with underscores.
  EXPECT_EQ(cells(5, 10, 11), "ABCDEFGHIJ ");
  EXPECT_EQ(colours(5, 10, 10), colours(10, 7));
}

TEST_F(BoxGroupTest, OneCharacterHeadShowsEveryBox) {
  draw(group(form::kGroupHeadText, "X"));
  // A value of one character fits the head's own box, so the members at columns 14 and 18 are
  // drawn with their own contents.
  EXPECT_EQ(cells(5, 10, 9), "X   _   X");
  EXPECT_EQ(colour(5, 10), 7);
  EXPECT_EQ(colour(5, 14), 6);
  EXPECT_EQ(colour(5, 18), 7);
}

TEST_F(BoxGroupTest, PhotoGroupHeadNeverCoversItsMembers) {
  draw(group(form::kGroupHeadPhoto, "AB"));
  // For this head type, even a value longer than one character leaves the member boxes visible.
  EXPECT_EQ(cells(5, 10, 9), "AB  _   X");
}

// ---- computed values, show text and the screen output flag -------------------------

TEST_F(PagesTest, ShowComputedValueUsesColour7ForColour6Formats) {
  // Both records are copies, so the sample values do not get into form_.
  FieldRecord total = form_.field(kInvoicePage, 16);  // format 26h: colour 6
  FieldRecord tax = form_.field(kInvoicePage, 18);    // format 28h: colour 8
  total.set_value("    350.50");
  tax.set_value("35.05");
  screen_.clear_screen(11);
  pages_.show_computed_value(total);
  pages_.show_computed_value(tax);
  EXPECT_EQ(cells(14, 59, 10), "    350.50");
  EXPECT_EQ(colours(14, 59, 10), colours(10, 7));
  // The value is written as it is given, from the left, and underscores fill the remaining 5 of 10
  // cells in the same colour.
  EXPECT_EQ(cells(15, 59, 10), "35.05_____");
  EXPECT_EQ(colours(15, 59, 10), colours(10, 8));
}

TEST_F(PagesTest, DrawPageShowsComputedValuesInTheirFormatColour) {
  std::vector<FieldRecord> t;
  // The low digit of 26h is colour 6, and drawing a whole page keeps it. show_computed_value shows
  // the same format in colour 7 instead. The 0Ah below gives colour 10, which reads as "A" in the
  // colour string.
  t.push_back(make_record(0, 0, "", form::kComputed, 3, 10, 6, 0x26));
  t.push_back(make_record(0, 0, "", form::kDisplay, 4, 10, 6, 0x0A));
  t.push_back(end_record());
  t[0].set_value("12");
  t[1].set_value("abc");
  screen_.clear_screen(11);
  pages_.draw_page(form::page_layout(0), t, "");
  EXPECT_EQ(cells(3, 10, 6), "12____");
  EXPECT_EQ(colours(3, 10, 6), colours(6, 6));
  EXPECT_EQ(cells(4, 10, 6), "abc___");
  EXPECT_EQ(colours(4, 10, 6), colours(6, 10));
}

TEST_F(PagesTest, ScreenOutputFlagGuardsShowTextAndComputedValues) {
  EXPECT_TRUE(pages_.screen_output());
  FieldRecord due = form_.field(kInvoicePage, kAmountDue);
  due.set_value("1.00");
  screen_.clear_screen(11);
  // With the flag off, both calls must leave the screen untouched. The same calls are repeated
  // with it on, which proves that the blank rows came from the flag and not from wrong positions.
  pages_.set_screen_output(false);
  pages_.show_text(14, 2, "currently experiencing", 5);
  pages_.show_computed_value(due);
  EXPECT_EQ(row(14), repeat(' ', 80));
  EXPECT_EQ(row(17), repeat(' ', 80));
  pages_.set_screen_output(true);
  pages_.show_text(14, 2, "currently experiencing", 5);
  pages_.show_computed_value(due);
  EXPECT_EQ(cells(14, 2, 22), "currently experiencing");
  EXPECT_EQ(colours(14, 2, 22), colours(22, 5));
  EXPECT_EQ(cells(17, 59, 10), "1.00______");
}

// ---- the last field count ----------------------------------------------------------

TEST_F(PagesTest, LastFieldCountLeavesOutTrailingDisplayOnlyRecords) {
  // One entry for each page in order. The last is 0 because the custom page has no usable line
  // without a definition.
  const int expected[form::kPageCount] = {9, 13, 10, 3, 3, 3, 1, 8, 6, 1, 5, 26, 17, 43, 43, 43, 0};
  for (int p = 0; p < form::kPageCount; ++p) {
    set_up(p);
    EXPECT_EQ(pages_.last_field_count(), expected[p]) << "page " << p + 1;
  }
  // A table that ends with a group's members ends at its head.
  std::vector<FieldRecord> t;
  t.push_back(make_record(3, 2, "Text", form::kText, 3, 10, 5));
  t.push_back(make_record(5, 2, "Group", form::kGroupHead, 5, 10, 1, 6, 1));
  t.push_back(make_record(0, 0, "", form::kGroupBox, 5, 14, 1));
  t.push_back(make_record(0, 0, "", form::kComputed, 6, 10, 4));
  t.push_back(end_record());
  pages_.draw_page(form::page_layout(0), t, "");
  // Counting back from the end, the computed record and the group's member box drop out, and the
  // head at position 2 is the last one that counts.
  EXPECT_EQ(pages_.last_field_count(), 2);
}

// ---- frames and dividers -------------------------------------------------------------

TEST_F(PagesTest, EveryPageHasItsFrame) {
  for (int p = 0; p < form::kPageCount; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    set_up(p);
    const form::Frame& f = form::page_layout(p).frame;
    // Code page numbers of the single-line box characters: 218, 191, 192 and 217 are the four
    // corners and 196 is the horizontal line.
    EXPECT_EQ(ch(f.top, f.left), 218);
    EXPECT_EQ(ch(f.top, f.right), 191);
    EXPECT_EQ(ch(f.bottom, f.left), 192);
    EXPECT_EQ(ch(f.bottom, f.right), 217);
    EXPECT_EQ(colour(f.bottom, f.right), 3);
    // Column 40 avoids the photo pages' junctions at columns 26 and 53, where the bottom line has
    // another character.
    EXPECT_EQ(ch(f.bottom, 40), 196);
    // Outside the frame only the title rows and the report name.
    for (int r = 2; r < f.top; ++r) EXPECT_EQ(row(r), repeat(' ', 80)) << "row " << r;
    for (int r = f.bottom + 1; r < 25; ++r) EXPECT_EQ(row(r), repeat(' ', 80)) << "row " << r;
  }
}

TEST_F(PagesTest, DividersOfTheLetterAndPhotoPages) {
  set_up(12);
  for (int r : {13, 15}) {
    // 195 and 180 are the tee pieces where a divider meets the left and right sides of the frame.
    EXPECT_EQ(ch(r, 0), 195) << r;
    EXPECT_EQ(ch(r, 1), 196) << r;
    EXPECT_EQ(ch(r, 78), 196) << r;
    EXPECT_EQ(ch(r, 79), 180) << r;
  }
  for (int p = 13; p <= 15; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    set_up(p);
    EXPECT_EQ(ch(8, 0), 195);
    EXPECT_EQ(ch(8, 79), 180);
    for (int c : {26, 53}) {
      // The vertical lines hang from the divider on row 8 with 194, run down as 179 and join the
      // bottom of the frame with 193.
      EXPECT_EQ(ch(8, c), 194);
      for (int r = 9; r <= 22; ++r) EXPECT_EQ(ch(r, c), 179) << r;
      EXPECT_EQ(ch(23, c), 193);
    }
    // Row 12 of each photo column stays free.
    EXPECT_EQ(cells(12, 1, 24), repeat(' ', 24));
    EXPECT_EQ(cells(13, 1, 24), repeat('_', 24));
  }
}

// ---- cursor, bad types and odd areas ---------------------------------------------------

TEST_F(PagesTest, CursorIsTheBlockAfterDrawing) {
  set_up(0);
  EXPECT_EQ(platform::video().cursor_start(), 0);
  EXPECT_EQ(platform::video().cursor_end(), 7);
}

TEST_F(PagesTest, UnknownFieldTypeIsReportedAndThePageGoesOn) {
  for (int type : {12, 14, 15}) {
    SCOPED_TRACE(type);
    std::vector<FieldRecord> t;
    t.push_back(make_record(3, 2, "Odd", type, 3, 10, 5));
    t.push_back(make_record(5, 2, "After", form::kText, 5, 10, 5));
    t.push_back(end_record());
    screen_.clear_screen(11);
    // The cursor waits on row 20, so that a message written at the cursor stays clear of rows 3
    // and 5, which are checked below.
    screen_.move_cursor(20, 0);
    pages_.draw_page(form::page_layout(0), t, "");
    // The label is still drawn for a bad type; only the value's cells stay blank, and the next
    // record is drawn as usual.
    EXPECT_EQ(cells(3, 2, 3), "Odd");
    EXPECT_EQ(cells(3, 10, 5), repeat(' ', 5));
    EXPECT_EQ(cells(5, 10, 5), "_____");
    EXPECT_NE(platform::dump_text(platform::video()).find("Error - draw_page/ftype bad."), std::string::npos);
  }
}

TEST_F(PagesTest, TextAreaThatCannotBeLaidOutDrawsOnlyItsFirstZone) {
  screen_.clear_screen(11);
  pages_.draw_empty_text_area(TextArea{100, 3, 10, 20, 20, 4, 10, 0, 0});
  // The twenty cells on row 3 are the whole pattern, and row 4, where a continuation could have
  // started, stays blank.
  EXPECT_EQ(cells(3, 10, 21), repeat('_', 20) + " ");
  EXPECT_EQ(row(4), repeat(' ', 80));
}

TEST_F(PagesTest, AuxBeyondTheTableFallsBackToOneLine) {
  std::vector<FieldRecord> t;
  // The final 9 is an aux past the end of this page's table, which holds two areas and the work
  // slot. The field is then treated as a single line of its own width, 8.
  t.push_back(make_record(3, 2, "Far", form::kText, 3, 10, 8, 6, 9));
  t.push_back(make_record(4, 2, "Empty", form::kText, 4, 10, 0));
  t.push_back(end_record());
  t[0].set_value("abc");
  const FieldRecord& far = t[0];
  const TextArea a = form::text_area_for(form::page_layout(0), far);
  EXPECT_EQ(a.capacity, 8);
  EXPECT_EQ(a.first_length, 8);
  screen_.clear_screen(11);
  pages_.draw_page(form::page_layout(0), t, "");
  EXPECT_EQ(cells(3, 10, 9), "abc_____ ");
  // A width of 0 draws no underscore: column 10, where the value would start, is among the blanks
  // compared.
  EXPECT_EQ(cells(4, 2, 9), "Empty    ");
}

// ---- the diagnostic dump ---------------------------------------------------------------

// Fills every field with something that shows how it is drawn.
void fill_sample(form::FormDefinition& form) {
  const std::string words =
      "The subject lies in a stable suburban neighborhood of similar homes, close to schools, "
      "shopping and transport; values have risen slightly over the last twelve months. ";
  for (int p = 0; p < form::kPageCount; ++p)
    for (FieldRecord& r : form.fields(p)) {
      if (r.is_box()) {
        // Only the heads of groups are marked, so the other boxes remain empty in the sample.
        if (r.is_group_head()) r.set_value("X");
      } else if (r.type_code() == form::kNumber || r.type_code() == form::kComputed) {
        // Pads "125.00" to the field's width: 10 gives 4 blanks. The lower bound of 0 matters for
        // fields narrower than 6, because repeat would turn a negative count into a huge length.
        r.set_value(repeat(' ', std::max(0, r.width - 6)) + "125.00");
      } else if (r.is_text_like()) {
        std::string v;
        while (static_cast<int>(v.size()) < r.width * 3 / 4) v += words;
        // Cuts the text to three quarters of the width, 15 characters for a width of 20, so that
        // both the value and the remaining pattern can be seen.
        r.set_value(v.substr(0, static_cast<std::size_t>(std::max(1, r.width * 3 / 4))));
      }
    }
  // Set after the loop, so that the loop cannot replace it.
  form.field(kInvoicePage, 17).set_value("7.5");
}

TEST_F(PagesTest, DumpPagePrintsEveryPageAndLeavesTheScreenAlone) {
  start_new_report();
  screen_.clear_screen(11);
  screen_.write_text(10, 10, "keep me", 9);
  // Text and attributes are saved separately, because a dump that disturbed only the colours would
  // not show in the text.
  const std::string before = platform::dump_text(platform::video());
  const std::string before_attrs = platform::dump_attributes(platform::video());

  for (int p = 0; p < form::kPageCount; ++p) {
    const std::string dump = form::dump_page(form_, p, "NEWREP.OWL");
    std::cout << "==== new report, page " << p + 1 << " (" << form_.section(p) << "-"
              << form_.page_in_section(p) + 1 << ")\n"
              << dump;
    EXPECT_NE(dump.find("APPRAISAL REVIEW FORM"), std::string::npos);
  }
  // The form is filled only after the first round, so the dumps of the new report show empty
  // fields.
  fill_sample(form_);
  for (int p = 0; p < form::kPageCount; ++p)
    std::cout << "==== sample report, page " << p + 1 << "\n" << form::dump_page(form_, p, "SAMPLE.OWL");

  EXPECT_EQ(platform::dump_text(platform::video()), before);
  EXPECT_EQ(platform::dump_attributes(platform::video()), before_attrs);
}

TEST_F(PagesTest, DumpShowsColourNumbersUnderTheText) {
  start_new_report();
  // The colour table in use does not matter: the dump draws with its own.
  for (int c = 0; c < 16; ++c)
    block_->setting(platform::settings::kColourTable + c) = screen::default_colour_table()[static_cast<std::size_t>(c)];
  const std::string dump = form::dump_page(form_, kInvoicePage, "SMITH.OWL");
  std::vector<std::string> lines;
  // Splits the dump at its newlines and counts on the last line ending with one too.
  for (std::size_t at = 0; at < dump.size();) {
    const std::size_t nl = dump.find('\n', at);
    lines.push_back(dump.substr(at, nl - at));
    at = nl + 1;
  }
  // Two heading lines, then a text line and a colour line for each of the 25 rows: 52 in all.
  ASSERT_EQ(lines.size(), 2u + 2u * 25u);
  // Row r's text is line 2 + 2r, its colours line 3 + 2r.
  const auto text_of = [&](int r) { return lines[static_cast<std::size_t>(2 + 2 * r)]; };
  const auto colours_of = [&](int r) { return lines[static_cast<std::size_t>(3 + 2 * r)]; };
  EXPECT_EQ(text_of(0).substr(0, 3), "00|");
  // The 3 skips the row label "00|" before the cells, so column 75 of the screen is at position
  // 78, and the final "|" closes the row.
  EXPECT_EQ(text_of(0).substr(3 + 75, 6), "SMITH|");
  EXPECT_EQ(colours_of(0).substr(3 + 75, 5), "55555");
  EXPECT_EQ(colours_of(0).substr(3 + 29, 21), repeat('0', 21));
  // A cell where nothing was written shows ".", which keeps it apart from the title's colour 0.
  EXPECT_EQ(colours_of(0).substr(3, 29), repeat('.', 29));
  EXPECT_EQ(colours_of(17).substr(3 + 59, 10), "8888888888");
  EXPECT_EQ(colours_of(17).substr(3 + 39, 11), "11111111111");
  // Column 0 of this row is the left side of the frame, drawn in colour 3.
  EXPECT_EQ(colours_of(17).substr(3 + 0, 1), "3");
}

}  // namespace
