// The review on plain paper: the form as its screens show it, two screen
// pages to a sheet, the addenda, the invoice and the letter, each a text of
// 66-row pages ended by form feeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "form/custom_definition.h"
#include "form/form_definition.h"
#include "platform/cp437.h"
#include "print/page_data.h"
#include "print/plain_paper.h"
#include "support/print_fixture.h"

namespace {

using print::AddendumSectionText;
using print::PlainPaper;
using Pages = std::vector<std::vector<std::string>>;

// The text as a terminal shows it: rows on lines, "<FF>" between pages.
std::string utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    if (c == '\r') continue;
    if (c == '\n') out += '\n';
    else if (c == '\f') out += "<FF>\n";
    else out += platform::cp437_to_utf8(static_cast<std::uint8_t>(c));
  }
  return out;
}

// Pages (ended by form feeds) of rows (ended by CR LF).
[[maybe_unused]] Pages pages_of(const std::string& text) {
  Pages out;
  std::size_t from = 0;
  for (std::size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1) {
    std::vector<std::string> rows;
    const std::string page = text.substr(from, ff - from);
    for (std::size_t at = 0, nl; (nl = page.find("\r\n", at)) != std::string::npos; at = nl + 2)
      rows.push_back(page.substr(at, nl - at));
    out.push_back(rows);
  }
  EXPECT_EQ(from, text.size()) << "bytes after the last form feed";
  return out;
}

AddendumSectionText section(std::string title, std::string code, bool holds_text,
                            std::vector<AddendumSectionText::Line> lines) {
  return {std::move(title), std::move(code), holds_text, std::move(lines)};
}

class PlainPaperTest : public print_test::Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    data_.set_report("SMITH.OWL", {});
    paper_.set_date("03/05/2024");
  }
  void set(print::FieldRef ref, const std::string& text) { form_.field(ref.page(), ref.index).set_value(text); }
  void fill_review() {
    set({'A', 1, 0}, "CASE-42");
    set({'A', 1, 1}, "JANE DOE");
    set({'A', 1, 2}, "12 ELM STREET");
    set({'A', 1, 3}, "SPRINGFIELD");
    set({'A', 1, 4}, "IL");
    set({'A', 1, 5}, "62701");
    set({'B', 1, 0}, "X");
    set({'B', 1, 2}, "Values are stable.");
    set({'E', 1, 7}, "1200000");
  }
  void fill_invoice() {
    set({'G', 1, 0}, "03/01/24");
    set({'G', 1, 1}, "1042");
    set({'G', 1, 2}, "02/20/24");
    set({'G', 1, 3}, "REF-7");
    set({'G', 1, 5}, "Field review");
    set({'G', 1, 6}, "Review appraisal");
    set({'G', 1, 7}, "1350.00");
    set({'G', 1, 8}, "Mileage");
    set({'G', 1, 9}, "25.00");
    set({'G', 1, 16}, "1375.00");
    set({'G', 1, 17}, "6.0");
    set({'G', 1, 18}, "82.50");
    set({'G', 1, 19}, "100.00");
    set({'G', 1, 20}, "1357.50");
    set({'G', 1, 21}, "12-3456789");
    set({'G', 1, 22}, "Net 30 days");
    set({'H', 1, 0}, "March 5, 2024");
    set({'H', 1, 1}, "LOAN DEPARTMENT");
    set({'H', 1, 2}, "FIRST BANK");
    set({'H', 1, 3}, "1 BANK PLAZA");
    set({'H', 1, 5}, "CHICAGO IL 60601");
    set({'H', 1, 6}, "Dear Sirs:");
    set({'H', 1, 7}, "Sincerely,");
    set({'H', 1, 8}, "PAT REVIEWER");
    set({'H', 1, 9}, "PR/ab");
    set({'H', 1, 10}, "Single family residence");
    set({'H', 1, 11}, "REVIEW APPRAISERS INC.");
    set({'H', 1, 12}, "Real Estate Appraisal Review");
    set({'H', 1, 13}, "500 OAK AVENUE");
    set({'H', 1, 15}, "SPRINGFIELD IL 62704");
    set({'H', 1, 16}, "(217) 555-0100");
  }
  // Shows the document when OWL_SHOW_PAPER is set.
  static void show(const std::string& name, const std::string& bytes) {
    if (!std::getenv("OWL_SHOW_PAPER")) return;
    std::cout << "==== " << name << "\n" << utf8(bytes);
  }

  form::FormDefinition form_;
  print::PageData data_{form_, block_.get()};
  PlainPaper paper_{form_, data_};
};

TEST_F(PlainPaperTest, Look) {
  fill_review();
  fill_invoice();
  paper_.set_addenda({section("1. <Beginning Addenda>", "1", false, {{"This review was made.", false}}),
                      section("A. Legal Description", "A-1-7", true, {{"LOT 4 BLOCK 2", false}})});
  show("form", paper_.review_form());
  show("addenda", paper_.addenda());
  show("invoice", paper_.invoice());
  show("letter", paper_.letter());
}

}  // namespace
