// The review on plain paper: the form as its screens show it, two screen
// pages to a sheet, the addenda, the invoice and the letter, each a text of
// 66-row pages ended by form feeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "form/custom_definition.h"
#include "form/form_definition.h"
#include "form/page_content.h"
#include "form/pages.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/job_pages.h"
#include "print/page_data.h"
#include "print/plain_paper.h"
#include "support/print_fixture.h"

namespace {

using print::AddendumSectionText;
using print::PlainPaper;
using Pages = std::vector<std::vector<std::string>>;
using platform::ascii::trim_spaces;

// The text as a terminal shows it: rows on lines, "<FF>" between pages.
std::string utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    // Rows end in CR LF, and the LF alone starts the new line on the terminal.
    if (c == '\r') continue;
    if (c == '\n') out += '\n';
    else if (c == '\f') out += "<FF>\n";
    else out += platform::cp437_to_utf8(static_cast<std::uint8_t>(c));
  }
  return out;
}

// The document as a text printer gets it: without the marks a page printer
// draws.
std::string text_printed(std::string_view document) {
  platform::TextPrinterCopy copy;
  return copy.pass(document) + copy.finish();
}

// Pages (ended by form feeds) of rows (ended by CR LF), as a text printer
// prints them.
Pages pages_of(const std::string& document) {
  const std::string text = text_printed(document);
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

// The flag in each line marks one that the addenda do not print, as the row of \xF9 characters in
// the addenda test shows. holds_text decides whether the section appears in the addenda at all.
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
    std::cout << "==== " << name << "\n" << utf8(text_printed(bytes));
  }

  // form_ must come before data_, and data_ before paper_, since each is built from the ones above
  // it. block_ is dereferenced here while the members are being built, so it has to be set by the
  // base class's constructor; SetUp would be too late.
  form::FormDefinition form_;
  print::PageData data_{form_, *block_};
  PlainPaper paper_{form_, data_};
};

// Where a sheet's parts stand (rows from 0).
constexpr std::size_t kFirstScreenRow = 5;   // after the heading and a blank row
// The second screen page takes rows 31 to 55, which leaves it clear of the rule in row 64 and the
// footing in row 65.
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
  // labels, and values with their blanks' fill one blank after them.
  EXPECT_EQ(one[kFirstScreenRow], std::string(29, ' ') + "APPRAISAL REVIEW FORM" + std::string(25, ' ') + "SMITH");
  EXPECT_EQ(one[kFirstScreenRow + 1], std::string(32, ' ') + "*** SUBJECT ***");
  EXPECT_EQ(one[kFirstScreenRow + 3], "\xDA" + std::string(78, '\xC4') + "\xBF");
  EXPECT_EQ(one[kFirstScreenRow + 5], "\xB3 QNT Order No. CASE-42 _______" + std::string(48, ' ') + "\xB3");
  EXPECT_EQ(one[kFirstScreenRow + 12], "\xB3 City: SPRINGFIELD _____ State: IL  Zip: 62701 _" + std::string(30, ' ') + "\xB3");
  // The borrower's area of two screen rows is one blank across the paper:
  // the second row is not a blank of its own.
  EXPECT_EQ(one[kFirstScreenRow + 7], "\xB3 Borrower: JANE DOE " + std::string(57, '_') + " \xB3");
  EXPECT_EQ(one[kFirstScreenRow + 8], "\xB3" + std::string(78, ' ') + "\xB3");
  EXPECT_EQ(one[kFirstScreenRow + 21], "\xC0" + std::string(78, '\xC4') + "\xD9");
  // Page 2 (section B) below it: the chosen box marked, the other empty.
  EXPECT_EQ(one[kSecondScreenRow + 1], "\xDA" + std::string(29, '\xC4') + "*** NEIGHBORHOOD ***" + std::string(29, '\xC4') + "\xBF");
  EXPECT_EQ(one[kSecondScreenRow + 5].substr(0, 48), "\xB3Property Values   X     _  Values are stable. _");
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
  EXPECT_EQ(sheets[5][kSecondScreenRow + 3].substr(0, 40), "\xB3 Lender:                   FIRST BANK _");
}

