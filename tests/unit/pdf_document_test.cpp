// The PDF printer's documents: the grid that fits the job on Letter or A4,
// and the documents read back with poppler's tools: pages, text at its rows
// and columns, bold, box lines that join, title and paper in the document's
// information; the marks of a plain-paper document: fields' blanks as rules,
// photos (JPEG as it is, PNG, a frame for one that is missing), the outline
// and the properties. (How a job's bytes become pages: job_pages_test.)
#include "pdf/pdf_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/box_drawing.h"
#include "pdf/photos.h"
#include "platform/job_pages.h"
#include "support/pdf_reader.h"
#include "support/test_drive.h"
#include "support/test_photos.h"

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

namespace marks = platform::page_marks;

TEST_F(PdfDocumentTest, AFieldsBlankIsAThinRuleAndItsFillIsNoText) {
  const std::string job = "No. " + marks::field(15) + "Q-2027-0105 " + marks::fill() + "___\r\n" + "Zip: " +
                          marks::field(7) + marks::fill() + "_______\r\n" + "a_b\r\n";
  const fs::path p = render(job);
  // The values without fill; an underscore that is not fill stays.
  EXPECT_EQ(owl_test::pdf_text_rows(p).at(0), (std::vector<std::string>{"No. Q-2027-0105", "Zip:", "a_b"}));
  const std::string text = owl_test::pdf_pages_text(p).at(0);
  EXPECT_EQ(text.find("__"), std::string::npos) << text;
  // The rule runs under the field's cells, value and fill alike, and no
  // further: at full size a cell is 7.2 points wide and 12 high.
  const auto image = owl_test::pdf_page_image(p, 1, 288);
  const double y = 36 + 12 * 0.92;
  EXPECT_TRUE(image.dark(36 + 4 * 7.2 + 2, y));       // under the Q
  EXPECT_TRUE(image.dark(36 + 18 * 7.2 - 2, y));      // under the last cell of the blank
  EXPECT_FALSE(image.dark(36 + 19 * 7.2 + 2, y));     // beyond it
  EXPECT_FALSE(image.dark(36 + 2 * 7.2, y));          // under the label
  EXPECT_TRUE(image.dark(36 + 5 * 7.2 + 2, y + 12));  // the empty zip code: the rule alone
  EXPECT_FALSE(image.dark(36 + 5 * 7.2 + 3.6, 36 + 12 + 6));  // and no underscore glyphs above it
}

class PdfPhotoTest : public PdfDocumentTest {
 protected:
  // A photo mark at the top left of the page: a box of 30 rows by 60
  // columns (6 x 5 inches at full size) for a photo of 5.0 x 3.5 inches.
  static std::string photo(const std::string& base, int width = 500, int height = 350) {
    platform::JobPhoto p;
    p.rows = 30;
    p.columns = 60;
    p.width = width;
    p.height = height;
    p.folder = "C:\\PHOTOS\\SMITH\\";
    p.names = {base + ".jpg", base + ".jpeg", base + ".png"};
    return marks::photo(p);
  }
  owl_test::TempDrive drive_{"pdf-photos", {"PHOTOS/SMITH"}};
};

TEST_F(PdfPhotoTest, AJpegGoesIntoTheDocumentAsItIsAndAPngAsItsPixels) {
  const std::string jpeg = owl_test::jpeg_photo(200, 140);
  drive_.write("PHOTOS/SMITH/1-1.JPEG", jpeg);
  drive_.write("PHOTOS/SMITH/1-2.png", owl_test::png_photo(100, 70));
  const fs::path p = render(photo("1-1") + "Front\r\n\f" + photo("1-2") + "Rear\r\n\f");
  (void)platform::take_photos_not_placed();
  const auto images = owl_test::pdf_images(p);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].page, 1);
  EXPECT_EQ(images[0].encoding, "jpeg");
  EXPECT_EQ(images[0].width, 200);
  EXPECT_EQ(images[0].height, 140);
  EXPECT_EQ(images[1].page, 2);
  EXPECT_EQ(images[1].encoding, "image");
  EXPECT_EQ(images[1].width, 100);
  // At the photo's size (5 inches wide), never stretched.
  EXPECT_EQ(images[0].x_ppi, 40);
  EXPECT_EQ(images[0].y_ppi, 40);
  EXPECT_EQ(images[1].x_ppi, 20);
  EXPECT_EQ(images[1].y_ppi, 20);
  // The JPEG's bytes, not encoded again.
  const auto streams = owl_test::pdf_jpeg_streams(p);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0], jpeg);
  // The box's text is not the photo's: the row goes on beside it.
  EXPECT_EQ(owl_test::pdf_text_rows(p).at(0).at(0), "Front");
  // A grey JPEG goes in as it is too.
  drive_.write("PHOTOS/SMITH/2-1.jpg", owl_test::jpeg_photo(50, 50, true));
  const auto grey = owl_test::pdf_images(render(photo("2-1")));
  ASSERT_EQ(grey.size(), 1u);
  EXPECT_EQ(grey[0].encoding, "jpeg");
  EXPECT_EQ(grey[0].colour, "gray");
}

