// The help page compiler: the page format byte by byte, frames, titles,
// rules and footers, the colour markup, the mapping to the PC character
// set, the errors that stop a compile, and the installation's FORM.HLP with
// the pages the programs open.
#include "platform/help_source.h"

#include <gtest/gtest.h>

#include "launcher/install_content.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/text_source.h"
#include "print/menus.h"
#include "screen/screen.h"
#include "support/case_names.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace help = platform::help;

// Both checks are non-fatal, so a failed compile still reaches the return; the empty Page there
// keeps a caller from reading front() of an empty list while the first compile error is printed.
help::Page one_page(std::string_view source) {
  const auto c = help::compile(source);
  EXPECT_TRUE(c.ok()) << (c.errors.empty() ? "" : c.errors.front());
  EXPECT_EQ(c.pages.size(), 1u);
  return c.pages.empty() ? help::Page{} : c.pages.front();
}

// The first error of a source that must not compile.
std::string first_error(std::string_view source) {
  // A source that compiles after all gives an empty string here, so a caller's search for its
  // message part finds nothing and that check fails too. The helper also holds the compiler to
  // returning no pages at all once there is an error, even when an earlier page was good.
  const auto c = help::compile(source);
  EXPECT_FALSE(c.ok());
  EXPECT_TRUE(c.pages.empty());
  return c.errors.empty() ? "" : c.errors.front();
}

// Takes its argument by value because it cuts that copy down in place. Only blanks go, which is
// what unwritten cells hold.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// The result is a view and not a copy, and it is empty when no installed file has exactly this
// path; callers must test for that before cutting pages out of it.
std::string_view installed(std::string_view path) {
  for (const auto& f : launcher::install_content())
    if (f.path == path) return f.bytes;
  return {};
}

TEST(HelpPageFormat, AnUnframedPageIsItsTextOnBlanksAfterAZeroHeader) {
  const auto c = help::compile("@page 0\nAB\n\n{2}C");
  ASSERT_TRUE(c.ok());
  const std::string bytes = help::file_bytes(c.pages);
  // 4008 is the 8-byte header plus 25 rows of 80 cells at two bytes each. The check is fatal
  // because the cell lookups below count on a full page.
  ASSERT_EQ(bytes.size(), 4008u);
  EXPECT_EQ(bytes.substr(0, 8), std::string(8, '\0'));
  // Cell (row, col) lies at 8 + (row * 80 + col) * 2: character, colour.
  auto cell = [&](int row, int col) { return bytes.substr(static_cast<std::size_t>(8 + (row * 80 + col) * 2), 2); };
  EXPECT_EQ(cell(0, 0), std::string("A\x07", 2));
  EXPECT_EQ(cell(0, 1), std::string("B\x07", 2));
  EXPECT_EQ(cell(0, 2), std::string(" \x07", 2));
  EXPECT_EQ(cell(1, 0), std::string(" \x07", 2));  // the empty line is an empty row
  EXPECT_EQ(cell(2, 0), std::string("C\x02", 2));
  // The last cell of the screen: 8 + (24 * 80 + 79) * 2 = 4006, so these are the final two bytes
  // of the page.
  EXPECT_EQ(cell(24, 79), std::string(" \x07", 2));
}

TEST(HelpPageFormat, PagesFollowOneAnotherInTheFile) {
  const auto c = help::compile("@page 0\nfirst\n@page 1\nsecond\n@page 2\n");
  ASSERT_TRUE(c.ok());
  ASSERT_EQ(c.pages.size(), 3u);
  const std::string bytes = help::file_bytes(c.pages);
  ASSERT_EQ(bytes.size(), 3u * 4008u);
  // Each page brings its own header, so the text of page 1 starts 8 bytes after the 4008 bytes of
  // page 0.
  EXPECT_EQ(bytes[4008 + 8], 's');
  EXPECT_EQ(bytes[2 * 4008 + 8], ' ');  // a page without text is blank
}

