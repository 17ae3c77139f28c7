// The page image: the placement tables, composition with continuation
// rows, line-end marks, printing with margins on line and page printers,
// the stop key, and the alignment form.
#include "print/page_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "print/printer_config.h"
#include "support/test_block.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using print::FieldRef;

// Definition 1: a line printer (kind 0) with a left offset of 2 and check
// mark FBh; 2: a page printer (kind 3); 3: an alignment printer (kind 2)
// whose alignment commands carry text. New line (item 8) is CR LF,
// carriage return (item 7) CR.
constexpr const char* kConfig =
    "V 071387\n"
    "N 1 0 0 0\nN 2 0 0 3\nN 3 0 0 2\nN 0 0 0 0\nN 0 0 0 0\n*\n"
    "T F\nT 1\nT N\nT N\nT N\n*\n"
    "T Line printer\nT OUT.TXT\nC \"<job>\"\nC \"</job>\"\nC 5\nC 6\nC 13\nC 13 10\nC \"<stop>\"\nC\nC\nC\nC\n"
    "N 251 2 0 0\n*\n"
    "T Laser\nT OUT.TXT\nC 1\nC 2\nC 5\nC 6\nC 13\nC 13 10\nC 9\nC\nC\nC\nC\n"
    "N 88 0 3 0\n*\n"
    "T Aligner\nT OUT.TXT\nC 1\nC 2\nC 5\nC 6\nC 13\nC 13 10\nC 9\nC \"[\"\nC \"M\"\nC \"]\"\nC \".\"\n"
    "N 88 0 2 0\n*\n"
    "*\nT k\n*\n*\n*\nT plain\n*\n";

// The print program's side: printer commands run their C text through the
// output, and the stop key answers as the test says.
struct Hooks : print::PrinterHooks {
  print::Output* output = nullptr;
  const print::PrinterConfig* printers = nullptr;
  std::vector<int> commands;
  int stop_after = -1;  // stop at the check after this many checks; -1: never
  int checks = 0;

  bool stop_requested() override { return stop_after >= 0 && checks++ >= stop_after; }
  void run_printer_command(int item) override {
    commands.push_back(item);
    const print::Command& c = printers->definition().command(item);
    if (c.type() == 'C') output->write_block(c.operand());
  }
};

class PageImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
    messages_.set_unattended_log(false);
    dir_.write("PAK/dorv.pcd", kConfig);
    printers_.read("C:\\PAK\\DORV.PCD", st_);
    printers_.load_definition(1);
    hooks_.output = &output_;
    hooks_.printers = &printers_;
    output_.set_hooks(&hooks_);
  }

  void set(char section, int table, int index, std::string_view text) {
    form::FieldRecord& f = form_.field(FieldRef{section, table, index}.page(), index);
    // Longer than the field itself, as an imported or custom text can be.
    if (text.size() + 1 > f.buffer.size()) f.buffer.resize(text.size() + 1);
    std::copy(text.begin(), text.end(), f.buffer.begin());
    f.buffer[text.size()] = '\0';
  }
  std::string printed() {
    output_.close();
    return dir_.read("OUT.TXT");
  }
  std::vector<std::string> printed_lines() {
    const std::string s = printed();
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find("\r\n", from)) != std::string::npos; from = at + 2)
      lines.push_back(s.substr(from, at - from));
    if (from < s.size()) lines.push_back(s.substr(from));
    return lines;
  }
  std::string row(int r) { return std::string(printer_.image().printed_text(r)); }

  owl_test::TempDrive dir_{"print-page-image", {"PAK"}};
  // Given only to the printer of PageImageBlockTest; the link is left alone.
  owl_test::TestBlock block_{owl_test::TestBlock::kUnlinked};
  // What the others are given: a block with nothing set.
  owl_test::TestBlock blank_{owl_test::TestBlock::kUnlinked};
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  print::Messages messages_{screen_};
  print::Diagnostics diagnostics_{screen_, messages_, *blank_};
  print::PrintState st_;
  print::PrinterConfig printers_{messages_};
  form::FormDefinition form_;
  print::PageData data_{form_, *blank_};
  print::Output output_{messages_, st_, printers_, diagnostics_};
  Hooks hooks_;
  print::PagePrinter printer_{messages_, st_, printers_, data_, output_, *blank_};
};