TEST_F(PdfPhotoTest, APhotoIsScaledToFitItsBoxAndKeepsItsShape) {
  struct Case {
    const char* what;
    int pixels_wide, pixels_high;
    int width, height;  // the photo's size in hundredths of an inch
    int ppi_x, ppi_y;
  };
  const Case cases[] = {
      {"as wide as its place", 500, 350, 500, 350, 100, 100},
      {"taller than its place: as high as it", 300, 400, 500, 350, 114, 114},
      {"a larger size than the box holds: as large as the box", 600, 400, 800, 600, 100, 100},
  };
  for (const auto& c : cases) {
    drive_.write("PHOTOS/SMITH/3-1.png", owl_test::png_photo(c.pixels_wide, c.pixels_high));
    const auto images = owl_test::pdf_images(render(photo("3-1", c.width, c.height)));
    ASSERT_EQ(images.size(), 1u) << c.what;
    EXPECT_EQ(images[0].x_ppi, c.ppi_x) << c.what;
    EXPECT_EQ(images[0].y_ppi, c.ppi_y) << c.what;
  }
  EXPECT_TRUE(platform::take_photos_not_placed().empty());
}

TEST_F(PdfPhotoTest, APhotoThatIsNotThereOrCannotBeReadIsAFrameWithItsNameAndIsNoted) {
  (void)platform::take_photos_not_placed();
  drive_.write("PHOTOS/SMITH/2-2.jpg", "not a photo at all");
  drive_.write("PHOTOS/SMITH/2-3.png", "\x89PNG\r\n\x1A\n and then nothing");
  const fs::path p = render(photo("2-1") + "\f" + photo("2-2") + "\f" + photo("2-3"));
  EXPECT_TRUE(owl_test::pdf_images(p).empty());
  EXPECT_EQ(platform::take_photos_not_placed(),
            (std::vector<std::string>{"C:\\PHOTOS\\SMITH\\2-1.jpg", "C:\\PHOTOS\\SMITH\\2-2.jpg",
                                      "C:\\PHOTOS\\SMITH\\2-3.png"}));
  const auto pages = owl_test::pdf_pages_text(p);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_NE(pages[0].find("Photo missing:"), std::string::npos) << pages[0];
  EXPECT_NE(pages[0].find("C:\\PHOTOS\\SMITH\\2-1.jpg"), std::string::npos) << pages[0];
  EXPECT_NE(pages[0].find("3.5 x 5.0 inch photo"), std::string::npos) << pages[0];
  EXPECT_NE(pages[1].find("Photo not readable:"), std::string::npos) << pages[1];
  EXPECT_NE(pages[2].find("C:\\PHOTOS\\SMITH\\2-3.png"), std::string::npos) << pages[2];
  // The frame is drawn at the photo's size (5 x 3.5 inches), centred in its
  // box (6 x 5 inches at full size): its left edge half an inch in.
  const auto image = owl_test::pdf_page_image(p, 1, 144);
  EXPECT_TRUE(image.dark(36 + 36, 36 + 180));
  EXPECT_FALSE(image.dark(36 + 30, 36 + 180));
  EXPECT_TRUE(image.dark(36 + 200, 36 + 54));   // its top edge, 0.75 inch down
  EXPECT_FALSE(image.dark(36 + 200, 36 + 48));
}

TEST(PhotoFilesTest, OnlyAJpegWhoseFrameHeaderHoldsUpGivesItsSize) {
  const std::string good = owl_test::jpeg_photo(33, 21);
  pdf::JpegSize size;
  ASSERT_TRUE(pdf::read_jpeg_size(good, size));
  EXPECT_EQ(size.width, 33);
  EXPECT_EQ(size.height, 21);
  EXPECT_EQ(size.components, 3);
  for (std::size_t cut : {std::size_t{2}, std::size_t{20}, good.find("\xFF\xC0")})
    EXPECT_FALSE(pdf::read_jpeg_size(good.substr(0, cut), size)) << cut;
  EXPECT_FALSE(pdf::read_jpeg_size("\xFF\xD8\xFF\xDA\x00\x02", size));  // image data before a frame
  EXPECT_FALSE(pdf::read_jpeg_size("", size));
  EXPECT_FALSE(pdf::load_photo("GIF89a").surface);
}

TEST_F(PdfDocumentTest, TheOutlineAndThePropertiesComeFromTheJob) {
  const std::string job = marks::property("Title", "Appraisal review SMITH") + marks::property("Author", "PAT REVIEWER") +
                          marks::property("Subject", "12 ELM STREET, SPRINGFIELD, IL 62701") +
                          marks::property("Keywords", "Q-77; JANE \x82T\x82") + marks::bookmark(1, "A. Subject") +
                          "one\r\n" + marks::bookmark(1, "B. Neighborhood") + "two\f" + marks::bookmark(1, "Addenda") +
                          marks::bookmark(2, "A. Legal Description") + "three\r\n" +
                          marks::bookmark(2, "C. Zoning") + "\f";
  const fs::path p = render(job, pdf::PaperSize::kLetter, "SMITH");
  const auto info = owl_test::pdf_info(p);
  EXPECT_EQ(info.at("Title"), "Appraisal review SMITH");
  EXPECT_EQ(info.at("Author"), "PAT REVIEWER");
  EXPECT_EQ(info.at("Subject"), "12 ELM STREET, SPRINGFIELD, IL 62701");
  EXPECT_EQ(info.at("Keywords"), "Q-77; JANE \u00e9T\u00e9");
  EXPECT_FALSE(info.at("CreationDate").empty());
  EXPECT_EQ(owl_test::pdf_outline(p),
            (std::vector<std::string>{"A. Subject -> 1", "B. Neighborhood -> 1", "Addenda -> 2",
                                      "  A. Legal Description -> 2", "  C. Zoning -> 2"}));
  // A job without them: the label's title, no outline.
  const fs::path plain = render("x", pdf::PaperSize::kLetter, "JONES");
  EXPECT_EQ(owl_test::pdf_info(plain).at("Title"), "JONES");
  EXPECT_EQ(owl_test::pdf_info(plain).count("Author"), 0u);
  EXPECT_TRUE(owl_test::pdf_outline(plain).empty());
}

}  // namespace
