// The PDF printer's documents: the grid that fits the job on Letter or A4,
// and the documents read back with poppler's tools: pages, text at its rows
// and columns, bold, box lines that join, title and paper in the document's
// information. (How a job's bytes become pages: job_pages_test.)
#include "pdf/pdf_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/box_drawing.h"
#include "platform/job_pages.h"
#include "support/pdf_reader.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using platform::JobPages;

TEST(PdfGridTest, TheGridIsTenToTheInchAndSixRowsUnlessTheJobNeedsItSmaller) {
  struct Case {
    int rows, columns;
    pdf::PaperSize paper;
    double cell_width, cell_height;
  };
  const Case cases[] = {
      {10, 40, pdf::PaperSize::kLetter, 7.2, 12},       // fits as it is
      {60, 75, pdf::PaperSize::kLetter, 7.2, 12},       // exactly: 720 points high, 540 wide
      {75, 80, pdf::PaperSize::kLetter, 5.76, 9.6},     // a form page of 75 rows
      {20, 160, pdf::PaperSize::kLetter, 3.375, 5.625}, // a wide row
      {75, 80, pdf::PaperSize::kA4, 7.2 * 769.89 / 900, 12 * 769.89 / 900},
      {20, 160, pdf::PaperSize::kA4, 523.276 / 160, 523.276 / 160 * 10 / 6},
  };
  for (const auto& c : cases) {
    JobPages job;
    job.rows = c.rows;
    job.columns = c.columns;
    const pdf::Grid g = pdf::grid_for(job, c.paper);
    EXPECT_NEAR(g.cell_width, c.cell_width, 1e-3) << c.rows << "x" << c.columns;
    EXPECT_NEAR(g.cell_height, c.cell_height, 1e-3) << c.rows << "x" << c.columns;
    EXPECT_EQ(g.left, 36);
    EXPECT_EQ(g.top, 36);
    EXPECT_LE(g.left + c.columns * g.cell_width, g.page_width - 36 + 1e-6);
    EXPECT_LE(g.top + c.rows * g.cell_height, g.page_height - 36 + 1e-6);
  }
}

TEST(BoxDrawingTest, EveryArmEndsAtItsEdgeWhereTheNeighboursArmBegins) {
  // For side-by-side and stacked characters, a single (double) line that
  // leaves one cell at an edge comes into the next at the same place.
  const pdf::CellSize size{7.2, 12, 0.72, 1.6};
  const auto ends_at = [&](std::uint8_t c, char edge) {
    std::vector<pdf::Segment> lines;
    pdf::box_lines(c, size, lines);
    std::vector<double> at;
    for (const auto& s : lines) {
      if (edge == 'l' && s.x0 == 0 && s.y0 == s.y1) at.push_back(s.y0);
      if (edge == 'r' && s.x1 == size.width && s.y0 == s.y1) at.push_back(s.y0);
      if (edge == 't' && s.y0 == 0 && s.x0 == s.x1) at.push_back(s.x0);
      if (edge == 'b' && s.y1 == size.height && s.x0 == s.x1) at.push_back(s.x0);
    }
    std::sort(at.begin(), at.end());
    return at;
  };
  EXPECT_EQ(ends_at(0xC4, 'r'), (std::vector<double>{6}));              // ─ at the middle
  EXPECT_EQ(ends_at(0xCD, 'r'), (std::vector<double>{6 - 1.6, 6 + 1.6}));  // ═ two lines
  EXPECT_EQ(ends_at(0xDA, 'l'), std::vector<double>{});                  // ┌ nothing to the left
  EXPECT_EQ(ends_at(0xBA, 't'), (std::vector<double>{3.6 - 1.6, 3.6 + 1.6}));
  for (int a = 0xB3; a <= 0xDA; ++a) {
    for (int b = 0xB3; b <= 0xDA; ++b) {
      const auto left = ends_at(static_cast<std::uint8_t>(a), 'r');
      const auto right = ends_at(static_cast<std::uint8_t>(b), 'l');
      if (!left.empty() && left.size() == right.size()) {
        EXPECT_EQ(left, right) << std::hex << a << " " << b;
      }
      const auto upper = ends_at(static_cast<std::uint8_t>(a), 'b');
      const auto lower = ends_at(static_cast<std::uint8_t>(b), 't');
      if (!upper.empty() && upper.size() == lower.size()) {
        EXPECT_EQ(upper, lower) << std::hex << a << " over " << b;
      }
    }
  }
}

class PdfDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { OWL_REQUIRE_POPPLER(); }

  fs::path render(const std::string& job, pdf::PaperSize paper = pdf::PaperSize::kLetter,
                  const std::string& title = "SMITH") {
    std::string bytes, why;
    pdf::DocumentOptions options;
    options.title = title;
    options.paper = paper;
    EXPECT_TRUE(pdf::render_document(job, options, bytes, why)) << why;
    const fs::path p = dir_ / ("job" + std::to_string(++serial_) + ".pdf");
    owl_test::write_file(p, bytes);
    return p;
  }

  owl_test::TempDir dir_{"pdf-document"};
  int serial_ = 0;
};

TEST_F(PdfDocumentTest, PagesAndTheirTextStandAtTheRowsAndColumnsOfTheJob) {
  const std::string job =
      "                                                    CASE-42\r\n"
      "\r\n"
      "Borrower: JANE DOE\r\n"
      "\f"
      "\r\n\r\n\r\n"
      "          Page two, row 4, column 11\r\n"
      "\f"
      "Three \x82t\x82 \x9c" "5\r\n\f";
  const fs::path p = render(job);
  EXPECT_EQ(owl_test::pdf_info(p).at("Pages"), "3");
  const auto pages = owl_test::pdf_text_rows(p);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], (std::vector<std::string>{"                                                    CASE-42", "",
                                                "Borrower: JANE DOE"}));
  EXPECT_EQ(pages[1], (std::vector<std::string>{"", "", "", "          Page two, row 4, column 11"}));
  EXPECT_EQ(pages[2], (std::vector<std::string>{"Three \u00e9t\u00e9 \u00a35"}));  // PC characters as they look
}

TEST_F(PdfDocumentTest, AJobWithoutAPageIsOneBlankSheet) {
  for (const std::string job : {"", "\x1b\x07\r"}) {
    const fs::path p = render(job);
    EXPECT_EQ(owl_test::pdf_info(p).at("Pages"), "1") << job;
  }
}

TEST_F(PdfDocumentTest, TheTitleAndThePaperAreInTheDocumentsInformation) {
  const fs::path letter = render("X", pdf::PaperSize::kLetter, "SMITH");
  const fs::path a4 = render("X", pdf::PaperSize::kA4, "JONES-2");
  const auto l = owl_test::pdf_info(letter);
  const auto a = owl_test::pdf_info(a4);
  EXPECT_EQ(l.at("Title"), "SMITH");
  EXPECT_EQ(l.at("Page size"), "612 x 792 pts (letter)");
  EXPECT_EQ(a.at("Title"), "JONES-2");
  EXPECT_EQ(a.at("Page size").substr(0, 22), "595.276 x 841.89 pts (");
  EXPECT_NE(a.at("Page size").find("A4"), std::string::npos);
}

TEST_F(PdfDocumentTest, OverstrikeIsSetInBoldAndTheTextStaysOnce) {
  const fs::path plain = render("TOTAL DUE 12.00\r\n");
  const fs::path bold = render("TOTAL\b\b\b\b\bTOTAL DUE 12.00\rTOTAL\r\n");
  EXPECT_EQ(owl_test::pdf_fonts(plain).find("Bold"), std::string::npos) << owl_test::pdf_fonts(plain);
  EXPECT_NE(owl_test::pdf_fonts(plain).find("DejaVuSansMono"), std::string::npos) << owl_test::pdf_fonts(plain);
  EXPECT_NE(owl_test::pdf_fonts(bold).find("DejaVuSansMono-Bold"), std::string::npos) << owl_test::pdf_fonts(bold);
  EXPECT_EQ(owl_test::pdf_text_rows(bold).at(0), std::vector<std::string>{"TOTAL DUE 12.00"});
}

TEST_F(PdfDocumentTest, AWideRowAndALongPageFitOnOneSheet) {
  std::string job;
  for (int r = 1; r <= 100; ++r) {
    std::string row = "R" + std::to_string(r);
    row.resize(150, '.');
    job += row + "END\r\n";
  }
  for (const auto paper : {pdf::PaperSize::kLetter, pdf::PaperSize::kA4}) {
    const fs::path p = render(job, paper);
    EXPECT_EQ(owl_test::pdf_info(p).at("Pages"), "1");
    const auto rows = owl_test::pdf_text_rows(p).at(0);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows[0].substr(0, 4), "R1..");
    EXPECT_EQ(rows[99].substr(0, 4), "R100");
    EXPECT_EQ(rows[99].size(), 153u);
    EXPECT_EQ(rows[99].substr(150), "END");
    // The last column stands inside the right margin.
    const auto page = owl_test::pdf_page_image(p, 1, 144);
    const double right = paper == pdf::PaperSize::kA4 ? 595.276 : 612.0;
    bool ink_in_margin = false;
    for (double x = right - 35; x < right; x += 0.5)
      for (double y = 36; y < 400; y += 0.5) ink_in_margin = ink_in_margin || page.at(x, y) < 200;
    EXPECT_FALSE(ink_in_margin);
  }
}