// The tables are built with the block of the test.
class PageImageBlockTest : public PageImageTest {
 protected:
  void SetUp() override {
    PageImageTest::SetUp();
    printer = std::make_unique<print::PagePrinter>(messages_, st_, printers_, data_, output_, *block_);
  }
  std::unique_ptr<print::PagePrinter> printer;
};

TEST(PageTables, PagesOneAndTwoAreDefined) {
  EXPECT_TRUE(print::page_table(0).empty());
  EXPECT_TRUE(print::page_table(3).empty());
  EXPECT_TRUE(print::page_table(20).empty());
  for (int page : {1, 2}) {
    const auto table = print::page_table(page);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.back().kind, print::kPlaceEnd);
    EXPECT_NE(table.front().kind, print::kPlaceContinuation) << "a continuation needs a field before it";
    for (const print::Placement& p : table.first(table.size() - 1)) {
      EXPECT_GE(p.row, 1);
      EXPECT_LE(p.row, 84);
      EXPECT_LE(p.last, print::PageImage::kLastTextColumn);
      EXPECT_GE(p.width(), 1);
      if (p.kind != print::kPlaceContinuation) {
        EXPECT_NE(p.field.page(), -1);
      }
    }
    EXPECT_EQ(print::page_table_last_row(page), 75);
  }
  const auto rows = print::placement_rows(1);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().row, 1);
  EXPECT_EQ(rows.front().first, 71);
  EXPECT_EQ(rows.front().last, 85);
  EXPECT_EQ(rows.back().row, 75);
  EXPECT_EQ(rows.back().format, print::kPlaceContinuation);
  EXPECT_EQ(print::page_table(1).size(), rows.size() + 1);
}

TEST_F(PageImageTest, FieldsStandAtTheirRowsAndColumns) {
  set('A', 1, 0, "Q-100");
  set('A', 1, 2, "1 Elm St");
  set('A', 1, 3, "Dover");
  set('E', 1, 7, "125,000");
  printer_.image().compose(1, 0);
  EXPECT_EQ(printer_.image().current_page(), 1);
  EXPECT_EQ(row(1), std::string(70, ' ') + "Q-100");
  EXPECT_EQ(row(4), std::string(13, ' ') + "1 Elm St" + std::string(27, ' ') + "Dover");
  EXPECT_EQ(row(12), "") << "E1.7 is on page 2";
  printer_.image().compose(2, 0);
  EXPECT_EQ(row(12), std::string(24, ' ') + "125,000");
  EXPECT_EQ(row(1), std::string(70, ' ') + "Q-100");
}

TEST_F(PageImageTest, ControlBytesOfAValueArePlacedAsBlanks) {
  set('A', 1, 2, "1 Elm\fSt\x1B" "E");
  printer_.image().compose(1, 0);
  EXPECT_EQ(row(4), std::string(13, ' ') + "1 Elm St E");
}

TEST_F(PageImageTest, LongTextFlowsIntoItsContinuationRows) {
  // 120 characters in words of five letters and a blank.
  std::string text;
  for (int i = 0; i < 20; ++i) text += std::string(5, static_cast<char>('a' + i)) + " ";
  text.pop_back();
  ASSERT_EQ(text.size(), 119u);
  text += "z";
  set('B', 1, 2, text);
  printer_.image().compose(1, 0);
  // Row 23 takes the words that fit its 50 columns; the blank at the cut is skipped.
  EXPECT_EQ(row(23), std::string(34, ' ') + text.substr(0, 47));
  // The last continuation row takes the rest up to its width, cut hard.
  EXPECT_EQ(row(24), std::string(34, ' ') + text.substr(48, 50));
  EXPECT_EQ(row(25), "") << "what does not fit the last continuation row is lost";
}