// Words and numbers that the screen's zones split, for every text area of
// sections A to F: each area holds as much of them as it takes.
std::string words_for(int width, int seed) {
  static const char* const kWords[] = {"The", "original", "value", "of", "$128,500", "is", "supported.",
                                       "Adjustments", "of", "12.5%", "for", "sprinklers", "and", "$4,250",
                                       "for", "the", "garage", "were", "noted;", "market", "increases",
                                       "of", "3.2%", "a", "year", "since", "01/15/2024."};
  std::string value;
  for (std::size_t n = static_cast<std::size_t>(seed);; ++n) {
    const std::string word = kWords[n % std::size(kWords)];
    if (static_cast<int>(value.size() + word.size() + 1) > width) break;
    value += (value.empty() ? "" : " ") + word;
  }
  return value;
}

TEST_F(PlainPaperTest, TextAreasAreLaidOutAnewAcrossThePaperInWholeWordsAndNumbers) {
  struct Area {
    int page;
    int index;
  };
  std::vector<Area> areas;
  for (int p = 0; p <= 10; ++p) {
    const auto fields = form_.fields(p);
    for (int i = 0; i < static_cast<int>(fields.size()); ++i)
      if (fields[static_cast<std::size_t>(i)].is_text_like() && fields[static_cast<std::size_t>(i)].aux != 0) {
        form_.field(p, i).set_value(words_for(form_.field(p, i).width, p + i));
        areas.push_back({p, i});
      }
  }
  ASSERT_EQ(areas.size(), 16u);
  const Pages sheets = pages_of(paper_.review_form());
  show("text areas", paper_.review_form());
  for (const Area& a : areas) {
    const form::FieldRecord& f = form_.field(a.page, a.index);
    const auto& rows = sheets.at(static_cast<std::size_t>(a.page / 2));
    // Where the screen page begins: its title row (the heading above is as
    // long as the borrower needs).
    std::vector<std::size_t> titles;
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (rows[r].find("APPRAISAL REVIEW FORM") != std::string::npos) titles.push_back(r);
    ASSERT_EQ(titles.size(), a.page == 10 ? 1u : 2u);
    const std::size_t top = titles[static_cast<std::size_t>(a.page % 2)];
    const screen::TextArea area = form::text_area_for(form::page_layout(a.page), f);
    // The rows the area takes on the screen, its first from the value's
    // column and the others from the continuation column.
    const int screen_rows = static_cast<int>(area.capacity > area.first_length
                                                 ? 1 + (area.first_length > area.first_part) +
                                                       (area.capacity - area.first_length + area.continuation_width - 1) /
                                                           area.continuation_width
                                                 : 1 + (area.first_length > area.first_part));
    std::string text;
    int last_used = -1;
    for (int r = 0; r < screen_rows; ++r) {
      const std::string& row = rows.at(top + static_cast<std::size_t>(area.row + r));
      const std::size_t from = r == 0 ? area.column : area.continuation_column;
      const std::string cells = row.substr(from, 79 - from);
      const std::string words(trim_spaces(cells.substr(0, cells.find('_'))));
      if (words.empty()) continue;
      // Fill only after the last row of words, one blank apart.
      if (last_used >= 0) {
        const std::string& before = rows.at(top + static_cast<std::size_t>(area.row + last_used));
        EXPECT_EQ(before.find('_', area.continuation_column), std::string::npos) << before;
      }
      text += (text.empty() ? "" : " ") + words;
      last_used = r;
    }
    const std::string code = std::string(1, form_.section(a.page)) + "-" +
                             std::to_string(form_.page_in_section(a.page) + 1) + "-" + std::to_string(a.index + 1);
    // The words as the value holds them; those the area's rows cannot hold
    // whole follow the page.
    std::string rest;
    const std::string lead = "  " + code + " continued: ";
    for (const std::string& row : rows)
      if (row.rfind(lead, 0) == 0) rest = " " + row.substr(lead.size());
    EXPECT_EQ(text + rest, f.value()) << code;
    // The paper's rows are as wide as the screen's or wider.
    EXPECT_LE(last_used + 1, screen_rows) << code;
  }
  // The comment of E-2 keeps its figure whole on the row it starts on.
  form_.field(8, 5).set_value("The original value of $128,500 is supported. The market has grown.");
  form_.field(0, 1).set_value("JANE DOE");
  const Pages again = pages_of(paper_.review_form());
  const auto& e2 = again.at(4);
  EXPECT_EQ(e2.at(kFirstScreenRow + 10).substr(34, 44), "The original value of $128,500 is supported.");
  EXPECT_EQ(e2.at(kFirstScreenRow + 11).substr(19, 26), "The market has grown. ____");
}

