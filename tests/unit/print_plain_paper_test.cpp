// The review on plain paper: the form as its screens show it, two screen
// pages to a sheet, the addenda, the invoice and the letter, each a text of
// 66-row pages ended by form feeds.
#include <gtest/gtest.h>

#include <algorithm>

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
Pages pages_of(const std::string& text) {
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
  print::PageData data_{form_, *block_};
  PlainPaper paper_{form_, data_};
};

// Where a sheet's parts stand (rows from 0).
constexpr std::size_t kFirstScreenRow = 5;   // after the heading and a blank row
constexpr std::size_t kSecondScreenRow = 31;  // 25 screen rows and a blank row later

TEST_F(PlainPaperTest, TheFormIsItsScreensTwoToASheetUnderTheReviewsHeading) {
  fill_review();
  const Pages sheets = pages_of(paper_.review_form());
  show("review form", paper_.review_form());
  // Sections A to F are eleven screen pages.
  ASSERT_EQ(sheets.size(), 6u);
  for (std::size_t n = 0; n < sheets.size(); ++n) {
    const auto& rows = sheets[n];
    ASSERT_EQ(rows.size(), 66u);
    EXPECT_EQ(rows[0], "Review: SMITH");
    EXPECT_EQ(rows[1], "Borrower: JANE DOE");
    EXPECT_EQ(rows[2], "Property: 12 ELM STREET, SPRINGFIELD, IL 62701");
    EXPECT_EQ(rows[3], std::string(80, '\xC4'));
    EXPECT_EQ(rows[64], std::string(80, '\xC4'));
    const std::string page = "Page " + std::to_string(n + 1) + " of 6";
    EXPECT_EQ(rows[65], page + std::string(80 - page.size() - 10, ' ') + "03/05/2024");
  }
  const auto& one = sheets[0];
  // Page 1 (section A) as its screen shows it: title, report name, frame,
  // labels and values over their underscores.
  EXPECT_EQ(one[kFirstScreenRow], std::string(29, ' ') + "APPRAISAL REVIEW FORM" + std::string(25, ' ') + "SMITH");
  EXPECT_EQ(one[kFirstScreenRow + 1], std::string(32, ' ') + "*** SUBJECT ***");
  EXPECT_EQ(one[kFirstScreenRow + 3], "\xDA" + std::string(78, '\xC4') + "\xBF");
  EXPECT_EQ(one[kFirstScreenRow + 5], "\xB3 QNT Order No. CASE-42________" + std::string(48, ' ') + "\xB3");
  EXPECT_EQ(one[kFirstScreenRow + 7].substr(0, 50), "\xB3 Borrower: JANE DOE______________________________");
  // The continuation line without the "+" that guides typing on screen.
  EXPECT_EQ(one[kFirstScreenRow + 8].substr(0, 13), "\xB3           _");
  EXPECT_EQ(one[kFirstScreenRow + 21], "\xC0" + std::string(78, '\xC4') + "\xD9");
  // Page 2 (section B) below it: the chosen box marked, the other empty.
  EXPECT_EQ(one[kSecondScreenRow + 1], "\xDA" + std::string(29, '\xC4') + "*** NEIGHBORHOOD ***" + std::string(29, '\xC4') + "\xBF");
  EXPECT_EQ(one[kSecondScreenRow + 5].substr(0, 46), "\xB3Property Values   X     _  Values are stable.");
  // Sheet 6 holds section F alone.
  EXPECT_EQ(sheets[5][kFirstScreenRow + 1], std::string(29, ' ') + "*** CERTIFICATION ***");
  EXPECT_EQ(sheets[5][kSecondScreenRow], "");
  for (const auto& sheet : sheets)
    for (const std::string& row : sheet) EXPECT_EQ(row.find("*** Invoice ***"), std::string::npos);
}

TEST_F(PlainPaperTest, SectionJIsPrintedWhenACustomDefinitionMadeFieldsOfIt) {
  form::FieldRecord& lender = form_.section_j()[0];
  lender.label = "Lender:";
  lender.type = form::kText;
  lender.set_value("FIRST BANK");
  const Pages sheets = pages_of(paper_.review_form());
  show("custom", paper_.review_form());
  ASSERT_EQ(sheets.size(), 6u);  // twelve screen pages
  EXPECT_EQ(sheets[5][kSecondScreenRow + 1], std::string(33, ' ') + "*** Custom ***");
  EXPECT_EQ(sheets[5][kSecondScreenRow + 3].substr(0, 40), "\xB3 Lender:                   FIRST BANK__");
}