TEST_F(PageImageTest, WordsAreCutAtBlanksHyphensOrHard) {
  // C1.9: columns 2-83 (82) and one continuation row.
  set('C', 1, 9, std::string(100, 'w'));
  printer_.image().compose(1, 0);
  EXPECT_EQ(row(45), " " + std::string(82, 'w'));
  EXPECT_EQ(row(46), " " + std::string(18, 'w'));

  set('C', 1, 9, std::string(70, 'a') + "-" + std::string(20, 'b'));
  printer_.image().compose(1, 0);
  EXPECT_EQ(row(45), " " + std::string(70, 'a') + "-") << "a hyphen stays with the first part";
  EXPECT_EQ(row(46), " " + std::string(20, 'b'));

  // A blank right at the cut: the cut stays, the blank is dropped.
  set('C', 1, 9, std::string(82, 'a') + "  b");
  printer_.image().compose(1, 0);
  EXPECT_EQ(row(45), " " + std::string(82, 'a'));
  EXPECT_EQ(row(46), "  b") << "only one blank is skipped";

  // Text that fits needs no continuation row.
  set('C', 1, 9, "short");
  printer_.image().compose(1, 0);
  EXPECT_EQ(row(45), " short");
  EXPECT_EQ(row(46), "");
}

TEST_F(PageImageTest, LineEndMarksAndColumnZero) {
  print::PageImage& image = printer_.image();
  image.clear();
  image.place_text(5, 0, "Xabc", 4);
  image.place_text(6, 100, "end", 3);
  image.place_text(7, 10, "   ", 3);
  image.mark_line_ends();
  EXPECT_EQ(image.printed_text(5), "abc") << "column 0 is never printed";
  EXPECT_EQ(image.at(5, 0), 'X');
  EXPECT_EQ(image.line_end(5), 4);
  EXPECT_EQ(image.line_end(6), 103);
  EXPECT_EQ(image.printed_text(6), std::string(99, ' ') + "end");
  EXPECT_TRUE(image.row_empty(7));
  EXPECT_EQ(image.line_end(7), 1);
  EXPECT_EQ(image.last_filled_row(), 6);
  // Marking again after more text moves the mark; no old mark is printed.
  image.place_text(5, 10, "more", 4);
  image.mark_line_ends();
  EXPECT_EQ(image.printed_text(5), "abc      more");
  // A place text cuts at the width.
  image.place_text(8, 1, "abcdef", 3);
  image.mark_line_ends();
  EXPECT_EQ(image.printed_text(8), "abc");
}

TEST_F(PageImageTest, PlacesOutsideThePageAreFatal) {
  const struct {
    int row, col, width;
    const char* message;
  } cases[] = {
      {85, 1, 1, "ERROR: mapstring(row=85 col=1 flen=1)."},
      {-1, 1, 1, "ERROR: mapstring(row=-1 col=1 flen=1)."},
      {1, 103, 1, "ERROR: mapstring(row=1 col=103 flen=1)."},
      {1, 100, 4, "ERROR: mapstring(row=1 col=100 flen=4)."},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(printer_.image().place_text(c.row, c.col, "x", c.width), platform::ProgramExit);
    EXPECT_EQ(messages_.last_text(), c.message);
  }
  EXPECT_NO_THROW(printer_.image().place_text(84, 100, "xyz", 3));
}

TEST_F(PageImageTest, UndefinedPagePrintsNothing) {
  output_.open();
  const print::PagePrintResult r = printer_.print_page(3, 0);
  EXPECT_EQ(r.rows, 0);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(messages_.last_text(), "WARNING: mappage() page[3] not defined.");
  EXPECT_TRUE(hooks_.commands.empty());
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(printer_.image().last_filled_row(), 0);
}

TEST_F(PageImageBlockTest, LinePrinterPrintsEveryRowOfTheTableWithMargins) {
  // Top margin 2 lines, extra left margin 3 columns (the low four bits).
  block_->setting(platform::settings::kPrintMargins) = 0x23;
  set('A', 1, 0, "Q-100");
  set('C', 1, 0, "X");
  output_.open();
  const print::PagePrintResult r = printer->print_page(1, 1);
  EXPECT_EQ(r.rows, 75);
  EXPECT_FALSE(r.stopped);
  const std::vector<std::string> lines = printed_lines();
  ASSERT_EQ(lines.size(), 77u) << "2 top margin lines, 75 rows";
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  const std::string margin(2 + 3 + 1, ' ');
  EXPECT_EQ(lines[2], margin + std::string(70, ' ') + "Q-100");
  EXPECT_EQ(lines[3], margin) << "empty rows get their margin only";
  EXPECT_EQ(lines[2 + 39], margin + std::string(18, ' ') + "X") << "a box prints its value with format code 0";
  EXPECT_EQ(lines[76], margin);
  EXPECT_EQ(hooks_.commands, std::vector<int>(77, print::kNewLine));
}