TEST_F(PlainPaperTest, WhatARowCannotHoldGoesOnBelowThePageNamedByItsField) {
  // A custom field whose width reaches past the row: the words the row
  // holds stay in it, the others follow the page, whole.
  form::FieldRecord& notes = form_.section_j()[0];
  notes.label = "Notes:";
  notes.type = form::kText;
  notes.value_col = 60;
  notes.width = 40;
  notes.buffer.assign(41, '\0');
  notes.set_value("Seen from the street 12,500 sq ft lot");
  const Pages sheets = pages_of(paper_.review_form());
  show("cut", paper_.review_form());
  const auto& j = sheets.at(5);
  EXPECT_EQ(j.at(kSecondScreenRow + 3).substr(60), "Seen from the");
  // The screen drew the field on over the next row; the paper does not.
  EXPECT_EQ(j.at(kSecondScreenRow + 4).find('_'), std::string::npos);
  EXPECT_EQ(j.at(kSecondScreenRow + 25), "  J-1-1 continued: street 12,500 sq ft lot");
}

TEST_F(PlainPaperTest, APagePrinterDrawsTheBlanksAsRulesAndFindsTheSectionsAndTheReviewsProperties) {
  fill_review();
  set({'F', 1, 2}, "PAT REVIEWER");
  paper_.set_addenda({section("A. Legal Description", "A-1-7", true, {{"Lot 4.", false}}),
                      section("C. Zoning", "C-1-3", true, {{"R-1.", false}})});
  const platform::JobPages laid = platform::lay_out_job(paper_.review_form() + paper_.addenda());
  ASSERT_EQ(laid.pages.size(), 7u);
  // The order number's blank: the rule under its fifteen cells, the fill
  // after the value drawn by the rule alone.
  const platform::JobPage& one = laid.pages[0];
  const auto row = std::find_if(one.rows.begin(), one.rows.end(),
                                [](const platform::JobRow& r) { return r.number == int{kFirstScreenRow} + 5; });
  ASSERT_NE(row, one.rows.end());
  ASSERT_FALSE(row->rules.empty());
  EXPECT_EQ(row->rules[0].from, 16);
  EXPECT_EQ(row->rules[0].to, 31);
  for (int c = 16; c < 31; ++c) EXPECT_EQ(row->cells.at(static_cast<std::size_t>(c)).fill, c >= 24) << c;
  // A bookmark for each section where it begins, and the addenda under
  // theirs.
  std::vector<std::string> bookmarks;
  for (const platform::JobBookmark& b : laid.bookmarks)
    bookmarks.push_back(std::to_string(b.level) + " " + b.title + " p" + std::to_string(b.page + 1));
  EXPECT_EQ(bookmarks, (std::vector<std::string>{"1 A. Subject p1", "1 B. Neighborhood p1", "1 C. Site p2",
                                                 "1 D. Market Data Analysis p2", "1 E. Market Value Analysis p4",
                                                 "1 F. Certification p6", "1 Addenda p7", "2 A. Legal Description p7",
                                                 "2 C. Zoning p7"}));
  EXPECT_EQ(laid.properties, (std::map<std::string, std::string>{
                                 {"Title", "Appraisal review SMITH"},
                                 {"Author", "PAT REVIEWER"},
                                 {"Subject", "12 ELM STREET, SPRINGFIELD, IL 62701"},
                                 {"Keywords", "CASE-42; JANE DOE"}}));
  // The invoice and the letter carry them too, with a bookmark of their own.
  for (const auto& [document, title] : {std::pair{paper_.invoice(), "G. Invoice"},
                                        std::pair{paper_.letter(), "H. Letter of transmittal"}}) {
    const platform::JobPages d = platform::lay_out_job(document);
    EXPECT_EQ(d.properties.at("Title"), "Appraisal review SMITH");
    ASSERT_EQ(d.bookmarks.size(), 1u);
    EXPECT_EQ(d.bookmarks[0].title, title);
  }
}

