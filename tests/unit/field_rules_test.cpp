// The field rules on their own: the shape of both tables, the label lines
// they highlight, the invoice total with tax and amount due and its changed
// test, the skip over empty detail lines, and the range check of results.
#include "entry/field_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "form/pages.h"
#include "form/form_definition.h"
#include "dos/envblock.h"
#include "platform/machine.h"
#include "screen/key_codes.h"
#include "screen/keys.h"
#include "screen/memory.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "screen/text_editor.h"
#include "support/test_block.h"
#include "support/test_screen.h"

namespace {

namespace key = screen::key;
using owl_test::cells;
using platform::video;

constexpr int kInvoice = 11;

class FieldRulesTest : public ::testing::Test {
 protected:
  FieldRulesTest() {
    block_.colours([](int c) { return c; });
    platform::install_headless();
  }

  form::FieldRecord& invoice(int f) { return form_.field(kInvoice, f); }
  // The rules seen from a field of a page, with the value it had when the
  // cursor entered it.
  entry::RulePosition at(int page, int field, std::string_view snapshot = "") {
    snapshot_ = std::string(snapshot);
    return entry::RulePosition{form_.section(page), form_.page_in_section(page), field, form_.table(page), snapshot_};
  }
  // The user typed value into an invoice field and leaves it with key.
  int leave_invoice_field(int f, std::string_view value, int key = key::kEnter, int proposed = -100) {
    const std::string before(invoice(f).value());
    invoice(f).set_value(value);
    return rules_.apply_exit(at(kInvoice, f, before), proposed == -100 ? f + 1 : proposed, key);
  }

  owl_test::TestBlock block_;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::TextEditor editor_{screen_, *block_};
  screen::Numbers numbers_{*block_};
  screen::Memory memory_;
  form::FormDefinition form_;
  form::Pages pages_{screen_, editor_};
  entry::FieldRules rules_{pages_, numbers_, &memory_};
  std::string snapshot_;
};

TEST_F(FieldRulesTest, TablesHaveTheirRoomAndEndRecords) {
  const auto exit = entry::field_exit_rules();
  const auto entry = entry::field_entry_rules();
  ASSERT_EQ(exit.size(), 20u);
  ASSERT_EQ(entry.size(), 8u);
  EXPECT_EQ(exit.back().section, 0);
  EXPECT_EQ(entry.back().section, 0);
  // The entry table holds the seven label rules of the exit table, highlighted.
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entry[i].section, exit[i].section);
    EXPECT_EQ(entry[i].page, exit[i].page);
    EXPECT_EQ(entry[i].first, exit[i].first);
    EXPECT_EQ(entry[i].last, exit[i].last);
    EXPECT_EQ(exit[i].colour, 4);
    EXPECT_EQ(entry[i].colour, 5);
    // Every line a label rule names is a fixed text of its page.
    const int page = form_.first_page(exit[i].section) + exit[i].page;
    for (const auto& line : exit[i].lines)
      EXPECT_NE(form::static_text_at(page, line.row, line.column), nullptr) << int(line.row);
  }
}

