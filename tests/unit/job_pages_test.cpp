// A print job laid out on pages as a printer moves its carriage, as the PDF
// printer draws it and the print program's preview shows it: CR, LF, FF,
// backspace and carriage-return overstrike, tabs, other control bytes, and
// which form feeds and line feeds make a page; the marks a page printer
// understands (fields' blanks, photos, bookmarks, properties), and the same
// job on its way to a text printer without them.
#include "platform/job_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_drive.h"

namespace {

using platform::JobPages;
using platform::lay_out_job;
namespace marks = platform::page_marks;

// The bold cells of a page's first row: 'b' for bold, a blank for the others.
std::string bold_cells(const JobPages& laid) {
  std::string out;
  if (laid.pages.empty() || laid.pages[0].rows.empty()) return out;
  for (const platform::JobCell& c : laid.pages[0].rows[0].cells) out += c.bold ? 'b' : ' ';
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(JobPagesTest, TheCarriageMovesAsOnAPrinter) {
  using Text = std::vector<std::vector<std::string>>;
  struct Case {
    const char* what;
    std::string job;
    Text pages;        // each page's text
    std::string bold;  // the bold cells of page 1's first row
  };
  const Case cases[] = {
      {"rows", "AB\r\nCD", {{"AB", "CD"}}, ""},
      {"a page holds every row a line feed passed", "ab\r\ncd\r\n", {{"ab", "cd"}}, ""},
      {"blank rows too", "x\r\n\r\n", {{"x", ""}}, ""},
      {"rows down the page", "\n\nx", {{"", "", "x"}}, ""},
      {"a line feed keeps the column", "AB\nCD", {{"AB", "  CD"}}, ""},
      {"a carriage return strikes over the row: bold", "ABC\rABC", {{"ABC"}}, "bbb"},
      {"a different character struck over shows", "abc\rX", {{"Xbc"}}, ""},
      {"a backspace strikes over a character", "NO\b\bNOT", {{"NOT"}}, "bb"},
      {"and shows the one struck over it", "ab\bX", {{"aX"}}, ""},
      {"an underscore underlines the character", "a\b_b", {{"ab"}}, ""},
      {"a backspace at column 0 stays there", "\b\bA", {{"A"}}, ""},
      {"a tab goes on to the next multiple of 8", "\tx\ty", {{"        x       y"}}, ""},
      {"other control bytes do nothing", std::string("A\x1b\x07\x00\x7f" "B", 6), {{"AB"}}, ""},
      {"escape sequences leave their letters", "a\x1B" "E\x07\x7F" "b", {{"aEb"}}, ""},
      {"blanks strike nothing", "A B\r  B", {{"A B"}}, "  b"},
      {"nor does the PC's blank 255", "A\xFF" "B", {{"A B"}}, ""},
      {"the PC character set as it is", "\xC4\xB3\xDA", {{"\xC4\xB3\xDA"}}, ""},
      {"a form feed starts a page at the top left", "ONE\r\nTWO\fTHREE", {{"ONE", "TWO"}, {"THREE"}}, ""},
      {"a form feed that ends the job leaves no empty page", "A\r\n\f", {{"A"}}, ""},
      {"nor do line feeds after it", "A\f\r\n\r\n", {{"A"}}, ""},
      {"a form feed after a form feed is a blank sheet", "A\f\fB\f", {{"A"}, {}, {"B"}}, ""},
      {"form feeds alone are blank sheets", "\f\f", {{}, {}}, ""},
      {"line feeds count in the page's height", "A\r\n\r\n\r\n\f", {{"A", "", ""}}, ""},
      {"a job of line ends is one blank page", "\r\n\r\n", {{"", ""}}, ""},
      {"a job of nothing has no page", "", {}, ""},
      {"nor one of control bytes alone", "\x1b\x07\r", {}, ""},
  };
  for (const auto& c : cases) {
    const JobPages laid = lay_out_job(c.job);
    Text text;
    for (const platform::JobPage& p : laid.pages) text.push_back(p.text());
    EXPECT_EQ(text, c.pages) << c.what;
    EXPECT_EQ(bold_cells(laid), c.bold) << c.what;
  }
}

TEST(JobPagesTest, ADifferentCharacterStruckOverIsKeptBesideTheFirst) {
  const JobPages laid = lay_out_job("U\b_X");
  const auto& cells = laid.pages.at(0).rows.at(0).cells;
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].ch, 'U');
  EXPECT_EQ(cells[0].over, '_');
  EXPECT_FALSE(cells[0].bold);
}

TEST(JobPagesTest, TheJobsSizeIsItsLongestPageAndWidestRow) {
  const JobPages laid = lay_out_job("ABCDEFG   \r\nX\fONE\r\nTWO\r\nTHREE\r\nFOUR\r\n\f");
  EXPECT_EQ(laid.columns, 7);  // trailing blanks take no room
  EXPECT_EQ(laid.rows, 4);
}

