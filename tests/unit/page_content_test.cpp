// The built-in page content: the page table against the field tables, the
// title lines, the text areas against the fields that use them, and every
// text, label and value inside its page's frame without covering another.
#include "form/page_content.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "form/form_definition.h"

namespace {

using form::page_layout;
using form::PageLayout;
using form::StaticText;
using screen::TextArea;

TEST(PageContent, SectionLettersFollowTheFieldTables) {
  const form::FormDefinition form;
  std::string letters;
  for (int p = 0; p < form::kPageCount; ++p) {
    EXPECT_EQ(page_layout(p).section, form.section(p)) << "page " << p + 1;
    letters += page_layout(p).section;
  }
  EXPECT_EQ(letters, "ABCDDDDEEEFGHIIIJ");
}

TEST(PageContent, EveryPageHasTheFormTitleAndItsSectionHeading) {
  const std::map<char, std::pair<int, std::string>> headings = {
      {'A', {32, "*** SUBJECT ***"}},
      {'B', {30, "*** NEIGHBORHOOD ***"}},
      {'C', {33, "*** SITE ***"}},
      {'D', {26, "*** MARKET DATA ANALYSIS ***"}},
      {'E', {25, "*** MARKET VALUE ANALYSIS ***"}},
      {'F', {29, "*** CERTIFICATION ***"}},
      {'G', {32, "*** Invoice ***"}},
      {'H', {25, "*** LETTER OF TRANSMITTAL ***"}},
      {'I', {30, "*** PAGE LAYOUT ***"}},
      {'J', {33, "*** Custom ***"}},
  };
  for (int p = 0; p < form::kPageCount; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const PageLayout& page = page_layout(p);
    const StaticText* title = form::static_text_at(p, 0, 29);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->text, "APPRAISAL REVIEW FORM");
    EXPECT_EQ(title->colour, 0);
    const auto& [column, text] = headings.at(page.section);
    const StaticText* heading = form::static_text_at(p, 1, column);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text, text);
    EXPECT_EQ(heading->colour, 0);
    // Nothing else on the two title rows.
    int on_title_rows = 0;
    for (const StaticText& t : page.texts) on_title_rows += t.row <= 1;
    EXPECT_EQ(on_title_rows, 2);
  }
}

TEST(PageContent, StaticTextColoursAreTheFormsOwn) {
  for (int p = 0; p < form::kPageCount; ++p)
    for (const StaticText& t : page_layout(p).texts) {
      const bool title_row = t.row <= 1;
      const bool page13_heading = p == 12 && t.colour == 0;
      if (title_row || page13_heading)
        EXPECT_EQ(t.colour, 0) << t.text;
      else
        EXPECT_TRUE(t.colour == 1 || t.colour == 4) << "page " << p + 1 << ": " << t.text;
    }
}

// The label lines that the label rules rewrite in colour 5 and back.
TEST(PageContent, LabelContinuationLinesStandWhereTheRulesLookForThem) {
  struct Line {
    int page;
    int row;
    int column;
    const char* text;
  };
  const Line lines[] = {
      {1, 14, 2, "currently experiencing (ie general appearance of properties, economic"},
      {1, 15, 2, "factors, vacancies, etc.)"},
      {2, 13, 3, "for this area."},
      {3, 7, 3, "from an area similar to the subject?"},
      {4, 7, 2, "better comparables that should have been selected?"},
      {4, 10, 2, "that should have been used:"},
      {6, 5, 3, "this report? Discuss fully:"},
      {7, 8, 2, "satisfactorily explained?"},
      {10, 8, 20, "did"},
  };
  std::set<std::pair<int, std::string>> expected;
  for (const Line& l : lines) {
    const StaticText* t = form::static_text_at(l.page, l.row, l.column);
    ASSERT_NE(t, nullptr) << l.text;
    EXPECT_STREQ(t->text, l.text);
    EXPECT_EQ(t->colour, 4) << l.text;
    expected.insert({l.page, l.text});
  }
  // And they, with the words around page 11's boxes, are all the colour-4 texts.
  expected.insert({10, "- I"});
  expected.insert({10, "personally inspect the subject property under review."});
  std::set<std::pair<int, std::string>> found;
  for (int p = 0; p < form::kPageCount; ++p)
    for (const StaticText& t : page_layout(p).texts)
      if (t.colour == 4) found.insert({p, t.text});
  EXPECT_EQ(found, expected);
}