TEST_F(PlainPaperTest, EveryTextFieldIsPrintedInFull) {
  // Text fields filled to their width with numbered words: wrapping pushes
  // the last words of some past their areas; those follow the screen page,
  // named by their field, so that no word of the value is lost.
  const struct {
    print::FieldRef ref;
    const char* code;
  } fields[] = {{{'D', 4, 0}, "D-4-1"}, {{'E', 3, 0}, "E-3-1"}};
  for (const auto& f : fields) {
    const int width = data_.field(f.ref).width;
    std::string value;
    for (int n = 1;; ++n) {
      const std::string word = std::string(1, f.ref.section) + std::to_string(f.ref.table) + "w" + std::to_string(n) +
                               (n % 3 ? "" : "xxxxxxxx");
      if (static_cast<int>(value.size() + word.size() + 1) > width) break;
      value += (value.empty() ? "" : " ") + word;
    }
    set(f.ref, value);
  }
  const Pages sheets = pages_of(paper_.review_form());
  show("text fields in full", paper_.review_form());
  for (const auto& f : fields) {
    const std::string value(data_.field(f.ref).value());
    std::string rest;
    std::size_t sheet = 0;
    for (std::size_t n = 0; n < sheets.size(); ++n) {
      const auto& rows = sheets[n];
      const std::string lead = "  " + std::string(f.code) + " continued: ";
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].rfind(lead, 0) != 0) continue;
        sheet = n;
        rest = rows[r].substr(lead.size());
        // Wrapped rows are indented under the first.
        for (std::size_t k = r + 1; k < rows.size() && rows[k].rfind(std::string(lead.size(), ' '), 0) == 0; ++k)
          rest += " " + rows[k].substr(lead.size());
      }
    }
    ASSERT_FALSE(rest.empty()) << f.code << " fitted its area";
    EXPECT_TRUE(value.ends_with(" " + rest)) << f.code << ": " << rest;
    // Those words are not on the screen page.
    const std::string last = value.substr(value.rfind(' ') + 1);
    int seen = 0;
    for (const std::string& row : sheets[sheet]) seen += row.find(last) != std::string::npos;
    EXPECT_EQ(seen, 1) << f.code << ": " << last;
  }
}