TEST_F(PlainPaperTest, ControlBytesInTheReviewArePrintedAsBlanks) {
  // A printer would obey them, and a page printer would take them for marks.
  set({'A', 1, 0}, "AB\x1Bp1|1|1|1|C:\\|x\x1B\\CD");
  set({'A', 1, 1}, "JANE\x0C" "DOE\x1Bo1|Mine\x1B\\");
  const std::string form = paper_.review_form();
  const platform::JobPages laid = platform::lay_out_job(form);
  EXPECT_EQ(laid.pages.size(), 6u);
  for (const platform::JobPage& p : laid.pages) EXPECT_TRUE(p.photos.empty());
  for (const platform::JobBookmark& b : laid.bookmarks) EXPECT_NE(b.title, "Mine");
  const Pages sheets = pages_of(form);
  EXPECT_EQ(sheets[0][1], "Borrower: JANE DOE o1|Mine \\");
  EXPECT_EQ(sheets[0][kFirstScreenRow + 5].substr(16), "AB p1|1|1|1|C:\\" + std::string(48, ' ') + "\xB3");
}

TEST_F(PlainPaperTest, AUsedPhotoPageIsASheetOfTheReviewAndOfThePhotoPages) {
  fill_review();
  const auto photo_field = [&](int page, int index, const std::string& v) {
    form_.field(form_.first_page('I') + page - 1, index).set_value(v);
  };
  const auto caption = [&](int page, int photo, int line, const std::string& v) {
    photo_field(page, 7 + (photo - 1) * 12 + line - 1, v);
  };
  photo_field(1, 0, "Subject");
  photo_field(1, 2, "X");  // two photos, 3.5 x 5.0
  caption(1, 1, 1, "FRONT VIEW");
  caption(1, 1, 3, "Facing north");
  caption(1, 2, 1, "REAR VIEW");
  photo_field(2, 4, "X");  // stationery: the captions alone
  caption(2, 1, 1, "STREET SCENE");
  caption(2, 3, 2, "COMPARABLE 1");
  photo_field(3, 1, "X");  // a layout and nothing to print: no sheet
  write("PHOTOS/SMITH/1-2.png", "png");

  const Pages review = pages_of(paper_.review_form());
  show("photo pages", paper_.review_form());
  ASSERT_EQ(review.size(), 8u);
  EXPECT_EQ(review[6][65].substr(0, 11), "Page 7 of 8");
  const Pages alone = pages_of(paper_.photo_pages());
  ASSERT_EQ(alone.size(), 2u);
  EXPECT_EQ(alone[0][65].substr(0, 11), "Page 1 of 2");
  for (std::size_t r = 0; r < 64; ++r) EXPECT_EQ(alone[0][r], review[6][r]) << r;

  // The title, then each photo's box with its captions under it; a text
  // printer prints the file each photo comes from in its place.
  const auto& one = alone[0];
  EXPECT_EQ(one[5], std::string(36, ' ') + "Subject");
  EXPECT_EQ(one[7], std::string(11, ' ') + "Photo missing: C:\\PHOTOS\\SMITH\\1-1.jpg");
  for (std::size_t r = 8; r < 31; ++r) EXPECT_EQ(one[r], "") << r;
  EXPECT_EQ(one[31], std::string(11, ' ') + "FRONT VIEW");
  EXPECT_EQ(one[34], std::string(11, ' ') + "Facing north");
  EXPECT_EQ(one[36], std::string(11, ' ') + "Photo: C:\\PHOTOS\\SMITH\\1-2.png");
  EXPECT_EQ(one[60], std::string(11, ' ') + "REAR VIEW");
  const auto& two = alone[1];
  EXPECT_EQ(two[5], std::string(34, ' ') + "Photo page 2");
  EXPECT_EQ(two[7], std::string(10, ' ') + "STREET SCENE");
  EXPECT_EQ(two[8], "");
  EXPECT_EQ(two[9], "");
  EXPECT_EQ(two[10], std::string(10, ' ') + "COMPARABLE 1");

  // A page printer gets each photo's box: its place and size, the photo's
  // size and the files to look for.
  const platform::JobPages laid = platform::lay_out_job(paper_.photo_pages());
  ASSERT_EQ(laid.pages.at(0).photos.size(), 2u);
  EXPECT_TRUE(laid.pages.at(1).photos.empty());
  const platform::JobPhoto& p = laid.pages[0].photos[1];
  EXPECT_EQ(p.row, 36);
  EXPECT_EQ(p.column, 11);
  EXPECT_EQ(p.rows, 24);
  EXPECT_EQ(p.columns, 58);
  EXPECT_EQ(p.width, 500);
  EXPECT_EQ(p.height, 350);
  EXPECT_EQ(p.folder, "C:\\PHOTOS\\SMITH\\");
  EXPECT_EQ(p.names, (std::vector<std::string>{"1-2.jpg", "1-2.jpeg", "1-2.png"}));
  std::vector<std::string> bookmarks;
  for (const platform::JobBookmark& b : laid.bookmarks) bookmarks.push_back(std::to_string(b.level) + " " + b.title);
  EXPECT_EQ(bookmarks, (std::vector<std::string>{"1 I. Photo pages", "2 Subject", "2 Photo page 2"}));
}