TEST(PageContent, StaticTextLookupMissesOtherPlaces) {
  EXPECT_EQ(form::static_text_at(1, 14, 3), nullptr);
  EXPECT_EQ(form::static_text_at(-1, 0, 29), nullptr);
  EXPECT_EQ(form::static_text_at(form::kPageCount, 0, 29), nullptr);
}

TEST(PageContent, TheWorkSlotHoldsNothing) {
  for (int p = 0; p < form::kPageCount; ++p) {
    const auto& areas = page_layout(p).text_areas;
    ASSERT_FALSE(areas.empty()) << "page " << p + 1;
    const TextArea& w = areas[0];
    EXPECT_EQ(w.capacity, 0);
    EXPECT_EQ(w.row, 0);
    EXPECT_EQ(w.column, 0);
    EXPECT_EQ(w.first_length, 0);
    EXPECT_EQ(w.first_part, 0);
    EXPECT_EQ(w.continuation_column, 0);
    EXPECT_EQ(w.continuation_width, 0);
  }
}

TEST(PageContent, TextAreaCountsPerPage) {
  const int counts[form::kPageCount] = {2, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  for (int p = 0; p < form::kPageCount; ++p)
    EXPECT_EQ(static_cast<int>(page_layout(p).text_areas.size()) - 1, counts[p]) << "page " << p + 1;
}

// Each multi-line area belongs to exactly one text field: same place, and a
// capacity equal to the field's width, so that the editor never lets a
// value grow past its buffer.
TEST(PageContent, TextAreasMatchTheFieldsThatUseThem) {
  const form::FormDefinition form;
  for (int p = 0; p < form::kPageCount; ++p) {
    const auto& areas = page_layout(p).text_areas;
    std::vector<int> users(areas.size(), 0);
    for (const form::FieldRecord& r : form.fields(p)) {
      if (!r.is_text_like() || r.aux == 0) continue;
      SCOPED_TRACE("page " + std::to_string(p + 1) + " " + r.label);
      ASSERT_LT(r.aux, areas.size());
      ++users[r.aux];
      const TextArea& a = areas[r.aux];
      EXPECT_EQ(a.capacity, r.width);
      EXPECT_EQ(a.row, r.value_row);
      EXPECT_EQ(a.column, r.value_col);
    }
    for (std::size_t n = 1; n < areas.size(); ++n) EXPECT_EQ(users[n], 1) << "page " << p + 1 << " area " << n;
  }
}

TEST(PageContent, ReservedBytesOfTheTextAreasAreAsBuiltIn) {
  for (int p = 0; p < form::kPageCount; ++p) {
    const auto& areas = page_layout(p).text_areas;
    for (std::size_t n = 1; n < areas.size(); ++n) {
      const TextArea& a = areas[n];
      EXPECT_EQ(a.reserved_byte, a.row + 1) << "page " << p + 1 << " area " << n;
      EXPECT_TRUE(a.reserved_word == a.first_length || a.reserved_word == 2 * a.continuation_width)
          << "page " << p + 1 << " area " << n;
    }
  }
}

// ---- every cell of a page belongs to one thing, inside the frame -----------

// The cells a text area covers, its "+" and "-" marks included, walked the
// way its zones lay out (first zone, then two continuation lines a zone).
std::vector<std::pair<int, int>> area_cells(const TextArea& a) {
  std::vector<std::pair<int, int>> cells;
  const auto line = [&cells](int row, int col, int n) {
    for (int c = col; c < col + n; ++c) cells.emplace_back(row, c);
  };
  int row = a.row;
  if (a.first_part < a.first_length) {
    line(row, a.column, a.first_part);
    line(row + 1, a.continuation_column - 1, a.first_length - a.first_part + 1);
    row += 2;
  } else {
    line(row, a.column, a.first_length);
    row += 1;
  }
  for (int rest = a.capacity - a.first_length; rest > 0; ++row) {
    const int n = std::min<int>(rest, a.continuation_width);
    line(row, a.continuation_column - 1, n + 1);
    rest -= n;
  }
  return cells;
}

class PageCells {
 public:
  explicit PageCells(int page) : page_(page), frame_(page_layout(page).frame) {
    for (const form::Divider& d : page_layout(page).dividers) {
      if (d.orientation == 1)
        for (int c = d.column; c <= d.column + d.length; ++c) lines_.insert({d.row, c});
      else
        for (int r = d.row; r < d.row + d.length; ++r) lines_.insert({r, d.column});
    }
  }

  // Claims the cell for the owner; a second owner, a frame line or a
  // divider there is a fault in the content.
  void claim(int row, int col, const std::string& owner) {
    SCOPED_TRACE("page " + std::to_string(page_ + 1) + " cell " + std::to_string(row) + "," +
                 std::to_string(col) + ": " + owner);
    EXPECT_GT(row, frame_.top);
    EXPECT_LT(row, frame_.bottom);
    EXPECT_GT(col, frame_.left);
    EXPECT_LT(col, frame_.right);
    EXPECT_EQ(lines_.count({row, col}), 0u) << "on a divider";
    auto [it, fresh] = owners_.emplace(std::make_pair(row, col), owner);
    if (!fresh && it->second != owner && !known_overlap(row, col)) ADD_FAILURE() << "also " << it->second;
  }
  void claim_text(int row, int col, const std::string& text, const std::string& owner) {
    for (int i = 0; i < static_cast<int>(text.size()); ++i) claim(row, col + i, owner);
  }

 private:
  // The invoice's percent sign stands under "Less Amount Paid:", which is
  // written after it and hides it; the screen has always looked that way.
  bool known_overlap(int row, int col) const { return page_ == 11 && row == 16 && col == 50; }

  int page_;
  form::Frame frame_;
  std::set<std::pair<int, int>> lines_;
  std::map<std::pair<int, int>, std::string> owners_;
};

TEST(PageContent, TextsLabelsAndValuesLieInsideTheFrameAndApart) {
  form::FormDefinition form;
  // Section J's lines as a custom definition file makes them visible.
  for (form::FieldRecord& r : form.section_j()) {
    r.label = "Custom line label";
    r.type = form::kText;
  }
  for (int p = 0; p < form::kPageCount; ++p) {
    PageCells cells(p);
    const PageLayout& page = page_layout(p);
    for (const StaticText& t : page.texts)
      if (t.row > 1) cells.claim_text(t.row, t.column, t.text, std::string("text ") + t.text);
    int no = 0;
    for (const form::FieldRecord& r : form.fields(p)) {
      ++no;
      const std::string who = "field " + std::to_string(no);
      if (!r.label.empty()) cells.claim_text(r.label_row, r.label_col, r.label, "label " + r.label);
      if (r.is_box()) {
        cells.claim(r.value_row, r.value_col, who);
      } else if (r.type_code() == form::kComputed || r.type_code() == form::kDisplay) {
        for (int c = 0; c < r.width; ++c) cells.claim(r.value_row, r.value_col + c, who);
      } else if (r.is_text_like()) {
        const TextArea a = r.aux == 0 ? TextArea::one_line(r.value_row, r.value_col, r.width)
                                      : page.text_areas[r.aux];
        for (const auto& [row, col] : area_cells(a)) cells.claim(row, col, who);
      }
    }
  }
}

}  // namespace