TEST(HelpPageFormat, AFramedPageHasTheBoxTitleAndFooterOfTheSystem) {
  // The directives take rows in source order: the title is on row 1, the rule on row 2 and the
  // text on row 3. The footer is placed from the bottom of the page instead, wherever the text
  // ends.
  const auto p = one_page("@page 0\n@frame\n@title HELP\n@rule\nText\n@footer {page}/{pages}");
  // The single-line box round the screen, in colour 3.
  EXPECT_EQ(p.ch(0, 0), 0xDA);
  EXPECT_EQ(p.ch(0, 79), 0xBF);
  EXPECT_EQ(p.ch(24, 0), 0xC0);
  EXPECT_EQ(p.ch(24, 79), 0xD9);
  EXPECT_EQ(p.ch(0, 40), 0xC4);
  EXPECT_EQ(p.ch(12, 0), 0xB3);
  EXPECT_EQ(p.ch(12, 79), 0xB3);
  EXPECT_EQ(p.colour(0, 0), 3);
  EXPECT_EQ(p.colour(12, 79), 3);
  // The title centred on row 1 in colour 0, as a framed window has it.
  EXPECT_EQ(trimmed(p.row_text(1).substr(1, 78)), "HELP");
  // Centring is (80 - length) / 2: for the four letters of HELP that is column 38. The three
  // characters of the footer text give 38.5, which is rounded down to 38 as well.
  EXPECT_EQ(p.ch(1, 38), 'H');
  EXPECT_EQ(p.colour(1, 38), 0);
  // A rule has tee ends on the frame.
  EXPECT_EQ(p.ch(2, 0), 0xC3);
  EXPECT_EQ(p.ch(2, 1), 0xC4);
  EXPECT_EQ(p.ch(2, 79), 0xB4);
  // Text starts in column 2 of the next row.
  EXPECT_EQ(p.row_text(3).substr(1, 6), " Text ");
  EXPECT_EQ(p.colour(3, 2), 7);
  // The footer: a rule on row 22 and the centred text on row 23.
  EXPECT_EQ(p.ch(22, 0), 0xC3);
  EXPECT_EQ(p.ch(22, 40), 0xC4);
  EXPECT_EQ(trimmed(p.row_text(23).substr(1, 78)), "1/1");
  EXPECT_EQ(p.ch(23, 38), '1');
}

TEST(HelpPageFormat, AnUnframedRuleRunsAcrossTheScreen) {
  const auto p = one_page("@page 0\n@rule");
  // Without a frame there is nothing to join, so the ends are the plain line character and not
  // tees.
  for (int col : {0, 40, 79}) EXPECT_EQ(p.ch(0, col), 0xC4) << col;
  EXPECT_EQ(p.colour(0, 0), 3);
}

TEST(HelpPageFormat, PageNumbersInTextCountFromOne) {
  // Page 0 is there only to make the second page number 2 of 2: the source counts pages from 0,
  // the reader from 1.
  const auto c = help::compile("@page 0\n@page 1\n{page} of {pages}");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.pages[1].row_text(0).substr(0, 6), "2 of 2");
}

struct MarkupCase {
  const char* name;
  const char* source_row;
  const char* text;     // the row's first characters
  const char* colours;  // their colour numbers, as hex digits
};

// Each case is compiled as row 0 of an unframed page, so character i of the expected text is
// simply column i.
class HelpMarkup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(HelpMarkup, ColoursAndLiteralBraces) {
  const auto& m = GetParam();
  const auto p = one_page(std::string("@page 0\n") + m.source_row);
  const std::string text = m.text;
  EXPECT_EQ(p.row_text(0).substr(0, text.size()), text);
  std::string colours;
  // Turns each colour number into one hex digit so that a whole row compares as a string:
  // "{1}ab{/}c" gives colours 1, 1 and 7, read as "117". The lookup holds for colours 0 to 15.
  for (std::size_t i = 0; i < text.size(); ++i) colours += "0123456789ABCDEF"[p.colour(0, static_cast<int>(i))];
  EXPECT_EQ(colours, m.colours);
}

// In the DoubledBrace row, "{{" yields one brace, and the "1" and "}" after it are then ordinary
// characters, so three cells come out in the text colour. Text and colours must be equally long in
// every row, one digit for each character.
INSTANTIATE_TEST_SUITE_P(
    Rows, HelpMarkup,
    ::testing::Values(MarkupCase{"PlainText", "ab", "ab", "77"},
                      MarkupCase{"ARunInAColour", "{1}ab{/}c", "abc", "117"},
                      MarkupCase{"BrightWhiteAndBlack", "a{15}b{0}c", "abc", "7F0"},
                      MarkupCase{"DoubledBrace", "{{1}", "{1}", "777"},       // {{ is the character
                      MarkupCase{"LoneClosingBrace", "a}b", "a}b", "777"},    // a lone } is a character
                      MarkupCase{"EmptyRun", "{3}{/}x", "x", "7"},            // an empty run writes nothing
                      MarkupCase{"ColourToTheRowsEnd", "x{9}", "x ", "77"}),  // the rest of the row keeps its colour
    owl_test::ByName{});

