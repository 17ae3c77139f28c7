// The built-in field tables and the form definition built from them: the
// fixed order and counts the report file depends on, records checked
// against the form, value buffers and section J as built in.
#include "form/form_definition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_exit.h"
#include "screen/messages.h"

namespace {

using form::FieldRecord;
using form::FormDefinition;

TEST(FieldTables, SeventeenPagesInTheirFixedOrder) {
  const FormDefinition f;
  const std::string sections = "ABCDDDDEEEFGHIIIJ";
  const std::vector<int> counts = {9, 13, 10, 3, 3, 3, 1, 8, 6, 1, 5, 35, 17, 43, 43, 43, 20};
  // ASSERT, not EXPECT: the loop below indexes both expected lists by page, so a different page
  // count has to stop the test here.
  ASSERT_EQ(FormDefinition::page_count(), 17);
  int total = 0;
  for (int p = 0; p < 17; ++p) {
    EXPECT_EQ(f.section(p), sections[static_cast<std::size_t>(p)]) << "page " << p + 1;
    EXPECT_EQ(f.field_count(p), counts[static_cast<std::size_t>(p)]) << "page " << p + 1;
    // Compared before this page is added to the total, so values_before counts the pages ahead of
    // p and not p itself. For p = 2 it is 9 + 13 = 22.
    EXPECT_EQ(f.values_before(p), total);
    // Every table ends with its end record.
    const auto t = f.table(p);
    // The table view is one record longer than the fields view, because only the table includes
    // the end record. That record has no value buffer and is not part of field_count.
    ASSERT_EQ(t.size(), f.fields(p).size() + 1);
    EXPECT_TRUE(t.back().is_end());
    EXPECT_TRUE(t.back().buffer.empty());
    total += f.field_count(p);
  }
  EXPECT_EQ(total, 263);
  EXPECT_EQ(FormDefinition::value_count(), 263);
}

TEST(FieldTables, SectionLookups) {
  const FormDefinition f;
  EXPECT_EQ(f.first_page('A'), 0);
  EXPECT_EQ(f.first_page('D'), 3);
  EXPECT_EQ(f.first_page('I'), 13);
  EXPECT_EQ(f.first_page('J'), 16);
  EXPECT_EQ(f.first_page('K'), -1);
  // The result counts from 0 within the section: D starts at page index 3, so index 6 gives 6 - 3
  // = 3, the fourth D page.
  EXPECT_EQ(f.page_in_section(6), 3);  // D-4
  EXPECT_EQ(f.page_in_section(15), 2);  // I-3
  EXPECT_EQ(f.page_in_section(11), 0);
}

// The cases fill this struct by position, so the member order must match the rows below. Type and
// format are whole bytes, each packing two nibbles: format 38 is 0x26, two decimals and colour 6,
// while 54 is 0x36, three decimals in the same colour.
struct Expected {
  int page;  // 1-based, as the form numbers them
  int no;    // 1-based field number
  int label_row, label_col;
  const char* label;
  int type, value_row, value_col, width, format, aux;
};

class RecordSpotCheck : public ::testing::TestWithParam<Expected> {};

TEST_P(RecordSpotCheck, MatchesTheForm) {
  const Expected& e = GetParam();
  const FormDefinition f;
  // The cases count pages and fields from 1 and the form counts from 0, so {12, 8} reads field(11,
  // 7).
  const FieldRecord& r = f.field(e.page - 1, e.no - 1);
  EXPECT_EQ(r.label_row, e.label_row);
  EXPECT_EQ(r.label_col, e.label_col);
  EXPECT_EQ(r.label, e.label);
  EXPECT_EQ(r.type, e.type);
  EXPECT_EQ(r.value_row, e.value_row);
  EXPECT_EQ(r.value_col, e.value_col);
  EXPECT_EQ(r.width, e.width);
  EXPECT_EQ(r.format, e.format);
  EXPECT_EQ(r.aux, e.aux);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RecordSpotCheck,
    ::testing::Values(
        Expected{1, 1, 5, 2, "QNT Order No.", 0, 5, 16, 15, 6, 0},
        Expected{1, 9, 19, 2, "Effective Date of Original Appraisal and Field Review:", 0, 19, 57, 20, 6, 0},
        Expected{2, 2, 0, 0, "", 4, 5, 25, 1, 6, 0},
        Expected{2, 13, 13, 1, "Describe the subject neighborhood and any detrimental influences it is", 0, 16, 9,
                 297, 6, 5},
        Expected{3, 10, 12, 2, "Describe the subject site and how it compares to the typical site", 0, 14, 19, 164,
                 6, 1},
        Expected{5, 1, 6, 2, "On the effective date of the appraisal, were there \"substantially\"", 2, 7, 66, 1, 6,
                 1},
        Expected{7, 1, 4, 2, "What is your opinion of the adjustments made to the comparables selected for", 0, 6,
                 19, 656, 6, 1},
        Expected{8, 3, 7, 2, "If \"No\" were the reasons for non use of an approach", 2, 8, 66, 1, 6, 1},
        Expected{8, 7, 18, 32, "to", 0, 18, 37, 18, 6, 0},
        Expected{9, 1, 4, 2, "Is the Estimated Market Value on this report (check one):", 2, 6, 16, 1, 6, 4},
        Expected{10, 1, 3, 2, "Reviewers Final Comments:", 0, 3, 38, 801, 6, 1},
        Expected{11, 1, 8, 9, "did not", 2, 8, 7, 1, 6, 1},
        Expected{11, 3, 10, 2, "Review Appraiser's Name:", 0, 10, 27, 42, 6, 0},
        Expected{12, 8, 8, 59, "Amount", 5, 9, 59, 10, 38, 0},
        Expected{12, 18, 15, 39, "Tax @", 0, 15, 45, 5, 54, 0},
        Expected{12, 19, 15, 39, "Tax @", 5, 15, 59, 10, 40, 0},
        Expected{12, 21, 0, 0, "", 6, 17, 59, 10, 40, 0},
        Expected{12, 35, 0, 0, "", 11, 0, 0, 80, 8, 0},
        Expected{13, 11, 14, 2, "Property Description (type):", 0, 14, 31, 46, 6, 0},
        Expected{13, 17, 22, 2, "Firm Phone:", 0, 22, 15, 62, 6, 0},
        Expected{14, 2, 4, 8, "Page Layout:", 8, 4, 21, 1, 6, 3},
        Expected{15, 6, 4, 35, "Photo Size:", 8, 4, 47, 1, 6, 1},
        Expected{16, 10, 9, 10, "Photo 1", 0, 13, 1, 24, 6, 0},
        Expected{16, 31, 9, 36, "Photo 2", 0, 22, 28, 24, 6, 0},
        Expected{14, 32, 9, 63, "Photo 3", 0, 10, 55, 24, 6, 0},
        Expected{17, 1, 3, 2, "", 11, 3, 28, 50, 6, 0},
        Expected{17, 20, 22, 2, "", 11, 22, 28, 50, 6, 0}),
    [](const ::testing::TestParamInfo<Expected>& i) {
      // Test names must be unique within the suite and may hold only letters, digits and
      // underscores. Page and field number together give that as long as no field is listed twice.
      return "Page" + std::to_string(i.param.page) + "Field" + std::to_string(i.param.no);
    });

TEST(FieldTables, EveryBoxGroupHasAsManyBoxesAsItsKeySet) {
  // Allowed-key sets by aux byte: "12", "123", "1234", "12345" ...
  const FormDefinition f;
  int groups = 0;
  for (int p = 0; p < 17; ++p) {
    const auto t = f.table(p);
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (!t[i].is_group_head()) continue;
      // The head is itself a box, so counting starts at 1. The scan has no bounds check of its own
      // and relies on the end record to stop a group that closes its table.
      std::size_t n = 1;
      while (t[i + n].type_code() == form::kGroupBox && !t[i + n].is_end()) ++n;
      // The aux byte of a head is one less than its number of boxes: aux 4 on the first field of
      // page 9 means five boxes, aux 1 means two.
      EXPECT_EQ(static_cast<int>(n), t[i].aux + 1) << "page " << p + 1 << " field " << i + 1;
      ++groups;
    }
  }
  // The product stands for the three photo pages with two groups each, page layout and photo size.
  // The 14 are the groups on the other pages.
  EXPECT_EQ(groups, 14 + 3 * 2);
}