// The rules and the fill cells of a page's rows: per row, its rules as
// "from-to" and the columns of its fill cells as 'f'.
std::vector<std::string> rules_and_fill(const platform::JobPage& page) {
  std::vector<std::string> out;
  for (const platform::JobRow& r : page.rows) {
    std::string line = std::to_string(r.number) + ":";
    for (const platform::JobRule& rule : r.rules) line += " " + std::to_string(rule.from) + "-" + std::to_string(rule.to);
    line += " ";
    for (const platform::JobCell& c : r.cells) line += c.fill ? 'f' : '.';
    out.push_back(line);
  }
  return out;
}

TEST(JobPagesTest, AFieldsBlankIsARuleUnderItsCellsAndItsFillIsNoText) {
  const struct {
    const char* what;
    std::string job;
    std::vector<std::string> text;   // as the page shows (fill as underscores)
    std::vector<std::string> rules;  // rules_and_fill
  } cases[] = {
      {"a value and its fill", "No. " + marks::field(8) + "Q-7 " + marks::fill() + "____", {"No. Q-7 ____"},
       {"0: 4-12 ........ffff"}},
      {"an empty field is fill alone", marks::field(3) + marks::fill() + "___", {"___"}, {"0: 0-3 fff"}},
      {"a rule under blank cells too", "x " + marks::field(5), {"x"}, {"0: 2-7 ."}},
      {"underscores of the value stay text", marks::field(6) + "a_b " + marks::fill() + "__", {"a_b __"},
       {"0: 0-6 ....ff"}},
      {"the fill ends with its field", marks::field(2) + marks::fill() + "____", {"____"}, {"0: 0-2 ff.."}},
      {"and at the end of the row", marks::field(9) + marks::fill() + "__\r\n__", {"__", "__"},
       {"0: 0-9 ff", "1: .."}},
      {"fill without a field is text", marks::fill() + "__", {"__"}, {"0: .."}},
      {"rows of several fields", marks::field(2) + "ab" + marks::field(3) + marks::fill() + "___",
       {"ab___"}, {"0: 0-2 2-5 ..fff"}},
      {"a mark not ended is dropped like ESC", "a\x1B" "f12b", {"af12b"}, {"0: ....."}},
      {"nor one with a control byte in its text", "a\x1B" "f1\x07" "2\x1B\\b", {"af12\\b"}, {"0: ......"}},
      {"an unknown letter is ESC and the letter", "a\x1B" "zb", {"azb"}, {"0: ..."}},
  };
  for (const auto& c : cases) {
    const JobPages laid = lay_out_job(c.job);
    ASSERT_EQ(laid.pages.size(), 1u) << c.what;
    EXPECT_EQ(laid.pages[0].text(), c.text) << c.what;
    EXPECT_EQ(rules_and_fill(laid.pages[0]), c.rules) << c.what;
  }
  // A rule reaches as far as the widest row.
  EXPECT_EQ(lay_out_job("ab" + marks::field(20)).columns, 22);
}