// The @colour lines take no row on the page, so a, b and e land on rows 0, 1 and 2.
TEST(HelpMarkupColour, ColourSetsTheRowColourForTheRowsThatFollow) {
  const auto p = one_page("@page 0\na\n@colour 1\nb{5}c{/}d\n@colour 7\ne");
  EXPECT_EQ(p.colour(0, 0), 7);
  EXPECT_EQ(p.colour(1, 0), 1);
  EXPECT_EQ(p.colour(1, 1), 5);
  EXPECT_EQ(p.colour(1, 2), 1);  // {/} returns to the row's colour
  EXPECT_EQ(p.colour(1, 3), 7);  // cells no row wrote keep the text colour
  EXPECT_EQ(p.colour(2, 0), 7);
}

TEST(HelpMarkupColour, EachPageStartsWithTheTextColour) {
  const auto c = help::compile("@page 0\n@colour 2\n@page 1\nx");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.pages[1].colour(0, 0), 7);
}

// The first note stands before @page 0, where ordinary text would be an error, so notes must be
// dropped before that rule is applied. The carriage returns must go as well, since a control
// character in a row stops the compile.
TEST(HelpSourceLines, CommentsEscapesAndLineEnds) {
  const auto p = one_page("@-- a note\r\n@page 0\r\n@-- another\r\n@@ at sign   \r\nnext");
  EXPECT_EQ(p.row_text(0).substr(0, 10), "@ at sign ");
  EXPECT_EQ(p.row_text(1).substr(0, 5), "next ");
}

TEST(HelpCharacters, UnicodeTextBecomesThePcCharacterSet) {
  // The line drawing characters take three bytes each in UTF-8 but one cell on the page, so the
  // expected string counts one byte for each character.
  const auto p = one_page("@page 0\n┌─┐│└┘├┤ é ½ ∙ ▒ ß £");
  const std::string expected = "\xDA\xC4\xBF\xB3\xC0\xD9\xC3\xB4 \x82 \xAB \xF9 \xB1 \xE1 \x9C";
  EXPECT_EQ(p.row_text(0).substr(0, expected.size()), expected);
}

struct ErrorCase {
  const char* name;
  const char* source;
  const char* message_part;
};

class HelpErrors : public ::testing::TestWithParam<ErrorCase> {};

// Looks for a part of the first error only, so a case may give the line number, the reason or
// both.
TEST_P(HelpErrors, StopTheCompileWithTheLineAndTheReason) {
  const std::string e = first_error(GetParam().source);
  EXPECT_NE(e.find(GetParam().message_part), std::string::npos) << e;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, HelpErrors,
    ::testing::Values(
        ErrorCase{"NoPage", "", "no @page"},
        ErrorCase{"TextBeforeTheFirstPage", "text\n@page 0", "line 1: text before the first @page"},
        ErrorCase{"FirstPageNotZero", "@page 1", "line 1: expected @page 0"},
        ErrorCase{"PagesOutOfOrder", "@page 0\n@page 0", "line 2: expected @page 1"},
        ErrorCase{"UnknownDirective", "@page 0\n@pagex", "unknown directive @pagex"},
        ErrorCase{"CharacterNotInThePcSet", "@page 0\n★", "line 2: U+2605 is not in the PC character set"},
        ErrorCase{"ControlCharacter", "@page 0\na\tb", "control character 09"},
        ErrorCase{"BrokenUtf8", "@page 0\n\xC3", "broken UTF-8"},
        ErrorCase{"MarkupOfColour16", "@page 0\n{16}x", "unknown markup {16}"},
        ErrorCase{"MarkupOfAWord", "@page 0\n{red}x", "unknown markup {red}"},
        ErrorCase{"MarkupWithoutItsClosingBrace", "@page 0\nx{1", "without \"}\""},
        ErrorCase{"RowColour16", "@page 0\n@colour 16", "colour number 0 to 15"},
        ErrorCase{"FooterOnAnUnframedPage", "@page 0\n@footer x", "@footer needs a framed page"},
        ErrorCase{"TwoFooters", "@page 0\n@frame\n@footer a\n@footer b", "line 4: a page has one @footer"},
        ErrorCase{"FrameAfterText", "@page 0\nx\n@frame", "@frame must come before"}),
    owl_test::ByName{});