TEST_F(PlainPaperTest, PhotosKeepTheirSizeAndShapeWhereTheSheetHoldsThemAndShrinkWhereItDoesNot) {
  const struct {
    const char* what;
    int layout;       // field index of the layout box
    bool large;       // 4.0 x 6.0
    int captions;     // caption lines filled for each photo
    int rows;         // the box's rows
  } cases[] = {
      {"one photo of 3.5 x 5.0", 1, false, 12, 24},
      {"one photo of 4.0 x 6.0", 1, true, 12, 27},
      {"two of 3.5 x 5.0 with short captions", 2, false, 2, 24},
      {"two of 4.0 x 6.0 with long captions", 2, true, 12, 15},
      {"three of 3.5 x 5.0", 3, false, 2, 16},
      {"three with every caption line", 3, true, 12, 5},
  };
  for (const auto& c : cases) {
    form::FormDefinition form;
    print::PageData data{form, *block_};
    data.set_report("SMITH.OWL", {});
    PlainPaper paper{form, data};
    const int page = form.first_page('I');
    form.field(page, 0).set_value("Photos");
    form.field(page, c.layout).set_value("X");
    form.field(page, c.large ? 6 : 5).set_value("X");
    for (int photo = 0; photo < 3; ++photo)
      for (int line = 0; line < c.captions; ++line) form.field(page, 7 + photo * 12 + line).set_value("Caption");
    const platform::JobPages laid = platform::lay_out_job(paper.photo_pages());
    ASSERT_EQ(laid.pages.size(), 1u) << c.what;
    const auto& photos = laid.pages[0].photos;
    ASSERT_EQ(photos.size(), static_cast<std::size_t>(c.layout)) << c.what;
    for (const platform::JobPhoto& p : photos) {
      EXPECT_EQ(p.rows, c.rows) << c.what;
      EXPECT_EQ(p.width, c.large ? 600 : 500) << c.what;
      EXPECT_EQ(p.height, c.large ? 400 : 350) << c.what;
      // The box has the photo's shape: rows of a sixth of an inch, columns
      // of a tenth; centred on the sheet.
      const double shape = (p.columns / 10.0) / (p.rows / 6.0);
      EXPECT_NEAR(shape, c.large ? 1.5 : 5.0 / 3.5, 0.1) << c.what;
      EXPECT_NEAR(p.column + p.columns / 2.0, 40, 1) << c.what;
    }
    // Everything stays on the one sheet, above its foot.
    EXPECT_LE(photos.back().row + photos.back().rows + c.captions + (c.captions > 2), 64) << c.what;
  }
}