TEST_F(PageImageBlockTest, PagePrinterStopsAtTheLastFilledRow) {
  printers_.load_definition(2);
  block_->setting(platform::settings::kPrintMargins) = 0x10;
  set('A', 1, 0, "Q-100");
  set('C', 1, 0, "X");  // row 40
  output_.open();
  const print::PagePrintResult r = printer->print_page(1, 0);
  EXPECT_EQ(r.rows, 40);
  const std::string out = printed();
  EXPECT_EQ(out.substr(0, 2), "\r\n") << "one top margin line";
  EXPECT_EQ(out.substr(out.size() - 19), std::string(18, ' ') + "X") << "no new line after the last row";
  EXPECT_EQ(hooks_.commands.size(), 1u + 39u);

  // A page with nothing on it prints nothing at all on a page printer.
  form_.clear_values();
  hooks_.commands.clear();
  output_.open();
  EXPECT_EQ(printer->print_page(2, 0).rows, 0);
  EXPECT_TRUE(hooks_.commands.empty());
}

TEST_F(PageImageTest, StopKeyEndsThePage) {
  hooks_.stop_after = 3;
  output_.open();
  const print::PagePrintResult r = printer_.print_page(2, 0);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.rows, 3);
  EXPECT_EQ(printed_lines().size(), 3u);
}

TEST_F(PageImageBlockTest, MarginsByte) {
  block_->setting(platform::settings::kPrintMargins) = 0x5A;
  EXPECT_EQ(printer->top_margin(), 5);
  EXPECT_EQ(printer->extra_left_margin(), 10);
  block_->setting(platform::settings::kPrintMargins) = 0xF0;
  EXPECT_EQ(printer->top_margin(), 15);
  EXPECT_EQ(printer->extra_left_margin(), 0);
}

TEST_F(PageImageTest, AlignmentFormWithPrintedMarks) {
  platform::install_headless("  x<Enter>");
  output_.open();
  EXPECT_TRUE(printer_.alignment_form(3, 2, 2, '|', 10, '+', 2));
  EXPECT_FALSE(st_.stop);
  // Patterns 0, 1, then 0 again after the count; x only beeps.
  const std::string p0 = "\r  |      +";
  const std::string p1 = "\r    |    +";
  EXPECT_EQ(printed(), p0 + p1 + p0 + "\r\r\n\r\n");
  EXPECT_EQ(platform::headless()->bells(), 1);
  EXPECT_EQ(hooks_.commands, (std::vector<int>{7, 7, 7, 7, 8, 8}));
}

TEST_F(PageImageTest, AlignmentFormMarkTwoOnlyWhileRoomIsLeft) {
  platform::install_headless("  <Esc>");
  output_.open();
  EXPECT_FALSE(printer_.alignment_form(2, 5, 4, '|', 6, '+', 0));
  EXPECT_TRUE(st_.stop) << "ESC stops the run";
  EXPECT_EQ(printed(), "\r |   +\r     |\r         |\r");
}

TEST_F(PageImageTest, AlignmentFormWithAlignmentCommands) {
  printers_.load_definition(3);
  platform::install_headless(" <Enter>");
  output_.open();
  EXPECT_TRUE(printer_.alignment_form(3, 3, 1, '|', 10, '+', 1));
  EXPECT_EQ(printed(), "[..M[...M]\r\n");
  EXPECT_EQ(hooks_.commands, (std::vector<int>{10, 13, 13, 11, 10, 13, 13, 13, 11, 12, 8}));
}

TEST_F(PageImageTest, AlignmentFormWithoutKeysEndsAsIfReturnWasPressed) {
  platform::install_headless("");
  output_.open();
  EXPECT_TRUE(printer_.alignment_form(1, 1, 1, '|', 1, '+', 1));
  EXPECT_EQ(printed(), "\r|\r\r\n");
}

TEST_F(PageImageTest, AlignmentFormRefusesBadColumns) {
  for (const auto& [first, last] : {std::pair{0, 10}, std::pair{-3, 10}, std::pair{1, 103}}) {
    EXPECT_THROW(printer_.alignment_form(first, 1, 1, '|', last, '+', 0), platform::ProgramExit);
    EXPECT_EQ(messages_.last_text(), "ERROR: position_form() Bad values in align command of current PAK.");
  }
}

}  // namespace