TEST(HelpRowLimits, RowsMustFitThePage) {
  const std::string wide(80, 'x');
  EXPECT_TRUE(help::compile("@page 0\n" + wide).ok());
  EXPECT_NE(first_error("@page 0\n" + wide + "x").find("81 cells wide; at most 80"), std::string::npos);
  // Markup takes no cells.
  EXPECT_TRUE(help::compile("@page 0\n{1}" + wide + "{/}").ok());
  // A framed page keeps columns 2 to 77 for text.
  EXPECT_TRUE(help::compile("@page 0\n@frame\n" + std::string(76, 'x')).ok());
  EXPECT_NE(first_error("@page 0\n@frame\n" + std::string(77, 'x')).find("at most 76"), std::string::npos);
  // A title may be two cells wider than a text row, because it can use columns 1 to 78, right up
  // to the frame.
  EXPECT_NE(first_error("@page 0\n@frame\n@title " + std::string(79, 'x')).find("at most 78"), std::string::npos);

  std::string rows = "@page 0\n";
  for (int i = 0; i < 25; ++i) rows += "r\n";
  EXPECT_TRUE(help::compile(rows).ok());
  EXPECT_NE(first_error(rows + "r").find("line 27: page 0 has no room"), std::string::npos);
  // Framed: rows 1 to 23; with a footer, rows 1 to 21.
  std::string framed = "@page 0\n@frame\n";
  // Stops at 21 rows, the most a page with a footer can hold; the checks below add one, two or
  // three rows to reach each limit.
  for (int i = 0; i < 21; ++i) framed += "r\n";
  EXPECT_TRUE(help::compile(framed + "r\nr").ok());
  EXPECT_FALSE(help::compile(framed + "r\nr\nr").ok());
  EXPECT_TRUE(help::compile(framed + "@footer f").ok());
  // The 22nd row would sit on row 22, where the footer has its rule.
  EXPECT_NE(first_error(framed + "r\n@footer f").find("reaches row 22"), std::string::npos);
  // substr(15) cuts off "@page 0\n@frame\n", which is 8 + 7 characters, so that the footer can
  // come before the rows. The limit must hold in this order too, when the footer is already known
  // as the rows arrive.
  EXPECT_FALSE(help::compile("@page 0\n@frame\n@footer f\n" + framed.substr(15) + "r").ok());
  // Blank lines after a page's last row only separate pages in the source.
  EXPECT_TRUE(help::compile(framed + "@footer f\n\n\n\n@page 1").ok());
}

TEST(TextSource, WordsFillLinesBrokenAtBlanks) {
  using V = std::vector<std::string>;
  // "aa bb" fills the width of 5 exactly, so a line may be as long as the width itself.
  EXPECT_EQ(platform::wrap_words("aa bb cc", 5), (V{"aa bb", "cc"}));
  EXPECT_EQ(platform::wrap_words("  aa   bb  ", 80), (V{"aa bb"}));
  // A word longer than the line is cut into pieces of the full width. Its remainder "g" stays
  // alone because "g hi" would need 4 columns.
  EXPECT_EQ(platform::wrap_words("abcdefg hi", 3), (V{"abc", "def", "g", "hi"}));
  EXPECT_EQ(platform::wrap_words("", 10), V{});
  // With no width nothing can be placed, so the result is no lines at all, even though there is
  // text.
  EXPECT_EQ(platform::wrap_words("a", 0), V{});
}

// The installation's help page file, compiled from help/FORM.txt.
class InstalledHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = installed("FORM.HLP");
    // A fatal failure in SetUp makes googletest skip the test body, so the tests below can cut
    // pages from bytes_ without checking it again.
    ASSERT_FALSE(bytes_.empty()) << "FORM.HLP is not in the installation";
  }
  // Steps over the pages before n and then over the page's own header: for page 3 that is 3 * 4008
  // + 8 = 12032. substr throws if that start lies beyond the end of the file.
  help::Page page(int n) const {
    help::Page p;
    const std::string_view cells = bytes_.substr(static_cast<std::size_t>(n * help::kPageBytes + help::kHeaderBytes),
                                                 p.cells.size());
    std::copy(cells.begin(), cells.end(), p.cells.begin());
    return p;
  }
  // Columns 1 to 78 leave out the frame at both ends of the row, which trimming blanks would not
  // remove. It gives a title only for a framed page.
  std::string title(int n) const { return trimmed(page(n).row_text(1).substr(1, 78)); }
  std::string_view bytes_;
};

TEST_F(InstalledHelp, HasTheFourteenPagesOfTheProgramsAndIsTheCompiledSource) {
  EXPECT_EQ(bytes_.size(), 14u * 4008u);
  // Compiles the text from the source tree and compares every byte, so an installed file that no
  // longer matches its source fails here.
  const auto c = help::compile(owl_test::slurp(std::string(OWL_SOURCE_DIR) + "/help/FORM.txt"));
  // The message is evaluated only when the check fails, so front() is not called on the empty
  // error list of a good compile.
  ASSERT_TRUE(c.ok()) << c.errors.front();
  EXPECT_EQ(help::file_bytes(c.pages), bytes_);
}