TEST_F(PlainPaperTest, AddendaFollowTheFormInTheSectionsMenusOrder) {
  fill_review();
  std::vector<AddendumSectionText> sections = {
      section("1. <Beginning Addenda>", "1", true, {{"Opening words.", false}, {"", false}}),
      section("A. Legal Description", "A-1-7", false, {{"Default text only.", false}}),
      section("B. Property Values", "B-1-3", true,
              {{std::string(78, '\xF9'), true}, {"  Values      stable", false}, {"", false}, {"More.", false},
               {"", false}, {"", false}}),
      section("C. Zoning", "C-1-3", true, {}),
  };
  // A long section runs on over a page break under its title again.
  std::vector<AddendumSectionText::Line> long_lines;
  for (int n = 1; n <= 70; ++n) long_lines.push_back({"Line " + std::to_string(n), false});
  sections.push_back(section("E. Reviewers Final Comments", "E-3-1", true, long_lines));
  paper_.set_addenda(sections);
  const Pages pages = pages_of(paper_.addenda());
  show("addenda", paper_.addenda());
  ASSERT_EQ(pages.size(), 2u);
  for (std::size_t n = 0; n < pages.size(); ++n) {
    ASSERT_EQ(pages[n].size(), 66u);
    EXPECT_EQ(pages[n][0], "Review: SMITH");
    // One numbering with the form's six sheets.
    EXPECT_EQ(pages[n][65].substr(0, 11), "Page " + std::to_string(7 + n) + " of 8");
  }
  const auto& one = pages[0];
  const std::vector<std::string> expected = {
      std::string(36, ' ') + "ADDENDA",
      "",
      "1. <Beginning Addenda>",
      std::string(22, '\xC4'),
      "Opening words.",
      "",
      "B. Property Values" + std::string(57, ' ') + "B-1-3",
      std::string(18, '\xC4'),
      "  Values      stable",
      "",
      "More.",
      "",
      "E. Reviewers Final Comments" + std::string(48, ' ') + "E-3-1",
      std::string(27, '\xC4'),
      "Line 1",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(one[5 + i], expected[i]) << "row " << 5 + i;
  const auto& two = pages[1];
  EXPECT_EQ(two[5], "E. Reviewers Final Comments (continued)" + std::string(36, ' ') + "E-3-1");
  EXPECT_EQ(two[7], "Line " + std::to_string(59 - 15 + 2));
  EXPECT_EQ(two[7 + 70 - (59 - 15 + 2)], "Line 70");
}

// Only the documents' own line ends and form feeds move the paper: what a
// value or an addendum line holds of control bytes is printed as blanks.
TEST_F(PlainPaperTest, ControlBytesOfTheReviewArePrintedAsBlanks) {
  fill_review();
  fill_invoice();
  set({'A', 1, 1}, "JANE\fDOE");
  set({'B', 1, 2}, "Values\x1B" "E are\rstable.");
  set({'H', 1, 11}, "REVIEW\x0E APPRAISERS");
  paper_.set_addenda({section("1. <Beginning Addenda>", "1", true, {{"Opening\x1B&l0H words.", false}}),
                      section("B. Property Values", "B-1-3", true, {{"Tab\there.", false}})});
  for (const std::string& doc : {paper_.review_form(), paper_.addenda(), paper_.invoice(), paper_.letter()}) {
    std::string rest = doc;
    for (const std::string mark : {"\r\n", "\f"})
      for (std::size_t at; (at = rest.find(mark)) != std::string::npos;) rest.erase(at, mark.size());
    EXPECT_EQ(std::count_if(rest.begin(), rest.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
              0);
  }
  EXPECT_NE(paper_.review_form().find("Borrower: JANE DOE"), std::string::npos);
  EXPECT_NE(paper_.addenda().find("Opening &l0H words."), std::string::npos);
  EXPECT_NE(paper_.letter().find("Opening &l0H words."), std::string::npos);
  EXPECT_NE(paper_.invoice().find("REVIEW  APPRAISERS"), std::string::npos);
}

TEST_F(PlainPaperTest, NoAddendaWithoutSectionsHoldingText) {
  fill_review();
  paper_.set_addenda({section("A. Legal Description", "A-1-7", false, {{"Default text only.", false}})});
  EXPECT_EQ(paper_.addenda(), "");
  EXPECT_EQ(pages_of(paper_.review_form())[0][65].substr(0, 11), "Page 1 of 6");
}

TEST_F(PlainPaperTest, TheInvoiceOnTheStationery) {
  fill_review();
  fill_invoice();
  const Pages pages = pages_of(paper_.invoice());
  show("invoice", paper_.invoice());
  ASSERT_EQ(pages.size(), 1u);
  const auto& rows = pages[0];
  ASSERT_EQ(rows.size(), 66u);
  const std::vector<std::string> expected = {
      std::string(29, ' ') + "REVIEW APPRAISERS INC.",
      std::string(26, ' ') + "Real Estate Appraisal Review",
      std::string(80, '\xC4'),
      "",
      std::string(36, ' ') + "INVOICE",
      "",
      "Invoice Date: 03/01/24" + std::string(43, ' ') + "Invoice #: 1042",
      "Order Date: 02/20/24",
      "",
      "To: FIRST BANK",
      "    1 BANK PLAZA",
      "    CHICAGO IL 60601",
      "Attention: LOAN DEPARTMENT",
      "",
      "Client Reference or Case Number: REF-7",
      "Report Desc.: Field review",
      "Property: 12 ELM STREET, SPRINGFIELD, IL 62701",
      "",
      std::string(11, ' ') + "Detail item description" + std::string(29, ' ') + "Amount",
      std::string(11, ' ') + std::string(58, '\xC4'),
      std::string(11, ' ') + "Review appraisal" + std::string(34, ' ') + "1,350.00",
      std::string(11, ' ') + "Mileage" + std::string(46, ' ') + "25.00",
      std::string(59, ' ') + std::string(10, '\xC4'),
      std::string(39, ' ') + "Invoice Total:" + std::string(8, ' ') + "1,375.00",
      std::string(39, ' ') + "Tax @ 6.0 %" + std::string(14, ' ') + "82.50",
      std::string(39, ' ') + "Less Amount Paid:" + std::string(7, ' ') + "100.00",
      std::string(39, ' ') + "Amount Due:" + std::string(11, ' ') + "1,357.50",
      "",
      "Federal ID: 12-3456789",
      "Terms: Net 30 days",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i;
  for (std::size_t i = expected.size(); i < 64; ++i) EXPECT_EQ(rows[i], "") << "row " << i;
  EXPECT_EQ(rows[64], std::string(80, '\xC4'));
  EXPECT_EQ(rows[65], std::string(13, ' ') + "500 OAK AVENUE, SPRINGFIELD IL 62704   (217) 555-0100");
}

TEST_F(PlainPaperTest, TheLetterOfTransmittalTakesItsTextFromTheBeginningAddenda) {
  fill_review();
  fill_invoice();
  paper_.set_addenda({section("1. <Beginning Addenda>", "1", false,
                              {{"This review was made to form an opinion.", false}, {"Second line.", false}}),
                      section("A. Legal Description", "A-1-7", true, {{"Not the letter's.", false}})});
  const Pages pages = pages_of(paper_.letter());
  show("letter", paper_.letter());
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<std::string> expected = {
      std::string(29, ' ') + "REVIEW APPRAISERS INC.",
      std::string(26, ' ') + "Real Estate Appraisal Review",
      std::string(80, '\xC4'),
      "",
      "March 5, 2024",
      "",
      "FIRST BANK",
      "1 BANK PLAZA",
      "CHICAGO IL 60601",
      "",
      "Attention: LOAN DEPARTMENT",
      "",
      "Re: Single family residence",
      "    12 ELM STREET, SPRINGFIELD, IL 62701",
      "    Borrower: JANE DOE",
      "",
      "Dear Sirs:",
      "",
      "This review was made to form an opinion.",
      "Second line.",
      "",
      "Sincerely,",
      "",
      "",
      "",
      "",
      "PAT REVIEWER",
      "",
      "PR/ab",
      "",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(pages[0][i], expected[i]) << "row " << i;
  EXPECT_EQ(pages[0][65], std::string(13, ' ') + "500 OAK AVENUE, SPRINGFIELD IL 62704   (217) 555-0100");
}

TEST_F(PlainPaperTest, AFullReviewKeepsEveryRowInsideItsSheet) {
  // Every field filled to its width with words: nothing is wider than a
  // sheet's 80 columns (a wider row would make a PDF set every page of the
  // job smaller, and a text printer wrap it), no page is longer than its 66
  // rows, and what a heading or footing cannot hold in a row goes on in the
  // next.
  form_.for_each_field([&](form::FieldRecord& r) {
    std::string words;
    for (int n = 1; static_cast<int>(words.size()) < r.width; ++n) words += "w" + std::to_string(n) + " ";
    r.set_value(words.substr(0, static_cast<std::size_t>(r.width)));
  });
  std::vector<AddendumSectionText::Line> lines(30, {std::string(80, 'x'), false});
  paper_.set_addenda({section("1. <Beginning Addenda>", "1", true, lines),
                      section("E. Reviewers Final Comments", "E-3-1", true, lines)});
  for (const PlainPaper::Document d : PlainPaper::kDocuments) {
    show("full " + std::string(1, PlainPaper::file_letter(d)), paper_.document(d));
    const Pages pages = pages_of(paper_.document(d));
    ASSERT_FALSE(pages.empty()) << PlainPaper::file_letter(d);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      EXPECT_EQ(pages[p].size(), 66u) << PlainPaper::file_letter(d) << " page " << p + 1;
      for (std::size_t r = 0; r < pages[p].size(); ++r)
        EXPECT_LE(pages[p][r].size(), 80u) << PlainPaper::file_letter(d) << " page " << p + 1 << " row " << r << ": "
                                           << pages[p][r];
    }
  }
  // The borrower's last words in the heading's next row, under the first;
  // the firm's telephone in the footing's last row.
  const auto last_word = [](std::string_view value) {
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return std::string(value.substr(value.rfind(' ') + 1));
  };
  for (const auto& sheet : pages_of(paper_.review_form())) {
    EXPECT_EQ(sheet[1].rfind("Borrower: w1 w2 ", 0), 0u) << sheet[1];
    EXPECT_EQ(sheet[2].rfind(std::string(10, ' '), 0), 0u) << sheet[2];
    EXPECT_TRUE(sheet[2].ends_with(" " + last_word(data_.field({'A', 1, 1}).value()))) << sheet[2];
    EXPECT_EQ(sheet[3].rfind("Property: ", 0), 0u) << sheet[3];
  }
  const auto invoice = pages_of(paper_.invoice());
  EXPECT_TRUE(invoice[0][65].ends_with(" " + last_word(data_.field({'H', 1, 16}).value()))) << invoice[0][65];
}

TEST_F(PlainPaperTest, TheFilesStandBesideThePrintDataFileUntilTheJobEnds) {
  fill_review();
  ASSERT_TRUE(paper_.write_files());
  const struct {
    PlainPaper::Document d;
    const char* file;
  } files[] = {{PlainPaper::kForm, "DATA/SMITH.OWF"},
               {PlainPaper::kAddenda, "DATA/SMITH.OWN"},
               {PlainPaper::kInvoice, "DATA/SMITH.OWI"},
               {PlainPaper::kLetter, "DATA/SMITH.OWT"}};
  for (const auto& f : files) {
    EXPECT_EQ(read(f.file), paper_.document(f.d)) << f.file;
    EXPECT_EQ(paper_.path(f.d), "C:\\" + std::string(f.file).replace(4, 1, "\\")) << f.file;
  }
  paper_.remove_files();
  for (const auto& f : files) EXPECT_FALSE(exists(f.file)) << f.file;
  // The template report's documents are in its own directory.
  data_.set_report("DEFAULTS.OWL", {});
  EXPECT_EQ(paper_.path(PlainPaper::kForm), "C:\\DEFAULTS\\DEFAULTS.OWF");
}

}  // namespace