TEST(FieldTables, PhotoCaptionsSkipRowTwelve) {
  const FormDefinition f;
  for (int p = 13; p <= 15; ++p) {
    std::vector<int> rows;
    // On a photo page the captions start at index 7, after the first field, four layout boxes and
    // two size boxes. They are stored column by column, twelve to a column, so 7 + 3 * 12 gives
    // the page's 43 fields.
    for (int i = 7; i < 19; ++i) rows.push_back(f.field(p, i).value_row);
    EXPECT_EQ(rows, (std::vector<int>{10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}));
    for (int column = 0; column < 3; ++column) {
      const FieldRecord& first = f.field(p, 7 + 12 * column);
      const FieldRecord& last = f.field(p, 18 + 12 * column);
      EXPECT_EQ(first.label, last.label);
      EXPECT_EQ(first.value_col, last.value_col);
      // Columns start 27 apart, at 1, 28 and 55.
      EXPECT_EQ(first.value_col, 1 + 27 * column);
    }
  }
}

TEST(FieldTables, SectionJAsBuiltInIsTwentyHiddenLines) {
  FormDefinition f;
  auto j = f.section_j();
  ASSERT_EQ(j.size(), 20u);
  for (std::size_t i = 0; i < j.size(); ++i) {
    EXPECT_EQ(j[i].label_row, static_cast<int>(3 + i));
    EXPECT_EQ(j[i].value_row, static_cast<int>(3 + i));
    EXPECT_EQ(j[i].label_col, 2);
    EXPECT_EQ(j[i].value_col, 28);
    EXPECT_EQ(j[i].label, "");
    EXPECT_EQ(j[i].type, form::kHidden);
    EXPECT_TRUE(j[i].is_display_only());
    EXPECT_EQ(j[i].width, 50);
    EXPECT_EQ(j[i].format, 6);
  }
}