TEST_F(InstalledHelp, EachPageTheProgramsOpenIsAboutWhatTheyShow) {
  // The numbers are positions in the file, so a page inserted or removed in help/FORM.txt moves
  // all the later ones and shows up here as wrong titles.
  EXPECT_EQ(title(0), "FORM ENTRY: MOVING, LEAVING AND TYPING");  // a field, a text, choice boxes
  EXPECT_EQ(title(3), "DOCUMENTS AND SCRAPS");                    // the document list
  EXPECT_EQ(title(4), "ADDENDUM EDITOR");                         // the addendum editor
  EXPECT_EQ(title(6), "SELECTION SCREEN");
  EXPECT_EQ(title(7), "END OF THE PAGE");
  EXPECT_EQ(title(8), "PRINT PROGRAM: MAIN PRINT MENU");
  EXPECT_EQ(title(10), "ADDENDUM SECTIONS MENU");
  EXPECT_EQ(title(11), "FILE SELECTOR: CHOOSING A REVIEW");
  EXPECT_EQ(title(12), "EXTRACT SECTION FROM REPORT (Alt-X)");
  EXPECT_EQ(title(13), "BLOCK FILES (Ctrl-K W, R, P, J)");
  // The pages after them go on with the same subject.
  EXPECT_EQ(title(1).substr(0, 11), "FORM ENTRY:");
  EXPECT_EQ(title(2).substr(0, 11), "FORM ENTRY:");
  // The colon matters: page 4 has the bare title, and the pages that continue a subject add a
  // colon and their own topic.
  EXPECT_EQ(title(5).substr(0, 16), "ADDENDUM EDITOR:");
  EXPECT_EQ(title(9).substr(0, 14), "PRINT PROGRAM:");
}

TEST_F(InstalledHelp, EveryPageIsFramedTitledAndNumbered) {
  for (int n = 0; n < 14; ++n) {
    const auto p = page(n);
    EXPECT_EQ(p.ch(0, 0), 0xDA) << n;
    EXPECT_EQ(p.ch(24, 79), 0xD9) << n;
    EXPECT_EQ(p.colour(0, 0), 3) << n;
    // Finds the first letter of the title by the centring rule, since a blank cell beside it would
    // say nothing about the title's colour.
    EXPECT_EQ(p.colour(1, (80 - static_cast<int>(title(n).size())) / 2), 0) << n;
    const std::string footer = p.row_text(23);
    EXPECT_NE(footer.find("Page " + std::to_string(n + 1) + " of 14"), std::string::npos) << n;
    // The odd bytes are the colours. The check is fatal so that one bad page does not report up to
    // 2000 cells.
    for (std::size_t i = 0; i < p.cells.size(); i += 2) ASSERT_LT(p.cells[i + 1], 16) << n;
  }
}

TEST_F(InstalledHelp, TheViewerTurnsFromThePrintProgramsPagesAndStopsAtTheLast) {
  owl_test::TempDrive drive{"helpc"};
  drive.write("FORM.HLP", bytes_);
  owl_test::TestBlock block;
  // The title row each time the viewer waits for a key.
  auto& recorder = owl_test::install<owl_test::ScreenRecorder>(
      "<Down><Down><Down><Down><Down><Down><Up>x", [] { return trimmed(owl_test::cells(1, 1, 78)); });
  screen::Keys keys;
  screen::Screen screen(keys);
  // Opens at page 8, the print program's first. The keys go down six times, up once and leave with
  // x, which makes eight waits and so eight titles.
  screen.show_help_pages("FORM.HLP", print::kHelpFirstPage);
  // The fifth Down reaches page 13, the last; the sixth leaves it on the screen, so its title is
  // seen twice, and Up then goes back to page 12.
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"PRINT PROGRAM: MAIN PRINT MENU",
                                                       "PRINT PROGRAM: SINGLE PAGES AND CONFIGURATION",
                                                       "ADDENDUM SECTIONS MENU",
                                                       "FILE SELECTOR: CHOOSING A REVIEW",
                                                       "EXTRACT SECTION FROM REPORT (Alt-X)",
                                                       "BLOCK FILES (Ctrl-K W, R, P, J)",
                                                       "BLOCK FILES (Ctrl-K W, R, P, J)",
                                                       "EXTRACT SECTION FROM REPORT (Alt-X)"}));
  // Pressing Down on the last page is ignored in silence.
  EXPECT_EQ(recorder.bells(), 0);
  // Puts the plain headless platform back in place of the recorder for whatever test runs next,
  // after the recorder has been read for the last time.
  platform::install_headless();
}

}  // namespace