TEST_F(FieldRulesTest, LabelLinesAreHighlightedWithTheirField) {
  const struct {
    int page;
    int field;
    int row;
    int column;
    const char* text;
  } cases[] = {
      {1, 12, 14, 2, "currently experiencing"},
      {1, 12, 15, 2, "factors, vacancies"},
      {2, 9, 13, 3, "for this area."},
      {3, 0, 7, 3, "from an area similar"},
      {4, 0, 7, 2, "better comparables"},
      {4, 2, 10, 2, "that should have been used:"},
      {6, 0, 5, 3, "this report? Discuss fully:"},
      {7, 2, 8, 2, "satisfactorily explained?"},
      {10, 0, 8, 20, "did"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    pages_.set_up_page(c.page, form_.table(c.page), "SMITH.OWL");
    const std::string text = c.text;
    ASSERT_EQ(cells(c.row, c.column, static_cast<int>(text.size())), text);
    EXPECT_EQ(video().attr(c.row, c.column), 4);
    EXPECT_EQ(rules_.apply_entry(at(c.page, c.field), c.field, 0), c.field);
    EXPECT_EQ(video().attr(c.row, c.column), 5);
    EXPECT_EQ(rules_.apply_exit(at(c.page, c.field), c.field + 1, key::kEnter), c.field + 1);
    EXPECT_EQ(video().attr(c.row, c.column), 4);
  }
}

TEST_F(FieldRulesTest, PageFiveHighlightsTheLineOfTheFieldOnly) {
  const int page = 4;
  pages_.set_up_page(page, form_.table(page), "SMITH.OWL");
  rules_.apply_entry(at(page, 2), 2, 0);
  EXPECT_EQ(video().attr(7, 2), 4);
  EXPECT_EQ(video().attr(10, 2), 5);
  rules_.apply_exit(at(page, 2), 3, key::kEnter);
  rules_.apply_entry(at(page, 0), 0, 0);
  EXPECT_EQ(video().attr(7, 2), 5);
  EXPECT_EQ(video().attr(10, 2), 4);
}

TEST_F(FieldRulesTest, NothingIsDrawnWhileScreenOutputIsOff) {
  const int page = 1;
  pages_.set_up_page(page, form_.table(page), "SMITH.OWL");
  pages_.set_screen_output(false);
  rules_.apply_entry(at(page, 12), 12, 0);
  EXPECT_EQ(video().attr(14, 2), 4);
  // The invoice's values change; the page on the screen does not.
  const std::string row14 = cells(14, 0, 80);
  invoice(17).set_value("10");
  leave_invoice_field(7, "100");
  EXPECT_EQ(invoice(16).value(), "    100.00");
  EXPECT_EQ(invoice(18).value(), "     10.00");
  EXPECT_EQ(cells(14, 0, 80), row14);
}

TEST_F(FieldRulesTest, InvoiceExample) {
  pages_.set_up_page(kInvoice, form_.table(kInvoice), "SMITH.OWL");
  invoice(17).set_value("10");
  invoice(19).set_value("50");
  leave_invoice_field(7, "100");
  leave_invoice_field(9, "250.5");
  EXPECT_EQ(invoice(16).value(), "    350.50");
  EXPECT_EQ(invoice(18).value(), "     35.05");
  EXPECT_EQ(invoice(20).value(), "    335.55");
  EXPECT_EQ(cells(14, 59, 10), "    350.50");
  EXPECT_EQ(video().attr(14, 63), 7);
  EXPECT_EQ(video().attr(15, 64), 8);
  EXPECT_EQ(video().attr(17, 64), 8);
}

TEST_F(FieldRulesTest, TypedTotalRecomputesTaxAndDueUntilAnAmountChanges) {
  invoice(7).set_value("100");
  invoice(17).set_value("10");
  leave_invoice_field(16, "200");
  EXPECT_EQ(invoice(18).value(), "     20.00");
  EXPECT_EQ(invoice(20).value(), "    220.00");
  leave_invoice_field(9, "1");
  EXPECT_EQ(invoice(16).value(), "    101.00");
  EXPECT_EQ(invoice(18).value(), "     10.10");
  EXPECT_EQ(invoice(20).value(), "    111.10");
}

TEST_F(FieldRulesTest, TaxRateAndAmountPaidRecomputeWhatDependsOnThem) {
  invoice(16).set_value("100");
  leave_invoice_field(17, "5");
  EXPECT_EQ(invoice(18).value(), "      5.00");
  EXPECT_EQ(invoice(20).value(), "    105.00");
  leave_invoice_field(19, "5");
  EXPECT_EQ(invoice(18).value(), "      5.00");
  EXPECT_EQ(invoice(20).value(), "    100.00");
  // A tax amount typed by hand changes only the amount due.
  leave_invoice_field(18, "1");
  EXPECT_EQ(invoice(20).value(), "     96.00");
}

TEST_F(FieldRulesTest, UnchangedFieldChangesNothing) {
  invoice(7).set_value("100");
  invoice(9).set_value("50");  // changed by hand, never left
  const int next = rules_.apply_exit(at(kInvoice, 7, "100"), 8, key::kEnter);
  EXPECT_EQ(next, 8);
  EXPECT_EQ(invoice(16).value(), "");
  // A difference in blanks counts as a change.
  rules_.apply_exit(at(kInvoice, 7, "100 "), 8, key::kEnter);
  EXPECT_EQ(invoice(16).value(), "    150.00");
}

// Amounts typed with thousands separators count in full, and money rounds
// its halves away from zero: 10% of 1.25 is 0.13.
TEST_F(FieldRulesTest, SeparatedAmountsAndHalfCentsInTheInvoice) {
  invoice(17).set_value("10");
  leave_invoice_field(7, "1,250");
  EXPECT_EQ(invoice(16).value(), "   1250.00");
  leave_invoice_field(9, "125,000");
  EXPECT_EQ(invoice(16).value(), " 126250.00");
  leave_invoice_field(9, "");
  leave_invoice_field(7, "1.25");
  EXPECT_EQ(invoice(16).value(), "      1.25");
  EXPECT_EQ(invoice(18).value(), "      0.13");
  EXPECT_EQ(invoice(20).value(), "      1.38");
}

TEST_F(FieldRulesTest, LettersInAnAmountCountAsZero) {
  invoice(7).set_value("100");
  leave_invoice_field(9, "abc");
  EXPECT_EQ(invoice(16).value(), "    100.00");
}

TEST_F(FieldRulesTest, EmptyDetailLineSkipsToTheTotal) {
  const struct {
    const char* name;
    const char* description;
    const char* amount;
    int key;
    int proposed;
    int want;
  } cases[] = {
      {"enter", "", "", key::kEnter, 11, 16},
      {"down", "", "", key::kDown, 11, 16},
      {"tab", "", "", key::kTab, 11, 11},
      {"shift-tab", "", "", key::kShiftTab, 11, 11},
      {"backwards", "", "", key::kUp, 9, 9},
      {"description", "x", "", key::kEnter, 11, 11},
      {"amount", "", "5", key::kEnter, 11, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    invoice(10).set_value(c.description);
    invoice(11).set_value(c.amount);
    EXPECT_EQ(rules_.apply_exit(at(kInvoice, 10, c.description), c.proposed, c.key), c.want);
  }
}

TEST_F(FieldRulesTest, RulesOfOtherPagesDoNotMatch) {
  // Field 7 of page 1 is no amount: nothing of the invoice runs.
  invoice(7).set_value("100");
  EXPECT_EQ(rules_.apply_exit(at(0, 7, "x"), 8, key::kEnter), 8);
  EXPECT_EQ(invoice(16).value(), "");
  // The page hook table has no records in this form.
  rules_.apply_page(0, 'G');
}

TEST_F(FieldRulesTest, LastFieldCountLeavesOutTrailingDisplayOnlyRecords) {
  EXPECT_EQ(entry::last_field_count(form_.table(0)), 9);
  EXPECT_EQ(entry::last_field_count(form_.table(kInvoice)), 26);
  EXPECT_EQ(entry::last_field_count(form_.table(16)), 0);
}

}  // namespace
