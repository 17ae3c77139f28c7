// A print job laid out on pages as a printer moves its carriage, as the PDF
// printer draws it and the print program's preview shows it: CR, LF, FF,
// backspace and carriage-return overstrike, tabs, other control bytes, and
// which form feeds and line feeds make a page.
#include "platform/job_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::JobPages;
using platform::lay_out_job;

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

}  // namespace