TEST_F(PdfDocumentTest, BoxCharactersAreLinesThatJoin) {
  // ┌──┬──┐ ╔══╗
  // │AB│  │ ║  ║
  // └──┴──┘ ╚══╝
  const std::string job =
      "\xDA\xC4\xC4\xC2\xC4\xC4\xBF \xC9\xCD\xCD\xBB\r\n"
      "\xB3" "AB\xB3  \xB3 \xBA  \xBA\r\n"
      "\xC0\xC4\xC4\xC1\xC4\xC4\xD9 \xC8\xCD\xCD\xBC\r\n";
  const fs::path p = render(job);
  // No glyphs for the frames: only the letters are text.
  EXPECT_EQ(owl_test::pdf_text_rows(p).at(0), (std::vector<std::string>{"", " AB"}));

  const auto page = owl_test::pdf_page_image(p, 1, 288);
  const double cw = 7.2, ch = 12, gap = 7.2 * 0.22;
  const auto x_of = [&](double col) { return 36 + col * cw; };
  const auto y_of = [&](double row) { return 36 + row * ch; };
  const auto solid_across = [&](double x0, double x1, double y) {
    for (double x = x0; x <= x1; x += 0.25)
      if (!page.dark(x, y)) return false;
    return true;
  };
  const auto solid_down = [&](double x, double y0, double y1) {
    for (double y = y0; y <= y1; y += 0.25)
      if (!page.dark(x, y)) return false;
    return true;
  };
  // The single frame: one line from corner to corner along the top and the
  // bottom, and down both sides and through the tee in the middle.
  EXPECT_TRUE(solid_across(x_of(0.5), x_of(6.5), y_of(0.5)));
  EXPECT_TRUE(solid_across(x_of(0.5), x_of(6.5), y_of(2.5)));
  EXPECT_TRUE(solid_down(x_of(0.5), y_of(0.5), y_of(2.5)));
  EXPECT_TRUE(solid_down(x_of(3.5), y_of(0.5), y_of(2.5)));
  EXPECT_TRUE(solid_down(x_of(6.5), y_of(0.5), y_of(2.5)));
  // Nothing beyond the corners.
  EXPECT_FALSE(page.dark(x_of(0.5) - 2, y_of(0.5)));
  EXPECT_FALSE(page.dark(x_of(0.5), y_of(0.5) - 2));
  // The double frame: two lines all round, with room between them, the
  // outer ones meeting at the outer corners, the inner at the inner.
  const double left = x_of(8.5), right = x_of(11.5), top = y_of(0.5), bottom = y_of(2.5);
  EXPECT_TRUE(solid_across(left - gap, right + gap, top - gap));
  EXPECT_TRUE(solid_across(left + gap, right - gap, top + gap));
  EXPECT_TRUE(solid_across(left - gap, right + gap, bottom + gap));
  EXPECT_TRUE(solid_down(left - gap, top - gap, bottom + gap));
  EXPECT_TRUE(solid_down(left + gap, top + gap, bottom - gap));
  EXPECT_TRUE(solid_down(right + gap, top - gap, bottom + gap));
  EXPECT_FALSE(page.dark(x_of(10), top));          // the gap between the top lines
  EXPECT_FALSE(page.dark(left, y_of(1.5)));        // and between the side lines
  EXPECT_FALSE(page.dark(left + 2 * gap, top + 2 * gap));  // inside the inner corner
}

TEST_F(PdfDocumentTest, BlocksAndShadesFillTheirCells) {
  const fs::path p = render("\xDB\xDB\xB1\xDC\xDF");
  const auto page = owl_test::pdf_page_image(p, 1, 144);
  const auto x_of = [](double col) { return 36 + col * 7.2; };
  EXPECT_LT(page.at(x_of(0.9), 37), 50);  // full blocks side by side
  EXPECT_LT(page.at(x_of(1.1), 47), 50);
  const int shade = page.at(x_of(2.5), 42);
  EXPECT_GT(shade, 80);
  EXPECT_LT(shade, 180);
  EXPECT_GT(page.at(x_of(3.5), 39), 200);  // lower half: white on top
  EXPECT_LT(page.at(x_of(3.5), 45), 50);
  EXPECT_LT(page.at(x_of(4.5), 39), 50);   // upper half: black on top
  EXPECT_GT(page.at(x_of(4.5), 45), 200);
}

}  // namespace