TEST_F(PlainPaperTest, AddendaFollowTheFormInTheSectionsMenusOrder) {
  fill_review();
  // The sections cover different cases: A has only default text and is left out, C holds text but
  // has no lines and is left out too, and the flagged first line of B is dropped. Empty lines at
  // the end of a section, one or two, come out as a single blank row before the next title.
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
  // Titles are underlined to their own length, and the section's code ends in column 80: 18 + 57 +
  // 5 for B. The beginning addenda stand without their code.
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
    // As a text printer gets it: the document's own marks taken out.
    std::string rest = text_printed(doc);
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
  // With no section to print the document is empty, not a page with just a heading, and the form's
  // page total stays at 6.
  EXPECT_EQ(paper_.addenda(), "");
  EXPECT_EQ(pages_of(paper_.review_form())[0][65].substr(0, 11), "Page 1 of 6");
}

TEST_F(PlainPaperTest, TheInvoiceOnTheStationery) {
  // The property row comes from section A, so the invoice needs the review's fields as well as its
  // own.
  fill_review();
  fill_invoice();
  const Pages pages = pages_of(paper_.invoice());
  show("invoice", paper_.invoice());
  ASSERT_EQ(pages.size(), 1u);
  const auto& rows = pages[0];
  ASSERT_EQ(rows.size(), 66u);
  // The firm's lines are centred in 80 columns, 29 blanks before a name of 22. The amounts end in
  // column 69 together with the rule above them, and they gain a thousands comma that the fields
  // do not have.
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
  // The rows below the terms must be there and be empty, so that the rule and the footing stay at
  // the foot of the sheet however few items there are.
  for (std::size_t i = expected.size(); i < 64; ++i) EXPECT_EQ(rows[i], "") << "row " << i;
  EXPECT_EQ(rows[64], std::string(80, '\xC4'));
  // The footing is 53 characters long, and half of the 27 columns left over, rounded down, gives
  // the 13 blanks.
  EXPECT_EQ(rows[65], std::string(13, ' ') + "500 OAK AVENUE, SPRINGFIELD IL 62704   (217) 555-0100");
}

TEST_F(PlainPaperTest, TheLetterOfTransmittalTakesItsTextFromTheBeginningAddenda) {
  fill_review();
  fill_invoice();
  // The two flags are set against what the letter does: the beginning addenda give their lines
  // although holds_text is false, and section A stays out although it is true.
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
    // Words are added until the text is at least as wide as the field, and the next statement cuts
    // it to the exact width. The last word may therefore be cut short, or a blank may end the
    // value.
    for (int n = 1; static_cast<int>(words.size()) < r.width; ++n) words += "w" + std::to_string(n) + " ";
    r.set_value(words.substr(0, static_cast<std::size_t>(r.width)));
  });
  // Each line is exactly as wide as a sheet and has no blank to wrap at. Two sections of 30 such
  // lines also need more than the 59 text rows of one page, so a page break is included.
  std::vector<AddendumSectionText::Line> lines(30, {std::string(80, 'x'), false});
  paper_.set_addenda({section("1. <Beginning Addenda>", "1", true, lines),
                      section("E. Reviewers Final Comments", "E-3-1", true, lines)});
  // Failures name the document and the page, and the loops go on after one, so a single run
  // reports every row that is too wide.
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
    // In a value without a blank, rfind gives npos, and npos + 1 wraps to 0, so the whole value is
    // returned.
    return std::string(value.substr(value.rfind(' ') + 1));
  };
  for (const auto& sheet : pages_of(paper_.review_form())) {
    EXPECT_EQ(sheet[1].rfind("Borrower: w1 w2 ", 0), 0u) << sheet[1];
    // The continued row is indented by the 10 characters of "Borrower: ", and the property moves
    // down from row 2 to row 3.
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
    // The slash at position 4, right after DATA, becomes a backslash: DATA/SMITH.OWF is expected
    // as C:\DATA\SMITH.OWF.
    EXPECT_EQ(paper_.path(f.d), "C:\\" + std::string(f.file).replace(4, 1, "\\")) << f.file;
  }
  paper_.remove_files();
  for (const auto& f : files) EXPECT_FALSE(exists(f.file)) << f.file;
  // The template report's documents are in its own directory.
  data_.set_report("DEFAULTS.OWL", {});
  // The path follows the report set in data_ at once, with no further call on paper_.
  EXPECT_EQ(paper_.path(PlainPaper::kForm), "C:\\DEFAULTS\\DEFAULTS.OWF");
}

}  // namespace