TEST(FieldTables, OnlyTypesFourSixSevenAndElevenAreDisplayOnly) {
  const FormDefinition f;
  // Type codes are compared by their low nibble, so flags in the high nibble of a type do not
  // affect the outcome.
  f.for_each_field([](const FieldRecord& r) {
    const int t = r.type_code();
    EXPECT_EQ(r.is_display_only(), t == 4 || t == 6 || t == 7 || t == 11);
    EXPECT_NE(t, 12);  // no built-in record has a type drawing cannot show
    EXPECT_NE(t, 14);
    EXPECT_NE(t, 15);
  });
}

TEST(FieldTables, ValueBuffersHoldWidthPlusOneAndStartEmpty) {
  FormDefinition f;
  int n = 0;
  f.for_each_field([&](FieldRecord& r) {
    // The extra byte leaves room for a terminator after a value that fills the whole width.
    EXPECT_EQ(static_cast<int>(r.buffer.size()), r.width + 1);
    EXPECT_TRUE(r.value().empty());
    // Addresses are compared, not contents: the running number must lead to the very same record,
    // so that a value written through one access path is seen through the other.
    EXPECT_EQ(&r, &f.value_record(n));  // report order
    ++n;
  });
  EXPECT_EQ(n, 263);
  EXPECT_EQ(&f.value_record(0), &f.field(0, 0));
  EXPECT_EQ(&f.value_record(262), &f.field(16, 19));
  // Pages 0 to 10 hold 62 values, so running number 82 is field index 20 of page 11.
  EXPECT_EQ(&f.value_record(f.values_before(11) + 20), &f.field(11, 20));
}

TEST(FieldRecord, ValuesAreCutToTheFieldWidth) {
  FormDefinition f;
  FieldRecord& state = f.field(0, 4);  // "State:", width 3
  state.set_value("TX");
  EXPECT_EQ(state.value(), "TX");
  state.set_value("ABC");
  EXPECT_EQ(state.value(), "ABC");
  state.set_value("ABCD");
  EXPECT_EQ(state.value(), "ABC");
  // The explicit length carries the zero byte into the call. Without it the view would end at "A"
  // and the cut at an embedded zero would go untested.
  state.set_value(std::string_view("A\0B", 3));
  EXPECT_EQ(state.value(), "A");
  // A width lowered later (custom definition) cuts within the same buffer.
  state.width = 1;
  state.set_value("XYZ");
  EXPECT_EQ(state.value(), "X");
  state.clear_value();
  EXPECT_EQ(state.value(), "");
  // A field on another page than the one above, so clear_values has to reach beyond the first
  // page.
  f.field(1, 0).set_value("1");
  f.clear_values();
  EXPECT_EQ(f.field(1, 0).value(), "");
}

TEST(FieldRecord, TypeAndFormatNibbles) {
  FieldRecord r;
  // The low nibble is the type code and the high nibble the zero entry: 0x25 gives 5 and 2. In
  // format the low nibble is the colour and the high nibble the decimals, so 0x26 gives 6 and 2.
  r.type = 0x25;
  r.format = 0x26;
  EXPECT_EQ(r.type_code(), 5);
  EXPECT_EQ(r.zero_entry(), 2);
  EXPECT_EQ(r.decimals(), 2);
  EXPECT_EQ(r.colour(), 6);
  EXPECT_TRUE(r.is_text_like());
  EXPECT_FALSE(r.is_box());
  r.type = form::kEndOfTable;
  EXPECT_TRUE(r.is_end());
  EXPECT_FALSE(r.is_display_only());
  EXPECT_FALSE(r.is_text_like());
}

TEST(FieldTables, ValueBuffersComeFromTheCheckedAllocation) {
  // Declared outside the inner block so that it outlives the form using it. The byte count is read
  // after the form is gone and still shows what building it took.
  screen::Memory m;
  {
    FormDefinition f(m);
    EXPECT_EQ(f.memory(), &m);
  }
  const std::size_t needed = m.allocated_bytes();
  EXPECT_GT(needed, 263u);
  screen::Memory small;
  // One byte short of the measured need, so the limit is hit however the buffers are divided into
  // allocations.
  small.set_allocation_limit(needed - 1);
  try {
    FormDefinition f(small);
    FAIL() << "the allocation should have failed";
  } catch (const platform::ProgramExit& e) {
    // The failure arrives as a ProgramExit exception carrying the exit code and message, which
    // lets the test catch it instead of ending the process.
    EXPECT_EQ(e.code, 8);
    EXPECT_NE(e.message.find("Memory allocation error."), std::string::npos);
  }
}

}  // namespace