TEST(JobPagesTest, PhotosBookmarksAndPropertiesTakeNoRoom) {
  platform::JobPhoto want;
  want.rows = 24;
  want.columns = 57;
  want.width = 500;
  want.height = 350;
  want.folder = "C:\\PHOTOS\\SMITH\\";
  want.names = {"1-1.jpg", "1-1.jpeg", "1-1.png"};
  const std::string job = marks::property("Title", "Appraisal review SMITH") + marks::property("Author", "PAT") +
                          marks::bookmark(1, "A. Subject") + "Review\r\n\r\n" + "   " + marks::photo(want) +
                          "Photo 1\r\n\f" + marks::bookmark(1, "Addenda") + marks::bookmark(2, "B. Zoning | stable") +
                          "Text\r\n\f";
  const JobPages laid = lay_out_job(job);
  ASSERT_EQ(laid.pages.size(), 2u);
  EXPECT_EQ(laid.pages[0].text(), (std::vector<std::string>{"Review", "", "   Photo 1", "", "", "", "", "", "", "", "",
                                                            "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                                            ""}));
  ASSERT_EQ(laid.pages[0].photos.size(), 1u);
  const platform::JobPhoto& p = laid.pages[0].photos[0];
  EXPECT_EQ(p.row, 2);
  EXPECT_EQ(p.column, 3);
  EXPECT_EQ(p.rows, 24);
  EXPECT_EQ(p.columns, 57);
  EXPECT_EQ(p.width, 500);
  EXPECT_EQ(p.height, 350);
  EXPECT_EQ(p.folder, want.folder);
  EXPECT_EQ(p.names, want.names);
  EXPECT_EQ(p.shown_name(), "C:\\PHOTOS\\SMITH\\1-1.jpg");
  EXPECT_EQ(laid.pages[0].height, 26);  // the photo's box is on the page
  EXPECT_EQ(laid.columns, 60);
  ASSERT_EQ(laid.bookmarks.size(), 3u);
  EXPECT_EQ(laid.bookmarks[0].title, "A. Subject");
  EXPECT_EQ(laid.bookmarks[0].page, 0);
  EXPECT_EQ(laid.bookmarks[1].title, "Addenda");
  EXPECT_EQ(laid.bookmarks[1].page, 1);
  EXPECT_EQ(laid.bookmarks[2].level, 2);
  EXPECT_EQ(laid.bookmarks[2].title, "B. Zoning | stable");  // the title is the rest of the text
  EXPECT_EQ(laid.properties, (std::map<std::string, std::string>{{"Author", "PAT"},
                                                                  {"Title", "Appraisal review SMITH"}}));
  // A page that holds a photo alone is a page.
  EXPECT_EQ(lay_out_job(marks::photo(want)).pages.size(), 1u);
}

TEST(JobPagesTest, MarksCarryPrintableTextAlone) {
  // Control bytes become blanks, so that a value cannot end a mark or start
  // one; a folder or name cannot hold the separator.
  EXPECT_EQ(marks::bookmark(1, "a\x1B" "b\rc"), std::string("\x1Bo1|a b c\x1B\\"));
  EXPECT_EQ(marks::property("Sub|ject", "x|y"), std::string("\x1BmSubject|x|y\x1B\\"));
  platform::JobPhoto p;
  p.folder = "C:\\A|B\\";
  p.names = {"1|1.jpg"};
  const JobPages laid = lay_out_job(marks::photo(p));
  ASSERT_EQ(laid.pages.at(0).photos.size(), 1u);
  EXPECT_EQ(laid.pages[0].photos[0].folder, "C:\\AB\\");
  EXPECT_EQ(laid.pages[0].photos[0].names, std::vector<std::string>{"11.jpg"});
  // Texts are cut at the limit.
  const std::string title(2000, 't');
  const JobPages cut = lay_out_job(marks::bookmark(1, title));
  ASSERT_EQ(cut.bookmarks.size(), 1u);
  EXPECT_EQ(cut.bookmarks[0].title.size(), marks::kLongestText - 2);
}

TEST(JobPagesTest, ATextPrinterGetsTheJobWithoutItsMarksAndThePhotosFileNames) {
  const owl_test::TempDrive drive{"photos", {"PHOTOS/SMITH"}};
  drive.write("PHOTOS/SMITH/1-2.PNG", "png");
  platform::JobPhoto there;
  there.folder = "C:\\PHOTOS\\SMITH\\";
  there.names = {"1-2.jpg", "1-2.jpeg", "1-2.png"};
  platform::JobPhoto missing = there;
  missing.names = {"1-3.jpg", "1-3.jpeg", "1-3.png"};
  const std::string job = marks::property("Title", "T") + marks::bookmark(1, "A") + "No. " + marks::field(8) + "Q-7 " +
                          marks::fill() + "____\r\n" + marks::photo(there) + "\r\n" + marks::photo(missing) +
                          "\r\n\x1B" "E bold\f";
  const std::string expected = "No. Q-7 ____\r\nPhoto: C:\\PHOTOS\\SMITH\\1-2.png\r\n"
                               "Photo missing: C:\\PHOTOS\\SMITH\\1-3.jpg\r\n\x1B" "E bold\f";
  {
    platform::TextPrinterCopy copy;
    EXPECT_EQ(copy.pass(job) + copy.finish(), expected);
  }
  // In pieces of every size, marks cut between them and all.
  for (std::size_t piece = 1; piece < 40; ++piece) {
    platform::TextPrinterCopy copy;
    std::string out;
    for (std::size_t at = 0; at < job.size(); at += piece) out += copy.pass(std::string_view(job).substr(at, piece));
    out += copy.finish();
    EXPECT_EQ(out, expected) << "pieces of " << piece;
  }
  // A mark that never ends is passed on as it came.
  platform::TextPrinterCopy copy;
  EXPECT_EQ(copy.pass("a\x1B" "o1|tit"), "a");
  EXPECT_EQ(copy.finish(), "\x1B" "o1|tit");
}

TEST(JobPagesTest, PhotosNotPlacedAreTakenOnce) {
  platform::note_photo_not_placed("C:\\PHOTOS\\SMITH\\1-1.jpg");
  platform::note_photo_not_placed("C:\\PHOTOS\\SMITH\\2-1.jpg");
  EXPECT_EQ(platform::take_photos_not_placed(),
            (std::vector<std::string>{"C:\\PHOTOS\\SMITH\\1-1.jpg", "C:\\PHOTOS\\SMITH\\2-1.jpg"}));
  EXPECT_TRUE(platform::take_photos_not_placed().empty());
}

}  // namespace
